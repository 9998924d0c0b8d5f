// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/frmstatusloeschen.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "app/common/hilfsmittel.h"
#include "app/common/zahltext.h"

namespace dust {

namespace {

// A waste bin; a sheet falls into it over the four frames.
void animationsbild(QPainter& p, int nummer) {
  // The sheet, lower in every frame, disappearing behind the bin's rim.
  const double y = 1.0 + nummer * 4.5;
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(Qt::white);
  // The shift and the tilt apply to the sheet alone: without the restore below, the bin would be
  // drawn moved and turned as well.
  p.save();
  p.translate(16, y + 6);
  // The sheet is drawn around the origin, so it turns about its own centre. Frame 0 has y = 1,
  // centre 7 and tilt -12 degrees; frame 3 has y = 14.5, centre 20.5 and tilt 12.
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
  // The opaque fill is what hides the sunken part of the sheet, so the bin has to be painted after
  // it.
  p.setBrush(QColor(130, 150, 170));
  p.drawPath(korb);
  p.setPen(QPen(QColor(210, 220, 230), 1.2));
  // The ribs lean inwards with the tapering bin: x runs from 12, 16, 20 at the top to 12.5, 16,
  // 19.5 at the bottom.
  for (int s = 0; s < 3; ++s) p.drawLine(QPointF(12 + s * 4, 18), QPointF(12.5 + s * 3.5, 28));
  p.setPen(QPen(QColor(60, 60, 60), 1.2));
  p.setBrush(QColor(100, 120, 140));
  p.drawRoundedRect(QRectF(5.5, 13, 21, 3), 1, 1);
}

QLabel* panel(QWidget* eltern, const char* name) {
  auto* l = new QLabel(eltern);
  l->setObjectName(QLatin1String(name));
  l->setFrameShape(QFrame::Panel);
  l->setFrameShadow(QFrame::Sunken);
  // A file name may contain markup characters; Qt's automatic format detection could render such a
  // name as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setMargin(2);
  return l;
}

}  // namespace

frmStatusLoeschen::frmStatusLoeschen(QWidget* parent)
    : Fortschrittsfenster(parent, QStringLiteral("frmStatusLoeschen"), animationsbild, 250) {
  // No title text. An empty one would show the program's name instead: the
  // platform puts that into every untitled window's caption.
  setWindowTitle(QStringLiteral(" "));

  ssDateiname_ = panel(this, "SSDateiname");
  // The fixed width keeps a long name from widening the window and gives zeigeDatei a constant
  // measure for shortening.
  ssDateiname_->setFixedWidth(twipsZuPixelX(4800));
  ssDateiname_->setMinimumHeight(twipsZuPixelY(285));

  panel3D1_ = new QLabel(QStringLiteral("Gelöschte Dateien: "), this);
  panel3D1_->setObjectName(QStringLiteral("Panel3D1"));
  panel3D1_->setMinimumHeight(twipsZuPixelY(315));

  ssNr_ = panel(this, "SSNr");
  ssNr_->setMinimumWidth(twipsZuPixelX(1005));
  ssNr_->setMinimumHeight(twipsZuPixelY(285));
  ssNr_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  auto* zeilen = new QGridLayout;
  zeilen->setHorizontalSpacing(4);
  zeilen->setVerticalSpacing(6);
  zeilen->addWidget(ssDateiname_, 0, 0, 1, 3);
  zeilen->addWidget(panel3D1_, 1, 0);
  zeilen->addWidget(ssNr_, 1, 1);
  // The empty third column takes the spare width, so the counter stays next to its caption.
  zeilen->setColumnStretch(2, 1);
  aufbauen(zeilen);
}

frmStatusLoeschen::~frmStatusLoeschen() = default;

void frmStatusLoeschen::zeigeDatei(const QString& name, std::size_t position) {
  name_ = name;
  // contentsRect leaves out the frame but not the label's margin: the 4 pixels are that margin of
  // 2 on both sides.
  ssDateiname_->setText(ssDateiname_->fontMetrics().elidedText(name, Qt::ElideMiddle,
                                                               ssDateiname_->contentsRect().width() - 4));
  ssNr_->setText(mitVorzeichen(static_cast<qint64>(position)));
}

}  // namespace dust
