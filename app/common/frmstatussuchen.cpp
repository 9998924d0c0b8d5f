// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/frmstatussuchen.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <cmath>

#include "app/common/hilfsmittel.h"

namespace dust {

namespace {

// Shows the progress of a search: the path being read and the number found. The collector writes
// into two shared displays, and a timer has spiegeln copy their texts into the labels, so the
// labels change at the timer's pace and not the collector's. The base class supplies the frame,
// the animation and the cancel button. The static pointer kept here names the window that offen()
// returns; the constructor sets it, and closing by the program or destruction clears it.
frmStatusSuchen*& offenesFenster() {
  static frmStatusSuchen* f = nullptr;
  return f;
}

// A magnifying glass over a sheet; the glass circles the sheet frame by frame.
void animationsbild(QPainter& p, int nummer) {
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(7.5, 3.5, 17, 24));
  p.setPen(QPen(QColor(150, 150, 150), 1));
  for (int z = 0; z < 5; ++z) p.drawLine(QPointF(10, 8 + z * 4), QPointF(22, 8 + z * 4));
  // Frame 0 puts the glass at 45 degrees, about (20.2, 19.2), which is the lower right since y
  // grows downwards. Each frame adds a quarter turn, so four frames close the circle.
  const double winkel = M_PI / 4 + nummer * M_PI / 2;
  const QPointF mitte(16 + 6 * std::cos(winkel), 15 + 6 * std::sin(winkel));
  const QPointF griff = mitte + QPointF(5.5, 5.5);
  p.setPen(QPen(QColor(120, 70, 20), 3.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(griff, griff + QPointF(5, 5));
  p.setPen(QPen(QColor(40, 40, 40), 2));
  // Partly transparent, so the lines of the sheet show through the glass.
  p.setBrush(QColor(170, 210, 255, 170));
  p.drawEllipse(mitte, 6.5, 6.5);
}

}  // namespace

frmStatusSuchen::frmStatusSuchen(QWidget* parent)
    : Fortschrittsfenster(parent, QStringLiteral("frmStatusSuchen"), animationsbild, 500) {
  ssPfad_ = new QLabel(this);
  ssPfad_->setObjectName(QStringLiteral("SSPfad"));
  ssPfad_->setFixedWidth(twipsZuPixelX(6000));
  ssPfad_->setMinimumHeight(twipsZuPixelY(255));
  // Without this, QLabel could take a directory name that looks like markup for rich text.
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

  auto* zeilen = new QGridLayout;
  zeilen->setHorizontalSpacing(0);
  zeilen->addWidget(ssPfad_, 0, 0, 1, 3);
  zeilen->addWidget(ssText_, 1, 0);
  zeilen->addWidget(ssCount_, 1, 1);
  // The empty third column takes the spare width, so the count stays next to its caption.
  zeilen->setColumnStretch(2, 1);

  // The displays are mirrored at most 20 times a second, however fast the
  // collector sets them.
  spiegel_ = new QTimer(this);
  spiegel_->setInterval(50);
  connect(spiegel_, &QTimer::timeout, this, &frmStatusSuchen::spiegeln);

  // Comes after the rows are filled, because aufbauen fixes the window's size.
  aufbauen(zeilen);
  offenesFenster() = this;
}

frmStatusSuchen::~frmStatusSuchen() {
  // A window made later has taken over the pointer, and the end of an older one must not clear it.
  if (offenesFenster() == this) offenesFenster() = nullptr;
}

// The reference does not keep the display alive; whoever may outlast the window holds
// EDPfadTeilen() instead.
Anzeige& frmStatusSuchen::EDPfad() { return *edPfad_; }
Anzeige& frmStatusSuchen::EDCount() { return *edCount_; }
QLabel* frmStatusSuchen::SSPfad() const { return ssPfad_; }
QLabel* frmStatusSuchen::SSText() const { return ssText_; }
QLabel* frmStatusSuchen::SSCount() const { return ssCount_; }
QString frmStatusSuchen::pfadText() const { return pfad_; }
frmStatusSuchen* frmStatusSuchen::offen() { return offenesFenster(); }

void frmStatusSuchen::spiegeln() {
  std::string t;
  if (edPfad_->abholen(t)) pfadZeigen(QString::fromLocal8Bit(t.data(), static_cast<qsizetype>(t.size())));
  if (edCount_->abholen(t)) ssCount_->setText(QString::fromLocal8Bit(t.data(), static_cast<qsizetype>(t.size())));
}

void frmStatusSuchen::pfadZeigen(const QString& text) {
  // Keeps the full path for pfadText(), since the label may only hold the shortened one.
  pfad_ = text;
  // A deep path is shortened in the middle so the window keeps its size.
  ssPfad_->setText(ssPfad_->fontMetrics().elidedText(text, Qt::ElideMiddle, ssPfad_->width()));
}

void frmStatusSuchen::zeitgeberStarten() { spiegel_->start(); }
void frmStatusSuchen::zeitgeberAnhalten() { spiegel_->stop(); }

void frmStatusSuchen::schliessenDurchProgramm() {
  Fortschrittsfenster::schliessenDurchProgramm();
  // Cleared now and not only in the destructor, so offen() stops returning a closed window that
  // still exists.
  if (offenesFenster() == this) offenesFenster() = nullptr;
}

}  // namespace dust
