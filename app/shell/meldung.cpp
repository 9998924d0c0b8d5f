/*
 * Shows message boxes and turns the button pressed into an Antwort, while keeping a log of the
 * requests. Meldung logs each request first, then hands it to a responder if one is set, and
 * otherwise runs a modal QMessageBox. Responder, log and beep counter are shared by the whole
 * process and have no locking, so calls belong on the GUI thread.
 */
#include "app/shell/meldung.h"

#include <QApplication>
#include <QMessageBox>

namespace dust {

namespace {
Meldungsbeantworter& beantworter() {
  static Meldungsbeantworter b;
  return b;
}
QList<Meldungsanfrage>& protokoll() {
  static QList<Meldungsanfrage> p;
  return p;
}
int signaltoene = 0;

// The answer that commits to the least: Abbrechen where it is offered, else Nein, and Ok when that
// is the only button.
Antwort negativeAntwort(MeldungKnoepfe k) {
  switch (k) {
    case MeldungKnoepfe::OkAbbrechen:
    case MeldungKnoepfe::JaNeinAbbrechen: return Antwort::Abbrechen;
    case MeldungKnoepfe::JaNein: return Antwort::Nein;
    case MeldungKnoepfe::Ok: break;
  }
  return Antwort::Ok;
}
}  // namespace

Antwort Meldung(const QString& text, MeldungSymbol symbol, MeldungKnoepfe knoepfe, const QString& titel) {
  // The fields are filled by position, with the title second, unlike the parameter order.
  const Meldungsanfrage anfrage{text, titel, symbol, knoepfe};
  // Logging comes before the responder is asked, so the entry exists even while the answer is
  // being worked out.
  protokoll().append(anfrage);
  if (beantworter()) return beantworter()(anfrage);

  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(titel);
  box.setText(text);
  switch (symbol) {
    case MeldungSymbol::Stopp: box.setIcon(QMessageBox::Critical); break;
    case MeldungSymbol::Frage: box.setIcon(QMessageBox::Question); break;
    case MeldungSymbol::Ausrufezeichen: box.setIcon(QMessageBox::Warning); break;
    case MeldungSymbol::Information: box.setIcon(QMessageBox::Information); break;
    case MeldungSymbol::Keines: box.setIcon(QMessageBox::NoIcon); break;
  }
  switch (knoepfe) {
    case MeldungKnoepfe::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MeldungKnoepfe::OkAbbrechen:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      break;
    case MeldungKnoepfe::JaNein:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      break;
    case MeldungKnoepfe::JaNeinAbbrechen:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Yes);
      break;
  }
  switch (box.exec()) {
    case QMessageBox::Ok: return Antwort::Ok;
    case QMessageBox::Yes: return Antwort::Ja;
    case QMessageBox::No: return Antwort::Nein;
    case QMessageBox::Cancel: return Antwort::Abbrechen;
    // Reached when exec() ends without one of the four buttons above; a JaNein box then counts as
    // Nein.
    default: return negativeAntwort(knoepfe);
  }
}

void Signalton() {
  ++signaltoene;
  QApplication::beep();
}

void setzeMeldungsbeantworter(Meldungsbeantworter b) { beantworter() = std::move(b); }
// Hands out the live list: later messages and meldungsprotokollLeeren show through the reference,
// so copy it to keep a snapshot.
const QList<Meldungsanfrage>& protokollierteMeldungen() { return protokoll(); }
void meldungsprotokollLeeren() { protokoll().clear(); }
int anzahlSignaltoene() { return signaltoene; }

}  // namespace dust
