/*
 * Shows the progress of a running search without blocking the program and lets the user cancel it.
 * The collector sets texts in two shared Anzeige objects; a timer fetches them on the window's
 * side and copies them to the labels, while a second timer turns the animation. The cancel button,
 * Escape and the close box all lead to one confirmation, which cancels the run at most once. The
 * program itself ends the window through schliessenDurchProgramm(), which skips the question. A
 * static pointer, set by the constructor, lets other code find the open window.
 */
#include "app/search/frmstatussuchen.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/shell/hilfsmittel.h"
#include "app/shell/meldung.h"
#include "app/shell/programmzustand.h"

namespace dust {

namespace {

// Returns a reference to the pointer, so the constructor can register its window through it and
// the destructor and schliessenDurchProgramm() can clear it.
frmStatusSuchen*& offenesFenster() {
  static frmStatusSuchen* f = nullptr;
  return f;
}

// A magnifying glass over a sheet; the glass circles the sheet frame by frame.
QPixmap animationsbild(int nummer) {
  const int g = 32;
  QPixmap bild(g, g);
  bild.fill(Qt::transparent);
  QPainter p(&bild);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(7.5, 3.5, 17, 24));
  p.setPen(QPen(QColor(150, 150, 150), 1));
  for (int z = 0; z < 5; ++z) p.drawLine(QPointF(10, 8 + z * 4), QPointF(22, 8 + z * 4));
  // Each frame is a quarter turn further, starting at 45 degrees. Frame 0 puts the centre near
  // (20.2, 19.2), frame 1 near (11.8, 19.2); as y grows downwards, the glass moves clockwise.
  const double winkel = M_PI / 4 + nummer * M_PI / 2;
  const QPointF mitte(16 + 6 * std::cos(winkel), 15 + 6 * std::sin(winkel));
  // The handle starts about 7.8 from the centre, just beyond the radius of 6.5. It is drawn first,
  // so that the rim covers its rounded end.
  const QPointF griff = mitte + QPointF(5.5, 5.5);
  p.setPen(QPen(QColor(120, 70, 20), 3.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(griff, griff + QPointF(5, 5));
  p.setPen(QPen(QColor(40, 40, 40), 2));
  p.setBrush(QColor(170, 210, 255, 170));
  p.drawEllipse(mitte, 6.5, 6.5);
  return bild;
}

}  // namespace

frmStatusSuchen::frmStatusSuchen(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmStatusSuchen"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(false);

  // The four frames are painted once here; the timer then merely swaps finished pixmaps.
  for (int i = 0; i < 4; ++i) picAni_[static_cast<std::size_t>(i)] = animationsbild(i);

  picIcon_ = new QLabel(this);
  picIcon_->setObjectName(QStringLiteral("PicIcon"));
  picIcon_->setFixedSize(40, 40);
  picIcon_->setAlignment(Qt::AlignCenter);
  picIcon_->setPixmap(picAni_[0]);

  ssPfad_ = new QLabel(this);
  ssPfad_->setObjectName(QStringLiteral("SSPfad"));
  // The width is fixed because pfadZeigen() shortens the path to exactly this width.
  ssPfad_->setFixedWidth(twipsZuPixelX(6000));
  ssPfad_->setMinimumHeight(twipsZuPixelY(255));
  // Plain text keeps a file name containing something like <b> from being read as markup.
  ssPfad_->setTextFormat(Qt::PlainText);

  ssText_ = new QLabel(QStringLiteral("Gefundene Dateien: "), this);
  ssText_->setObjectName(QStringLiteral("SSText"));
  ssText_->setMinimumWidth(twipsZuPixelX(1770));
  ssText_->setMinimumHeight(twipsZuPixelY(315));

  ssCount_ = new QLabel(QStringLiteral("0"), this);
  ssCount_->setObjectName(QStringLiteral("SSCount"));
  ssCount_->setMinimumWidth(twipsZuPixelX(1005));
  ssCount_->setMinimumHeight(twipsZuPixelY(315));
  ssCount_->setTextFormat(Qt::PlainText);

  btnAbbruch_ = new QPushButton(QStringLiteral("&Abbruch"), this);
  btnAbbruch_->setObjectName(QStringLiteral("BtnAbbruch"));
  btnAbbruch_->setMinimumSize(twipsZuPixelX(1320), twipsZuPixelY(330));
  // Buttons in a QDialog are auto-default otherwise, and a stray Enter would then bring up the
  // cancel question.
  btnAbbruch_->setAutoDefault(false);
  connect(btnAbbruch_, &QPushButton::clicked, this, [this] { abbruchBestaetigt(); });

  auto* zeilen = new QGridLayout;
  zeilen->setHorizontalSpacing(0);
  zeilen->addWidget(ssPfad_, 0, 0, 1, 3);
  zeilen->addWidget(ssText_, 1, 0);
  zeilen->addWidget(ssCount_, 1, 1);
  zeilen->setColumnStretch(2, 1);

  auto* oben = new QHBoxLayout;
  oben->addWidget(picIcon_, 0, Qt::AlignTop);
  oben->addSpacing(8);
  oben->addLayout(zeilen, 1);

  auto* knopf = new QHBoxLayout;
  knopf->addStretch();
  knopf->addWidget(btnAbbruch_);
  knopf->addStretch();

  auto* gesamt = new QVBoxLayout(this);
  gesamt->addLayout(oben);
  gesamt->addLayout(knopf);
  gesamt->setSizeConstraint(QLayout::SetFixedSize);

  // The animation advances every 500 ms; the displays are mirrored at most
  // 20 times a second, however fast the collector sets them.
  wecker_ = new QTimer(this);
  wecker_->setInterval(500);
  connect(wecker_, &QTimer::timeout, this, &frmStatusSuchen::naechstesBild);
  spiegel_ = new QTimer(this);
  spiegel_->setInterval(50);
  connect(spiegel_, &QTimer::timeout, this, &frmStatusSuchen::spiegeln);

  adjustSize();  // the final size, so that centring and the background fit it
  DialogInit(this);
  offenesFenster() = this;
}

// Clears the pointer only if it still names this window, as a newer one may have registered since.
frmStatusSuchen::~frmStatusSuchen() {
  if (offenesFenster() == this) offenesFenster() = nullptr;
}

Anzeige& frmStatusSuchen::EDPfad() { return *edPfad_; }
Anzeige& frmStatusSuchen::EDCount() { return *edCount_; }
QLabel* frmStatusSuchen::SSPfad() const { return ssPfad_; }
QLabel* frmStatusSuchen::SSText() const { return ssText_; }
QLabel* frmStatusSuchen::SSCount() const { return ssCount_; }
QPushButton* frmStatusSuchen::BtnAbbruch() const { return btnAbbruch_; }
QLabel* frmStatusSuchen::PicIcon() const { return picIcon_; }
QString frmStatusSuchen::pfadText() const { return pfad_; }
int frmStatusSuchen::bildnummer() const { return bild_; }
frmStatusSuchen* frmStatusSuchen::offen() { return offenesFenster(); }

// Runs on the window's thread, so the collector never touches a label. A label is set only when
// abholen() reports a text; the bytes are converted from the local encoding here.
void frmStatusSuchen::spiegeln() {
  std::string t;
  if (edPfad_->abholen(t)) pfadZeigen(QString::fromLocal8Bit(t.data(), static_cast<qsizetype>(t.size())));
  if (edCount_->abholen(t)) ssCount_->setText(QString::fromLocal8Bit(t.data(), static_cast<qsizetype>(t.size())));
}

void frmStatusSuchen::pfadZeigen(const QString& text) {
  // The full path is kept for pfadText(), because the label holds just the shortened form.
  pfad_ = text;
  // A deep path is shortened in the middle so the window keeps its size.
  ssPfad_->setText(ssPfad_->fontMetrics().elidedText(text, Qt::ElideMiddle, ssPfad_->width()));
}

void frmStatusSuchen::naechstesBild() {
  bild_ = (bild_ + 1) % 4;
  picIcon_->setPixmap(picAni_[static_cast<std::size_t>(bild_)]);
}

// The timers run from the first showing on, so a window that is built but not shown does no work.
void frmStatusSuchen::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  wecker_->start();
  spiegel_->start();
}

// Returns true when the run is cancelled, now or earlier, and false when the user wants to go on.
// It does not close the window, which stays visible while the run winds down.
bool frmStatusSuchen::abbruchBestaetigt() {
  // Later attempts are not asked again; this is also what lets the close box close the window
  // after a cancel.
  if (abgebrochen_) return true;
  if (Meldung(QStringLiteral("Wollen Sie wirklich abbrechen?"), MeldungSymbol::Frage, MeldungKnoepfe::JaNein) !=
      Antwort::Ja)
    return false;
  abgebrochen_ = true;
  // The active run's own cancel (the collector's) and the program-wide flag.
  LaufAbbrechen();
  btnAbbruch_->setEnabled(false);
  return true;
}

// The base version would hide the dialog at once. Here Escape just asks, and the window stays open
// even after a Yes.
void frmStatusSuchen::reject() { abbruchBestaetigt(); }

void frmStatusSuchen::closeEvent(QCloseEvent* e) {
  // Ignoring the event keeps the window open when the user answers No.
  if (!durchProgramm_ && !abbruchBestaetigt()) {
    e->ignore();
    return;
  }
  // Closing only hides the widget, so the timers would otherwise keep firing for as long as the
  // object lives.
  wecker_->stop();
  spiegel_->stop();
  DialogEnde(this);
  e->accept();
}

void frmStatusSuchen::schliessenDurchProgramm() {
  // Must be set before close(), which delivers closeEvent() at once and would ask the user
  // otherwise.
  durchProgramm_ = true;
  if (isVisible()) {
    close();
  } else {
    wecker_->stop();
    spiegel_->stop();
  }
  // Unregisters now rather than in the destructor, so offen() no longer returns this window even
  // if the object lives on for a while.
  if (offenesFenster() == this) offenesFenster() = nullptr;
}

}  // namespace dust
