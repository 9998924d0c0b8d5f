// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/print/drucker.h"
#include "platform/testhaken.h"

#include <QPushButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <memory>

namespace dust {

namespace {

std::unique_ptr<QPrinter>& druckerObjekt() {
  static std::unique_ptr<QPrinter> d;
  return d;
}

Testhaken<DruckereinrichtungBeantworter>& beantworter() {
  static Testhaken<DruckereinrichtungBeantworter> h;
  return h;
}

void alsPdf(QPrinter& d, const QString& datei) {
  d.setOutputFormat(QPrinter::PdfFormat);
  d.setOutputFileName(datei);
  // A sheet of paper as the lists are printed in this program's country; the
  // file has no unprintable edge, the layout's margins give the white border.
  d.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

// Qt's dialog brings its own page range ("Seiten von 1 bis 1") whenever CUPS
// could pick pages on the server; here the pages are chosen in "Drucken", so
// the range is hidden each time the dialog would show it.
class OhneSeitenbereich : public QObject {
 public:
  explicit OhneSeitenbereich(QPrintDialog* dialog) : QObject(dialog), dialog_(dialog) {
    dialog->installEventFilter(this);
    if (QWidget* b = bereich()) b->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show || e->type() == QEvent::ShowToParent) {
      QWidget* b = bereich();
      if (b && (o == dialog_ || o == b) && !b->isHidden()) b->hide();
    }
    return QObject::eventFilter(o, e);
  }

 private:
  QWidget* bereich() const { return dialog_->findChild<QWidget*>(QStringLiteral("gbPrintRange")); }
  QPrintDialog* dialog_;
};

}  // namespace

QString StandardPdfDatei() { return QDir::homePath() + QStringLiteral("/Dustbane-Liste.pdf"); }

QPrinter& Drucker() {
  auto& d = druckerObjekt();
  if (!d) {
    d = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const QPrinterInfo standard = QPrinterInfo::defaultPrinter();
    if (!standard.isNull()) {
      d->setOutputFormat(QPrinter::NativeFormat);
      d->setPrinterName(standard.printerName());
    } else {
      alsPdf(*d, StandardPdfDatei());
    }
    d->setDocName(QStringLiteral("Dustbane-Liste"));
  }
  return *d;
}

QSizeF DruckflaecheMm(QPrinter& d) { return d.pageRect(QPrinter::Millimeter).size(); }
QSizeF DruckflaecheTwips(QPrinter& d) { return d.pageRect(QPrinter::Point).size() * 20.0; }

bool DruckerBereit(QPrinter& d) {
  if (!d.isValid()) return false;
  if (d.outputFormat() == QPrinter::PdfFormat) return !d.outputFileName().isEmpty();
  return !d.printerName().isEmpty();
}

bool DruckereinrichtungZeigen(QWidget* besitzer) {
  QPrinter& d = Drucker();
  if (beantworter()) return (*beantworter())(d);
  QPrintDialog dlg(&d, besitzer);
  dlg.setWindowTitle(QStringLiteral("Druckereinrichtung"));
  // A setup, not a print job: the pages are chosen when printing.
  dlg.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
  new OhneSeitenbereich(&dlg);
  if (auto* knoepfe = dlg.findChild<QDialogButtonBox*>())
    if (QPushButton* ok = knoepfe->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("&Ok"));
  return dlg.exec() == QDialog::Accepted;
}

void setzeDruckereinrichtungBeantworter(DruckereinrichtungBeantworter b) { beantworter().setzen(std::move(b)); }

void DruckerZuruecksetzen() { druckerObjekt().reset(); }

void DruckerAlsPdf(const QString& datei) {
  QPrinter& d = Drucker();
  alsPdf(d, datei);
}

}  // namespace dust
