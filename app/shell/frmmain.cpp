// Placeholder main window until the shell lands.
#include "app/shell/frmmain.h"

#include <QMdiArea>
#include <QMenu>
#include <QPixmap>

namespace dust {

struct frmMain::Impl {
  QMdiArea* mdi = nullptr;
  QMenu* bearbeiten = nullptr;
  QPixmap hintergrund;
  QString summe;
};

namespace {
frmMain* g_instanz = nullptr;
}

frmMain::frmMain(QWidget* parent) : QMainWindow(parent), d(new Impl) {
  g_instanz = this;
  d->mdi = new QMdiArea(this);
  setCentralWidget(d->mdi);
  d->bearbeiten = new QMenu(this);
  setWindowTitle(QStringLiteral("Dustbane!"));
}
frmMain::~frmMain() {
  if (g_instanz == this) g_instanz = nullptr;
  delete d;
}
frmMain* frmMain::instanz() { return g_instanz; }
void frmMain::ListenBefehle(bool) {}
void frmMain::StatusSumme(const QString& text) { d->summe = text; }
QString frmMain::statusSummeText() const { return d->summe; }
void frmMain::NeueAnalyse(int) {}
bool frmMain::ProgrammBeenden() { return false; }
QMdiArea* frmMain::mdiBereich() const { return d->mdi; }
QMenu* frmMain::bearbeitenMenu() const { return d->bearbeiten; }
frmTabelle* frmMain::aktiveListe() const { return nullptr; }
const QPixmap& frmMain::toolbarHintergrund() const { return d->hintergrund; }

}  // namespace dust
