// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/viewer/frmviewer.h"

#include <sys/stat.h>

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include "app/common/hauptfenster.h"
#include "app/common/hilfsmittel.h"
#include "app/common/zahltext.h"
#include "app/viewer/dateiansicht.h"

namespace dust {

// Builds a dialog that loads one file into a view and sums it up in a status line. The constructor
// creates the widgets, loads the file, writes the status text from the result, picks the window's
// geometry and calls anordnen, which resizeEvent runs again on later size changes. showEvent
// disables the main window's edit menu and hideEvent restores it, sharing the saved state in Impl.
// DateiAnzeigen checks the path and runs the dialog until it closes.
struct frmViewer::Impl {
  QWidget* toolbar = nullptr;
  QLabel* hintergrund = nullptr;  // FXBackground
  QToolButton* beenden = nullptr;
  Dateiansicht* grafik = nullptr;
  QLabel* status = nullptr;
  // Non-null only while this window holds the menu disabled; menueWarAn has a meaning only during
  // that time.
  QMenu* gesperrtesMenue = nullptr;
  bool menueWarAn = false;
};

namespace {

// 1536 bytes give the full count and, as 1536 / 1024 is 1.5, a second figure in KB with one
// decimal; up to 1023 the count stands alone.
QString groessenText(uint64_t bytes) {
  const QLocale& de = deutsch();
  QString t = de.toString(static_cast<qulonglong>(bytes)) + (bytes == 1 ? QStringLiteral(" Byte") : QStringLiteral(" Bytes"));
  // KB of 1024 bytes, as the lists and the analysis count, never MB or "kB".
  if (bytes >= 1024) t += QStringLiteral(" (") + de.toString(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB)");
  return t;
}

}  // namespace

frmViewer::frmViewer(const QByteArray& pfad, QWidget* besitzer) : QDialog(besitzer), d(new Impl) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Dateiansicht: ") + QFile::decodeName(pfad));
  setSizeGripEnabled(false);

  d->toolbar = new QWidget(this);
  d->toolbar->setObjectName(QStringLiteral("Toolbar"));
  d->hintergrund = new QLabel(d->toolbar);
  d->hintergrund->setObjectName(QStringLiteral("FXBackground"));
  d->hintergrund->setScaledContents(true);
  if (hauptfenster() && !Hintergrundvorlage().isNull())
    HintergrundZeigen(d->hintergrund);
  else
    d->toolbar->setAutoFillBackground(true);

  d->beenden = new QToolButton(d->toolbar);
  d->beenden->setObjectName(QStringLiteral("TBtnBeenden"));
  d->beenden->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  d->beenden->setToolTip(QStringLiteral("Schließt das aktuelle Fenster"));
  d->beenden->setAutoRaise(true);
  // A tool button acts on release, like every toolbar button of the program.
  connect(d->beenden, &QToolButton::clicked, this, &QDialog::accept);

  d->grafik = new Dateiansicht(this);
  d->grafik->setObjectName(QStringLiteral("Grafik"));
  d->status = new QLabel(this);
  d->status->setObjectName(QStringLiteral("Status"));
  d->status->setTextInteractionFlags(Qt::TextSelectableByMouse);

  // Loading comes first because the status line is built from its outcome: with an empty meldung()
  // the form and size are shown, otherwise the message itself.
  d->grafik->ladeDatei(pfad);
  if (d->grafik->meldung().isEmpty()) {
    QString form = formText(d->grafik->formwahl());
    if (d->grafik->formwahl().form == Ansichtsform::Bild)
      form += QStringLiteral(" (%1, %2 × %3 Pixel)")
                  .arg(d->grafik->bildformat())
                  .arg(d->grafik->bild().width())
                  .arg(d->grafik->bild().height());
    d->status->setText(QStringLiteral("  ") + form + QStringLiteral("  ·  ") + groessenText(d->grafik->dateigroesse()) +
                       QStringLiteral("  ·  nur lesen"));
  }
  else
    d->status->setText(QStringLiteral("  ") + d->grafik->meldung());

  // Cover the main window.
  QWidget* haupt = hauptfensterWidget() ? hauptfensterWidget() : (besitzer ? besitzer->window() : nullptr);
  if (haupt && haupt->isVisible()) {
    setGeometry(haupt->geometry());
  } else {
    const QRect frei = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                        : QRect(0, 0, 1024, 768);
    resize(std::min(1000, frei.width()), std::min(700, frei.height()));
    // resize must come before this, as rect() supplies the half size: 1000 × 700 in a free area of
    // 1920 × 1040 at the origin gives 959 - 499 and 519 - 349, so the window goes to 460, 170.
    move(frei.center() - rect().center());
  }
  d->grafik->setFocus();
  anordnen();
}

// Impl holds plain pointers; the widgets are children of the dialog or its toolbar and are deleted
// with their parents.
frmViewer::~frmViewer() { delete d; }

Dateiansicht* frmViewer::Grafik() const { return d->grafik; }
QToolButton* frmViewer::TBtnBeenden() const { return d->beenden; }
QWidget* frmViewer::Toolbar() const { return d->toolbar; }
QString frmViewer::statuszeile() const { return d->status->text().trimmed(); }

// Stacks toolbar, view and status line, which takes whatever height is left. At 15 twips per pixel
// a 1000 × 700 window gets a 32 pixel toolbar, a view of 994 × 645 with 3 pixels on either side,
// and 23 pixels of status line.
void frmViewer::anordnen() {
  if (isMinimized()) return;
  const int breite = width();
  const int leisteHoehe = twipsZuPixelY(480);
  d->toolbar->setGeometry(0, 0, breite, leisteHoehe);
  d->hintergrund->setGeometry(0, 0, breite, leisteHoehe);
  const int knopf = std::max(leisteHoehe - 6, 16);
  d->beenden->setGeometry(breite - twipsZuPixelX(540), (leisteHoehe - knopf) / 2, knopf, knopf);
  d->beenden->setIconSize(QSize(knopf - 8, knopf - 8));

  const int wTwips = pixelZuTwipsX(breite);
  const int hTwips = pixelZuTwipsY(height());
  const int gBreite = twipsZuPixelX(PositivDifferenz(wTwips, 90));
  const int gHoehe = std::max(twipsZuPixelY(PositivDifferenz(hTwips, 820)), 1);
  d->grafik->setGeometry((breite - gBreite) / 2, leisteHoehe, gBreite, gHoehe);
  // The band below the view holds the status line.
  const int unten = leisteHoehe + gHoehe;
  d->status->setGeometry((breite - gBreite) / 2, unten, gBreite, std::max(height() - unten, 0));
}

void frmViewer::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  anordnen();
}

void frmViewer::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A menu still held means the window returns from being minimised; reading its state again would
  // save the disabled one, and the menu would stay off after closing.
  if (d->gesperrtesMenue) return;
  if (Hauptfenster* haupt = hauptfenster()) {
    if (QMenu* m = haupt->bearbeitenMenu()) {
      d->gesperrtesMenue = m;
      d->menueWarAn = m->menuAction()->isEnabled();
      m->menuAction()->setEnabled(false);
    }
  }
}

void frmViewer::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  // Minimising can send a hide event although the dialog is still open, so the menu stays
  // disabled.
  if (isMinimized()) return;
  if (d->gesperrtesMenue) {
    d->gesperrtesMenue->menuAction()->setEnabled(d->menueWarAn);
    d->gesperrtesMenue = nullptr;
  }
}

bool ViewerVorhanden() { return true; }

void DateiAnzeigen(const QByteArray& pfad, QWidget* besitzer) {
  struct stat st {};
  // lstat does not follow links, so a link whose target is missing still opens the window.
  if (pfad.isEmpty() || ::lstat(pfad.constData(), &st) != 0) return;
  QWidget* eltern = hauptfensterWidget() ? hauptfensterWidget() : besitzer;
  frmViewer fenster(pfad, eltern);
  fenster.exec();
}

}  // namespace dust
