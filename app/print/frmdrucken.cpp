// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/print/frmdrucken.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/einstellungen.h"
#include "app/common/hilfsmittel.h"
#include "app/common/lampengruppe.h"
#include "app/common/meldung.h"

namespace dust {

namespace {

// Asks which pages of a list to print and hands the answer back as a first and a last page. The
// constructor takes the page count from the indicator text and builds two lamp options, all pages
// or a range, with two number fields for the range. eventFilter() switches to the range as soon as
// someone works in a field. ok() checks the range and stores it before accept(), and done() clears
// it on any other result, so the caller can read von() and bis() after exec() without looking at
// the result code.
QLabel* lampe(QWidget* eltern, const char* name, const QString& tipp) {
  auto* l = new QLabel(eltern);
  l->setObjectName(QLatin1String(name));
  l->setFixedSize(18, 18);
  l->setAlignment(Qt::AlignCenter);
  l->setToolTip(tipp);
  return l;
}

}  // namespace

frmDrucken::frmDrucken(const QString& seitenanzeige, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDrucken"));
  setWindowTitle(QStringLiteral("Drucken"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);

  // For "1/5" the slash is at index 1, and the text from index 2 on gives 5 pages. Without a slash
  // the count is 0, so that choosing all pages then hands back bis() == 0.
  const qsizetype strich = seitenanzeige.indexOf(u'/');
  seitenzahl_ = strich < 0 ? 0 : int(IniZahlAusText(seitenanzeige.mid(strich + 1)));

  auto* rahmen = new QFrame(this);
  rahmen->setObjectName(QStringLiteral("Frame"));
  rahmen->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  auto* raster = new QGridLayout(rahmen);
  raster->setVerticalSpacing(10);
  picAlles_ = lampe(rahmen, "PicAlles", QStringLiteral("Druckt alle Seiten"));
  picSeiten_ = lampe(rahmen, "PicSeiten", QStringLiteral("Druckt die angegebenen Seiten"));
  // The callback uses edVon_, which is created further down. It touches the field just for a mouse
  // choice of entry 1, which cannot happen while the constructor is still running.
  gruppe_ = new Lampengruppe(this, [this](int i, bool mitMaus) {
    // A click on the range puts the focus into its first field.
    if (i == 1 && mitMaus) {
      edVon_->setFocus(Qt::MouseFocusReason);
      edVon_->selectAll();
    }
  });
  // One group of options: "&Abbruch" holds the A, so "Alles" answers to its l.
  lblAlles_ = gruppe_->hinzufuegen(picAlles_, QStringLiteral("A&lles"), rahmen);
  lblAlles_->setObjectName(QStringLiteral("lblAlles"));
  lblSeiten_ = gruppe_->hinzufuegen(picSeiten_, QStringLiteral("&Seiten"), rahmen);
  lblSeiten_->setObjectName(QStringLiteral("lblSeiten"));
  edVon_ = new QLineEdit(QStringLiteral("1"), rahmen);
  edVon_->setObjectName(QStringLiteral("EDVonSeite"));
  // The fields start as 1 to the last page, so confirming the dialog unchanged covers the whole
  // list.
  edBis_ = new QLineEdit(QString::number(seitenzahl_), rahmen);
  edBis_->setObjectName(QStringLiteral("EDBisSeite"));
  for (QLineEdit* f : {edVon_, edBis_}) {
    f->setMaxLength(5);
    f->setFixedWidth(twipsZuPixelX(700));
    f->setAlignment(Qt::AlignRight);
    NurZiffernFeld(f, QStringLiteral("0"));
    f->installEventFilter(this);
  }
  auto* lblVon = new QLabel(QStringLiteral("von Seite:"), rahmen);
  auto* lblBis = new QLabel(QStringLiteral("bis Seite :"), rahmen);
  lblVon->setBuddy(edVon_);
  lblBis->setBuddy(edBis_);
  raster->addWidget(picAlles_, 0, 0);
  raster->addWidget(lblAlles_, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);  // the focus frame hugs the caption
  raster->addWidget(picSeiten_, 1, 0);
  raster->addWidget(lblSeiten_, 1, 1, Qt::AlignLeft | Qt::AlignVCenter);
  raster->addWidget(lblVon, 1, 2);
  raster->addWidget(edVon_, 1, 3);
  raster->addWidget(lblBis, 1, 4);
  raster->addWidget(edBis_, 1, 5);
  raster->setColumnMinimumWidth(1, twipsZuPixelX(800));
  raster->setColumnStretch(6, 1);

  // Has to come before Knopfspalte(), which is given the two button pointers set here.
  OkAbbruchKnoepfe(this, twipsZuPixelX(1320), btnOk_, btnAbbruch_, [this] { ok(); }, [this] { reject(); });

  QVBoxLayout* knoepfe = Knopfspalte({btnOk_, btnAbbruch_});
  auto* gesamt = new QHBoxLayout(this);
  gesamt->addWidget(rahmen, 1);
  gesamt->addLayout(knoepfe);
  // Ties the dialog to the size its layout asks for; the user cannot drag it larger or smaller.
  gesamt->setSizeConstraint(QLayout::SetFixedSize);

  seitenWaehlen();
  lblSeiten_->setFocus();
  adjustSize();
  DialogInit(this);
}

frmDrucken::~frmDrucken() = default;


// The entries count from 0: 0 stands for all pages and 1 for the range, matching waehlen(1) below
// and the test in the group's callback.
bool frmDrucken::allesGewaehlt() const { return gruppe_->gewaehlt() == 0; }

// Without a field the focus stays where it is. eventFilter() relies on that, as the field
// concerned has the focus or is just getting it.
void frmDrucken::seitenWaehlen(QLineEdit* feld) {
  gruppe_->waehlen(1);
  if (feld) feld->setFocus();
}

bool frmDrucken::eventFilter(QObject* o, QEvent* e) {
  if ((o == edVon_ || o == edBis_) && allesGewaehlt()) {
    // A click into a range field, or a digit typed there, chooses the range;
    // passing through on the way to the buttons (Tab) does not.
    if (e->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason)
      seitenWaehlen();
    if (e->type() == QEvent::KeyPress) {
      const QString t = static_cast<QKeyEvent*>(e)->text();
      if (!t.isEmpty() && t.at(0).isDigit()) seitenWaehlen();
    }
  }
  // The event is passed on even after it switched the option, so the digit that chose the range
  // also lands in the field.
  return QDialog::eventFilter(o, e);
}

void frmDrucken::keyPressEvent(QKeyEvent* e) {
  // The option group sees the key first; what it handles does not reach QDialog.
  if (gruppe_->taste(e, false)) return;
  QDialog::keyPressEvent(e);  // Enter: "&Ok"; Escape: cancel
}

// All pages means 1 to seitenzahl_, whatever the fields hold. For a range, a failed check shows
// its message, returns the focus to the field concerned and leaves the dialog open with von_ and
// bis_ untouched.
void frmDrucken::ok() {
  int von = 1, bis = seitenzahl_;
  if (!allesGewaehlt()) {
    von = int(IniZahlAusText(edVon_->text()));
    bis = int(IniZahlAusText(edBis_->text()));
    if (von <= 0) {
      Fehlermeldung(QStringLiteral("Die Seitennummer der ersten Seite muß größer als 0 sein!"),
                    QStringLiteral("Fehler"));
      edVon_->setFocus();
      return;
    }
    // With 5 pages, 6 is refused with the text "smaller than 6". A reversed range such as 4 to 2
    // passes, and seitenDrucken() then sends no page.
    if (bis > seitenzahl_) {
      Fehlermeldung(QStringLiteral("Die Seitennummer der letzten Seite muß kleiner als") + QStringLiteral(" ") +
                        QString::number(seitenzahl_ + 1) + QStringLiteral(" sein!"),
                    QStringLiteral("Fehler"));
      edBis_->setFocus();
      return;
    }
  }
  // Stored before accept(), because accept() runs done(), which keeps the values for
  // QDialog::Accepted.
  von_ = von;
  bis_ = bis;
  accept();
}

void frmDrucken::done(int r) {
  // Every way out but a checked range hands back "nothing to print".
  if (r != QDialog::Accepted) von_ = bis_ = 0;
  // done() can be entered more than once; the flag lets DialogEnde() run a single time.
  if (!beendet_) {
    beendet_ = true;
    DialogEnde(this);
  }
  QDialog::done(r);
}

}  // namespace dust
