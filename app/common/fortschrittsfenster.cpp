// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/fortschrittsfenster.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "app/common/hilfsmittel.h"
#include "app/common/meldung.h"
#include "app/common/programmzustand.h"
#include "app/jobs/auftrag.h"
#include "platform/testhaken.h"

namespace dust {

namespace {
// An empty optional leaves each window the interval its constructor was given.
Testhaken<std::optional<int>>& animationstakt() {
  static Testhaken<std::optional<int>> h;
  return h;
}
}  // namespace

void setzeAnimationstakt(std::optional<int> ms) { animationstakt().setzen(ms); }

Fortschrittsfenster::Fortschrittsfenster(QWidget* parent, const QString& name,
                                         const std::function<void(QPainter&, int)>& zeichnen, int takt)
    : QDialog(parent) {
  setObjectName(name);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(false);

  // All four frames are painted once here, so zeichnen is not needed after construction and the
  // timer merely swaps finished pixmaps.
  for (int i = 0; i < 4; ++i) {
    QPixmap& bild = picAni_[static_cast<std::size_t>(i)];
    bild = QPixmap(32, 32);
    bild.fill(Qt::transparent);
    QPainter p(&bild);
    p.setRenderHint(QPainter::Antialiasing);
    zeichnen(p, i);
  }

  picIcon_ = new QLabel(this);
  picIcon_->setObjectName(QStringLiteral("PicIcon"));
  picIcon_->setFixedSize(40, 40);
  picIcon_->setAlignment(Qt::AlignCenter);
  picIcon_->setPixmap(picAni_[0]);

  btnAbbruch_ = new QPushButton(QStringLiteral("&Abbruch"), this);
  btnAbbruch_->setObjectName(QStringLiteral("BtnAbbruch"));
  btnAbbruch_->setMinimumSize(twipsZuPixelX(1320), twipsZuPixelY(330));
  // Push buttons in a QDialog are auto-default, so without this a stray Enter would bring up the
  // cancel question.
  btnAbbruch_->setAutoDefault(false);
  connect(btnAbbruch_, &QPushButton::clicked, this, [this] { abbruchBestaetigt(); });

  wecker_ = new QTimer(this);
  wecker_->setObjectName(QStringLiteral("Wecker"));
  // Read once per window: a later setzeAnimationstakt() does not change a window that already
  // exists.
  wecker_->setInterval(animationstakt() ? **animationstakt() : takt);
  connect(wecker_, &QTimer::timeout, this, &Fortschrittsfenster::naechstesBild);
}

Fortschrittsfenster::~Fortschrittsfenster() = default;

// Call once per window, with the rows already in the grid: the outer layout is installed on the
// window, which can hold only one, and the size is taken at the end.
void Fortschrittsfenster::aufbauen(QGridLayout* zeilen) {
  auto* oben = new QHBoxLayout;
  oben->addWidget(picIcon_, 0, Qt::AlignTop);
  oben->addSpacing(8);
  oben->addLayout(zeilen, 1);

  auto* knopf = new QHBoxLayout;
  knopf->addStretch();
  knopf->addWidget(btnAbbruch_);
  knopf->addStretch();

  auto* gesamt = new QVBoxLayout(this);
  gesamt->setContentsMargins(12, 12, 12, 10);
  gesamt->addLayout(oben);
  gesamt->addSpacing(4);
  gesamt->addLayout(knopf);
  // Ties the window to its size hint, so the user cannot resize it.
  gesamt->setSizeConstraint(QLayout::SetFixedSize);

  adjustSize();  // the final size, so that centring and the background fit it
  DialogInit(this);
}

void Fortschrittsfenster::naechstesBild() {
  bild_ = (bild_ + 1) % 4;
  picIcon_->setPixmap(picAni_[static_cast<std::size_t>(bild_)]);
}

void Fortschrittsfenster::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  wecker_->start();
  zeitgeberStarten();
}

// True when the run is cancelled, now or earlier; closeEvent() relies on this to let the window go
// without asking twice.
bool Fortschrittsfenster::abbruchBestaetigt() {
  if (abgebrochen_) return true;
  // A job that can wait does so while the user decides.
  QPointer<Auftrag> lauf(Auftrag::aktiver());
  // Held through a QPointer because the job may be gone by the time the question is answered;
  // hence the renewed check before each fortsetzen().
  if (lauf) lauf->anhalten();
  const bool ja = Meldung(QStringLiteral("Wollen Sie wirklich abbrechen?"), MeldungSymbol::Frage,
                          MeldungKnoepfe::JaNein) == Antwort::Ja;
  if (!ja) {
    if (lauf) lauf->fortsetzen();
    return false;
  }
  abgebrochen_ = true;
  // The active run's own cancel and the program-wide flag.
  LaufAbbrechen();
  // Resumed only after the cancel is set, so a waiting job finds it on waking instead of carrying
  // on with its work.
  if (lauf) lauf->fortsetzen();
  // Asked once: a confirmed cancel cannot be confirmed again.
  btnAbbruch_->setEnabled(false);
  return true;
}

void Fortschrittsfenster::reject() {
  // Esc ends up here. Unless the program itself is closing the window, it asks like the button
  // does and leaves the window open, even after a yes.
  if (durchProgramm_) QDialog::reject();
  else abbruchBestaetigt();
}

void Fortschrittsfenster::closeEvent(QCloseEvent* e) {
  // A refused cancel ignores the event, which keeps the window open and its timers running.
  if (!durchProgramm_ && !abbruchBestaetigt()) {
    e->ignore();
    return;
  }
  wecker_->stop();
  zeitgeberAnhalten();
  DialogEnde(this);
  e->accept();
}

void Fortschrittsfenster::schliessenDurchProgramm() {
  // Must be set before close(), otherwise closeEvent() would ask the user to confirm a cancel.
  durchProgramm_ = true;
  // Stopped here as well, since a window that is not visible is not closed below and would not
  // reach the same steps in closeEvent().
  wecker_->stop();
  zeitgeberAnhalten();
  if (isVisible()) close();
}

}  // namespace dust
