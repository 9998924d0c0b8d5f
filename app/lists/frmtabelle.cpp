// Placeholder list window until the result list lands.
#include "app/lists/frmtabelle.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace dust {

struct frmTabelle::Impl {
  int slot = 0, art = 0;
  QString datei;
  bool beschaeftigt = false;
};

frmTabelle::frmTabelle(int slot, int art, QWidget* parent) : QWidget(parent), d(new Impl) {
  d->slot = slot;
  d->art = art;
}
frmTabelle::~frmTabelle() { delete d; }
int frmTabelle::slot() const { return d->slot; }
int frmTabelle::Listenart() const { return d->art; }
void frmTabelle::listeGeaendert() {}
void frmTabelle::statusSchreiben() {}
std::vector<int> frmTabelle::markierteZeilen() const { return {}; }
int frmTabelle::aktuelleZeile() const { return -1; }
QString frmTabelle::zeilenPfad(int) const { return {}; }
QTableView* frmTabelle::Liste() const { return nullptr; }
QToolButton* frmTabelle::TBtnDrucken() const { return nullptr; }
QToolButton* frmTabelle::TBtnLoeschen() const { return nullptr; }
QToolButton* frmTabelle::TBtnAnzeigen() const { return nullptr; }
QToolButton* frmTabelle::TBtnBeenden() const { return nullptr; }
QToolButton* frmTabelle::TBtnSpeichern() const { return nullptr; }
QPushButton* frmTabelle::BtnDateiSpeichern() const { return nullptr; }
void frmTabelle::setzeListendateiname(const QString& p) { d->datei = p; }
QString frmTabelle::listendateiname() const { return d->datei; }
void frmTabelle::setzeBeschaeftigt(bool b) { d->beschaeftigt = b; }
bool frmTabelle::beschaeftigt() const { return d->beschaeftigt; }
void frmTabelle::schliessen() {}
void frmTabelle::closeEvent(QCloseEvent* e) { e->accept(); }

frmTabelle* NeueListe(int, const QString&) { return nullptr; }
QString Statussumme(std::size_t, uint64_t) { return {}; }

}  // namespace dust
