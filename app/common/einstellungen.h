// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: profile format, case-insensitive sections and keys.
#pragma once

#include <QList>
#include <QString>

#include "app/common/profildatei.h"

namespace dust {

// Stored value or the default; values are cut at 254 characters and at NUL.
QString IniLesen(const QString& abschnitt, const QString& schluessel, const QString& vorgabe);
// Stores a value, creating file, section or key as needed. Failures are not reported.
void IniSchreiben(const QString& abschnitt, const QString& schluessel, const QString& wert);
// Stores several values in one write (one atomic replacement of the file), in order.
void IniSchreibenAlle(const QList<profil::Eintrag>& eintraege);

// The leading numeric part of a text (leading blanks skipped); 0 when none.
long IniZahlAusText(const QString& text);
// IniZahlAusText(IniLesen(...)).
long IniZahl(const QString& abschnitt, const QString& schluessel, const QString& vorgabe);

// The path of the settings file, rebuilt on every call: beside the program,
// or in the user's configuration directory when the program's directory is
// not writable or is the bin/ of an installation (platform/dustlib.h).
QString einstellungsdatei();
// Tests: use this file instead of the normal place (empty = normal place).
void setzeEinstellungsdatei(const QString& pfad);
// The place for a program file: beside it, named after it with ".INI"; when
// that directory is not writable, the same name in `konfigurationsbasis`/dustbane.
QString einstellungsdateiFuer(const QString& programmdatei, bool verzeichnisBeschreibbar,
                              const QString& konfigurationsbasis);

// Start-up state into zustand() (programmzustand.h), in the documented order.
void EinstellungenLaden();
// Exit state from zustand(); the main window geometry only when
// zustand().HauptNormal is true.
void EinstellungenSpeichern();

// The longest index list read from a file (a damaged count cannot exhaust memory).
inline constexpr int kHoechsteIndexanzahl = 32767;

}  // namespace dust
