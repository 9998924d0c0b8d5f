// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/meldung.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStyle>
#include <algorithm>

#include "app/common/hauptfenster.h"
#include "platform/fehlertext.h"
#include "platform/testhaken.h"

namespace dust {

// Runs each message through one path: the request is logged, then answered by a set responder or
// by a modal box whose button is mapped to an answer. Log, responder and beep count are state of
// the whole process, so they last from one message to the next until they are set or cleared. The
// helpers supply error texts and the parent window.
QString systemFehlertext(int fehlernummer) {
  // The two sources differ in encoding: the German text is decoded as UTF-8, the other in the
  // locale's encoding.
  if (const char* deutsch = deutscherFehlertext(fehlernummer)) return QString::fromUtf8(deutsch);
  return QString::fromLocal8Bit(fehlertext(fehlernummer));
}

QWidget* Dialogeltern() {
  if (QWidget* aktiv = QApplication::activeWindow()) return aktiv;
  QWidget* haupt = hauptfensterWidget();
  return haupt && haupt->isVisible() ? haupt : nullptr;
}

namespace {
Testhaken<Meldungsbeantworter>& beantworter() {
  static Testhaken<Meldungsbeantworter> h;
  return h;
}
QList<Meldungsanfrage>& protokoll() {
  static QList<Meldungsanfrage> p;
  return p;
}
int signaltoene = 0;

Antwort negativeAntwort(MeldungKnoepfe k) {
  // With no default label a compiler can warn when a new button set is not handled here.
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
  const Meldungsanfrage anfrage{text, titel, symbol, knoepfe};
  // Logged before it is answered, so a responder already finds its own request in the log, and a
  // message raised while answering comes after it.
  protokoll().append(anfrage);
  if (beantworter()) return (*beantworter())(anfrage);

  QMessageBox box(Dialogeltern());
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
  // German texts, each with its own accelerator (Qt's translation gives
  // "Abbrechen" none, and none at all is loaded where it is not installed).
  if (QAbstractButton* b = box.button(QMessageBox::Yes)) b->setText(QStringLiteral("&Ja"));
  // button() gives null for a button the box does not have, so one list of texts serves all the
  // button sets.
  if (QAbstractButton* b = box.button(QMessageBox::No)) b->setText(QStringLiteral("&Nein"));
  if (QAbstractButton* b = box.button(QMessageBox::Cancel)) b->setText(QStringLiteral("&Abbrechen"));
  // A narrow box would cut its caption ("Dus…ne!"): it is at least as wide as
  // the caption with the frame's icon and buttons beside it.
  if (auto* raster = qobject_cast<QGridLayout*>(box.layout())) {
    const int titelleiste = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    // A title bar of 30 pixels adds 6 * 30 = 180 to the width of the caption; a style that reports
    // 10 is counted as 16 and adds 96.
    const int breite = box.fontMetrics().horizontalAdvance(titel) + 6 * std::max(titelleiste, 16);
    // The spacer of height 0 takes a new last row across all columns, so it raises the minimum
    // width without adding content; the layout owns it.
    raster->addItem(new QSpacerItem(breite, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), raster->rowCount(), 0, 1,
                    raster->columnCount());
  }
  switch (box.exec()) {
    case QMessageBox::Ok: return Antwort::Ok;
    case QMessageBox::Yes: return Antwort::Ja;
    case QMessageBox::No: return Antwort::Nein;
    case QMessageBox::Cancel: return Antwort::Abbrechen;
    // Any other result is settled by the buttons offered, so the caller gets an answer it asked
    // for: JaNein gives Nein.
    default: return negativeAntwort(knoepfe);
  }
}

void Signalton() {
  // Counted apart from the sound, so the number also rises on a machine that stays silent.
  ++signaltoene;
  QApplication::beep();
}

void setzeMeldungsbeantworter(Meldungsbeantworter b) { beantworter().setzen(std::move(b)); }
// This is the live list, not a copy: later messages show up in it and clearing empties it.
const QList<Meldungsanfrage>& protokollierteMeldungen() { return protokoll(); }
void meldungsprotokollLeeren() { protokoll().clear(); }
int anzahlSignaltoene() { return signaltoene; }

}  // namespace dust
