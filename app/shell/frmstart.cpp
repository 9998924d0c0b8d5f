// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/frmstart.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "app/shell/frminfo.h"
#include "app/shell/frmmain.h"
#include "app/common/hilfsmittel.h"
#include "app/common/meldung.h"

namespace dust {

// Any unit works as long as all four values share it; the constructor passes pixels. A 352 × 83
// window on a 1920 × 1080 screen lands at (784, 332), fractions dropped. A window larger than the
// screen gets a negative offset.
QPoint Startposition(int sw, int sh, int w, int h) { return QPoint((sw - w) / 2, (sh - h) / 3); }

frmStart::frmStart(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmStart"));
  // Showing the splash must not take the keyboard focus from the window the user is working in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(kProgrammTitel);

  // The background label stays outside the layout, so it needs its geometry set by hand below; its
  // picture is stretched to that size.
  auto* fx = new QLabel(this);
  fx->setObjectName(QStringLiteral("FXBackground"));
  fx->setScaledContents(true);
  fx->setPixmap(Programmbild(QStringLiteral("splash")));

  auto* rahmen = new QFrame(this);
  rahmen->setObjectName(QStringLiteral("Rahmen"));
  rahmen->setFrameShape(QFrame::Panel);
  rahmen->setFrameShadow(QFrame::Raised);
  rahmen->setLineWidth(2);

  auto* bild = new QLabel(this);
  bild->setObjectName(QStringLiteral("PicStart"));
  bild->setPixmap(Programmbild(QStringLiteral("logo")));
  bild->setAlignment(Qt::AlignCenter);

  ssTitel_ = new QLabel(kProgrammTitel, this);
  ssTitel_->setObjectName(QStringLiteral("SSTitel"));
  QFont f = ssTitel_->font();
  f.setPointSizeF(f.pointSizeF() * 2.0);
  f.setBold(true);
  ssTitel_->setFont(f);
  ssTitel_->setStyleSheet(QStringLiteral("color: #10306a;"));

  auto* hersteller = new QLabel(Herstellerzeile(), this);
  hersteller->setObjectName(QStringLiteral("lblHersteller"));
  hersteller->setStyleSheet(QStringLiteral("color: #10306a;"));

  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  // Equal stretches above and below keep the two text lines vertically centred beside the logo.
  text->addStretch(1);
  text->addWidget(ssTitel_);
  text->addWidget(hersteller);
  text->addStretch(1);
  auto* zeile = new QHBoxLayout(this);
  zeile->setContentsMargins(14, 6, 14, 6);
  zeile->setSpacing(14);
  zeile->addWidget(bild);
  zeile->addLayout(text, 1);

  // Design size, grown to what the fonts of this desktop need.
  const QSize groesse = QSize(twipsZuPixelX(5280), twipsZuPixelY(1245)).expandedTo(sizeHint());
  // Sizing has to wait until the layout is filled, because sizeHint() depends on its labels and
  // their fonts. Background and frame then take their rectangle from the new size.
  resize(groesse);
  fx->setGeometry(rect());
  fx->lower();
  rahmen->setGeometry(rect());
  if (const QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect g = s->geometry();
    const QPoint p = Startposition(g.width(), g.height(), groesse.width(), groesse.height());
    // Startposition counts from the screen's own corner, which need not be (0, 0) on a desktop
    // with several screens.
    move(g.topLeft() + p);
  }
}

QString frmStart::titel() const { return ssTitel_->text(); }

}  // namespace dust
