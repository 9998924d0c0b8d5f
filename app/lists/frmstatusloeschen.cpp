#include "app/lists/frmstatusloeschen.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/shell/hilfsmittel.h"
#include "app/shell/meldung.h"
#include "app/shell/programmzustand.h"
#include "app/shell/zahltext.h"

namespace dust {

namespace {

// A waste bin; a sheet falls into it over the four frames.
QPixmap animationsbild(int nummer) {
  const int g = 32;
  QPixmap bild(g, g);
  bild.fill(Qt::transparent);
  QPainter p(&bild);
  p.setRenderHint(QPainter::Antialiasing);
  // The sheet, lower in every frame, disappearing behind the bin's rim.
  const double y = 1.0 + nummer * 4.5;
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(Qt::white);
  p.save();
  p.translate(16, y + 6);
  p.rotate(-12.0 + nummer * 8.0);
  p.drawRect(QRectF(-5.5, -6.5, 11, 13));
  p.setPen(QPen(QColor(160, 160, 160), 1));
  for (int z = 0; z < 3; ++z) p.drawLine(QPointF(-3.5, -3.5 + z * 3.5), QPointF(3.5, -3.5 + z * 3.5));
  p.restore();
  // The bin in front of it.
  QPainterPath korb;
  korb.moveTo(7, 15);
  korb.lineTo(25, 15);
  korb.lineTo(23, 30);
  korb.lineTo(9, 30);
  korb.closeSubpath();
  p.setPen(QPen(QColor(60, 60, 60), 1.2));
  p.setBrush(QColor(130, 150, 170));
  p.drawPath(korb);
  p.setPen(QPen(QColor(210, 220, 230), 1.2));
  for (int s = 0; s < 3; ++s) p.drawLine(QPointF(12 + s * 4, 18), QPointF(12.5 + s * 3.5, 28));
  p.setPen(QPen(QColor(60, 60, 60), 1.2));
  p.setBrush(QColor(100, 120, 140));
  p.drawRoundedRect(QRectF(5.5, 13, 21, 3), 1, 1);
  return bild;
}

QLabel* panel(QWidget* eltern, const char* name) {
  auto* l = new QLabel(eltern);
  l->setObjectName(QLatin1String(name));
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Sunken);
  l->setTextFormat(Qt::PlainText);
  l->setMargin(2);
  return l;
}

}  // namespace

frmStatusLoeschen::frmStatusLoeschen(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmStatusLoeschen"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QString());
  setModal(false);

  for (int i = 0; i < 4; ++i) picAni_[static_cast<std::size_t>(i)] = animationsbild(i);

  fxBackground_ = new QLabel(this);
  fxBackground_->setObjectName(QStringLiteral("FXBackground"));
  fxBackground_->lower();

  picIcon_ = new QLabel(this);
  picIcon_->setObjectName(QStringLiteral("PicIcon"));
  picIcon_->setFixedSize(40, 40);
  picIcon_->setAlignment(Qt::AlignCenter);
  picIcon_->setPixmap(picAni_[0]);

  ssDateiname_ = panel(this, "SSDateiname");
  ssDateiname_->setFixedWidth(twipsZuPixelX(4800));
  ssDateiname_->setMinimumHeight(twipsZuPixelY(285));

  panel3D1_ = new QLabel(QStringLiteral("Gelöschte Dateien: "), this);
  panel3D1_->setObjectName(QStringLiteral("Panel3D1"));
  panel3D1_->setMinimumHeight(twipsZuPixelY(315));

  ssNr_ = panel(this, "SSNr");
  ssNr_->setMinimumWidth(twipsZuPixelX(1005));
  ssNr_->setMinimumHeight(twipsZuPixelY(285));
  ssNr_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  btnAbbruch_ = new QPushButton(QStringLiteral("&Abbruch"), this);
  btnAbbruch_->setObjectName(QStringLiteral("BtnAbbruch"));
  btnAbbruch_->setMinimumSize(twipsZuPixelX(1320), twipsZuPixelY(330));
  btnAbbruch_->setAutoDefault(false);
  connect(btnAbbruch_, &QPushButton::clicked, this, [this] { abbruchBestaetigt(); });

  auto* zeilen = new QGridLayout;
  zeilen->setHorizontalSpacing(4);
  zeilen->setVerticalSpacing(6);
  zeilen->addWidget(ssDateiname_, 0, 0, 1, 3);
  zeilen->addWidget(panel3D1_, 1, 0);
  zeilen->addWidget(ssNr_, 1, 1);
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
  gesamt->setContentsMargins(12, 12, 12, 10);
  gesamt->addLayout(oben);
  gesamt->addSpacing(4);
  gesamt->addLayout(knopf);
  gesamt->setSizeConstraint(QLayout::SetFixedSize);

  wecker_ = new QTimer(this);
  wecker_->setObjectName(QStringLiteral("Wecker"));
  wecker_->setInterval(250);
  connect(wecker_, &QTimer::timeout, this, &frmStatusLoeschen::naechstesBild);

  adjustSize();  // the final size, so that centring and the background fit it
  DialogInit(this);
}

frmStatusLoeschen::~frmStatusLoeschen() = default;

void frmStatusLoeschen::zeigeDatei(const QString& name, std::size_t position) {
  name_ = name;
  ssDateiname_->setText(ssDateiname_->fontMetrics().elidedText(name, Qt::ElideMiddle,
                                                               ssDateiname_->contentsRect().width() - 4));
  ssNr_->setText(mitVorzeichen(static_cast<qint64>(position)));
}

void frmStatusLoeschen::naechstesBild() {
  bild_ = (bild_ + 1) % 4;
  picIcon_->setPixmap(picAni_[static_cast<std::size_t>(bild_)]);
}

void frmStatusLoeschen::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  wecker_->start();
}

bool frmStatusLoeschen::abbruchBestaetigt() {
  if (abgebrochen_) return true;
  if (Meldung(QStringLiteral("Wollen Sie wirklich abbrechen?"), MeldungSymbol::Frage, MeldungKnoepfe::JaNein) !=
      Antwort::Ja)
    return false;
  abgebrochen_ = true;
  LaufAbbrechen();
  btnAbbruch_->setEnabled(false);
  return true;
}

void frmStatusLoeschen::reject() {
  if (durchProgramm_) QDialog::reject();
  else abbruchBestaetigt();
}

void frmStatusLoeschen::closeEvent(QCloseEvent* e) {
  if (!durchProgramm_ && !abbruchBestaetigt()) {
    e->ignore();
    return;
  }
  wecker_->stop();
  DialogEnde(this);
  e->accept();
}

void frmStatusLoeschen::schliessenDurchProgramm() {
  durchProgramm_ = true;
  wecker_->stop();
  if (isVisible()) close();
}

}  // namespace dust
