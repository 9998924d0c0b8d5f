// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a result list as a tab-separated text file.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "app/lists/dateisatz.h"

namespace dust {
class frmTabelle;

// The save dialog, then the file; a stop message when it cannot be written.
void TextExport(frmTabelle& fenster);

// One line for the record with found position `zeile` ("Nr." shows it + 1): each of the five cells as the
// grid shows it, preceded by a tab, then CR LF; UTF-8. Every control
// character (below 0x20) of a cell is written as "?", so a row is always one
// line of exactly five tabs.
// A duplicate list's line (`mitGruppe`) has its group number as a sixth cell.
QByteArray TextexportZeile(const Dateisatz& satz, int zeile, bool mitGruppe = false);
// Writes all lines to `pfad`: an existing file is replaced whole or, when
// that fails, kept as it was (dateiErsetzen, also in place), as a list file
// is. False with the reason (Speicherfehlertext) in `fehler` when the file
// cannot be written. `nummern` are the records' found positions (parallel to
// `liste`); without them the lines are numbered in list order.
bool TextexportSchreiben(const std::vector<Dateisatz>& liste, const QString& pfad, QString* fehler = nullptr,
                         const std::vector<uint32_t>& nummern = {});
}  // namespace dust
