// The settings file: profile format, case-insensitive sections and keys.
#pragma once

#include <QString>

namespace dust {

// Stored value or the default; values are cut at 254 characters and at NUL.
QString IniLesen(const QString& abschnitt, const QString& schluessel, const QString& vorgabe);
// Stores a value, creating file, section or key as needed. Failures are not reported.
void IniSchreiben(const QString& abschnitt, const QString& schluessel, const QString& wert);

// The leading numeric part of a text (leading blanks skipped); 0 when none.
long IniZahlAusText(const QString& text);
// IniZahlAusText(IniLesen(...)).
long IniZahl(const QString& abschnitt, const QString& schluessel, const QString& vorgabe);

// The path of the settings file, rebuilt on every call.
QString einstellungsdatei();
// Tests: use this file instead of the normal place (empty = normal place).
void setzeEinstellungsdatei(const QString& pfad);

// Start-up state into zustand() (programmzustand.h), in the documented order.
void EinstellungenLaden();
// Exit state from zustand(); the main window geometry only when
// zustand().HauptNormal is true.
void EinstellungenSpeichern();

}  // namespace dust
