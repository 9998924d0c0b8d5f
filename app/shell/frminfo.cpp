// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/frminfo.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/einstellungen.h"
#include "app/shell/frmmain.h"
#include "app/common/hilfsmittel.h"
#include "app/common/meldung.h"

namespace dust {

// Builds the modal about box and brackets its life with DialogInit and DialogEnde. The constructor
// creates and lays out the widgets, freezes the size and calls DialogInit last, when everything it
// may look up by object name exists. Closing runs through done(), which calls DialogEnde and sets
// beendet_; the destructor makes the call only when done() never ran.
QString Herstellerzeile() { return QStringLiteral("Copyright © 2026 Die Dustbane-Entwickler. Lizenz: GNU GPL, Version 3 oder später."); }

frmInfo::frmInfo(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmInfo"));
  setWindowTitle(QStringLiteral("Info"));
  // Both changes start from the flags QDialog has already set, so the remaining window flags
  // survive.
  setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
  setModal(true);

  // The background: DialogInit finds it by its name, gives it the picture and
  // stretches it over the whole box.
  auto* fx = new QLabel(this);
  fx->setObjectName(QStringLiteral("FXBackground"));
  fx->setScaledContents(true);
  fx->lower();

  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("Panel3D5"));
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  panel->setAutoFillBackground(true);

  auto* logo = new QLabel(panel);
  logo->setObjectName(QStringLiteral("PicLogo"));
  logo->setPixmap(Programmbild(QStringLiteral("logo")));
  // Takes the larger value for width and height separately: a hint of 64 by 32 becomes 64 by 48,
  // and a missing picture still keeps its place.
  logo->setFixedSize(logo->sizeHint().expandedTo(QSize(48, 48)));
  logo->setAlignment(Qt::AlignCenter);

  ssTitel_ = new QLabel(panel);
  ssTitel_->setObjectName(QStringLiteral("SSTitel"));
  ssTitel_->setText(kProgrammTitel + IniLesen(QStringLiteral("Allgemein"), QStringLiteral("Ver"), QStringLiteral("1.00")));
  // Keeps angle brackets in a stored version text from being read as markup.
  ssTitel_->setTextFormat(Qt::PlainText);
  QFont f = ssTitel_->font();
  f.setPointSizeF(f.pointSizeF() * 1.6);
  f.setBold(true);
  ssTitel_->setFont(f);

  auto* unter = new QLabel(QStringLiteral("Sucht und löscht Dateien, die niemand mehr braucht."), panel);
  unter->setObjectName(QStringLiteral("lblBeschreibung"));

  auto* line1 = new QFrame(panel);
  line1->setObjectName(QStringLiteral("Line1"));
  line1->setFrameShape(QFrame::HLine);
  line1->setFrameShadow(QFrame::Sunken);

  auto* hersteller = new QLabel(Herstellerzeile(), panel);
  hersteller->setObjectName(QStringLiteral("lblHersteller"));

  auto* textspalte = new QVBoxLayout;
  textspalte->addWidget(ssTitel_);
  textspalte->addWidget(unter);
  textspalte->addStretch(1);
  textspalte->addWidget(line1);
  textspalte->addWidget(hersteller);
  auto* panelZeile = new QHBoxLayout(panel);
  panelZeile->setContentsMargins(12, 10, 12, 10);
  panelZeile->setSpacing(14);
  panelZeile->addWidget(logo, 0, Qt::AlignTop);
  panelZeile->addLayout(textspalte, 1);

  btnOk_ = new QPushButton(QStringLiteral("&Ok"), this);
  btnOk_->setObjectName(QStringLiteral("BtnOk"));
  btnOk_->setDefault(true);
  btnOk_->setAutoDefault(true);
  btnOk_->setMinimumWidth(twipsZuPixelX(1200));
  connect(btnOk_, &QPushButton::clicked, this, &QDialog::accept);

  auto* spalte = new QVBoxLayout(this);
  spalte->setContentsMargins(10, 10, 10, 10);
  spalte->addWidget(panel, 1);
  auto* knopfzeile = new QHBoxLayout;
  knopfzeile->addStretch(1);
  knopfzeile->addWidget(btnOk_);
  spalte->addLayout(knopfzeile);

  // Design size, grown where the fonts of this desktop need more room.
  resize(QSize(twipsZuPixelX(6480), twipsZuPixelY(2085)).expandedTo(sizeHint()));
  // Fixes the size just computed, so it has to follow the resize.
  setFixedSize(size());
  DialogInit(this);
}

frmInfo::~frmInfo() {
  // Covers a box deleted without being closed, as the main window does when the dialog was
  // refused.
  if (!beendet_) DialogEnde(this);
}

QString frmInfo::titel() const { return ssTitel_->text(); }
QPushButton* frmInfo::BtnOk() const { return btnOk_; }

// accept() and reject() both lead here, so Ok and Escape take the same path.
void frmInfo::done(int ergebnis) {
  if (!beendet_) {
    // Set before the call so that a nested done() or the destructor cannot end the dialog twice.
    // DialogEnde runs while the box is still up, before QDialog::done hides it and emits
    // finished().
    beendet_ = true;
    DialogEnde(this);
  }
  QDialog::done(ergebnis);
}

}  // namespace dust
