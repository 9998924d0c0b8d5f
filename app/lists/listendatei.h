// SPDX-License-Identifier: GPL-3.0-or-later
// List files: save a result list and load it again.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "app/lists/dateisatz.h"

namespace dust {
class frmTabelle;
// True when the file starts with a signature "&Öffnen" accepts.
bool ListendateiSignaturOk(const QString& pfad);
// Writes the window's list to the file; a stop message on failure.
bool ListeSpeichern(frmTabelle& fenster, const QString& pfad);
// Writes a list file: replaced whole or, when that fails, left as it was.
// False with the system's text for the error (or the format's) in `fehler`.
bool ListendateiSchreiben(const std::vector<Dateisatz>& liste, const QString& pfad, QString* fehler = nullptr);
// The reason a save of `pfad` failed with `fehler` (an errno or
// kKeineGewoehnlicheDatei), in German; `sicherung` names the copy of the
// old content when that could not be put back.
QString Speicherfehlertext(int fehler, const QString& pfad, const std::string& sicherung = {});
// Saves that a kill interrupted while they rewrote a file in place: the old
// content is put back and the user told, one message per file.
void UnterbrocheneSpeicherungenMelden();
// Fills the window from the file and sets its caption "Liste:" + path.
bool ListeLaden(frmTabelle& fenster, const QString& pfad);
}  // namespace dust
