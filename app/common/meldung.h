// SPDX-License-Identifier: GPL-3.0-or-later
// The one message service of the program. Every message box goes through it,
// so that tests can answer it instead of a user.
#pragma once

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace dust {

inline const QString kProgrammTitel = QStringLiteral("Dustbane!");

enum class MeldungSymbol { Stopp, Frage, Ausrufezeichen, Information, Keines };
enum class MeldungKnoepfe { Ok, OkAbbrechen, JaNein, JaNeinAbbrechen };
enum class Antwort { Ok, Abbrechen, Ja, Nein };

struct Meldungsanfrage {
  QString text;
  QString titel;
  MeldungSymbol symbol = MeldungSymbol::Stopp;
  MeldungKnoepfe knoepfe = MeldungKnoepfe::Ok;
};

// Shows a message box (modal, over the active window) and returns the answer.
// Closing the box counts as the "negative" answer: Abbrechen where offered,
// else Nein, else Ok.
Antwort Meldung(const QString& text, MeldungSymbol symbol = MeldungSymbol::Stopp,
                MeldungKnoepfe knoepfe = MeldungKnoepfe::Ok, const QString& titel = kProgrammTitel);

// The common refusal: stop icon, OK.
inline void Fehlermeldung(const QString& text, const QString& titel = kProgrammTitel) {
  Meldung(text, MeldungSymbol::Stopp, MeldungKnoepfe::Ok, titel);
}

// The window a message box or file dialog is placed over: the active window,
// else the program's visible main window (no window is active for a moment
// after a run's progress window closes, before the window manager hands the
// focus back), else none.
QWidget* Dialogeltern();

// The text of an errno for the messages that report it: German for the errors
// of file operations (platform/fehlertext.h), the system's own for the rest.
QString systemFehlertext(int fehlernummer);

// The system beep (refused keys).
void Signalton();

// --- for tests ---------------------------------------------------------
// With a responder set, no box is shown: the responder answers every request.
using Meldungsbeantworter = std::function<Antwort(const Meldungsanfrage&)>;
void setzeMeldungsbeantworter(Meldungsbeantworter beantworter);
// Every request since the last clear, in order (kept whether or not a responder is set).
const QList<Meldungsanfrage>& protokollierteMeldungen();
void meldungsprotokollLeeren();
int anzahlSignaltoene();

}  // namespace dust
