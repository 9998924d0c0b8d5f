// SPDX-License-Identifier: GPL-3.0-or-later
// List files: save a result list and load it again.
#pragma once

#include <QString>
#include <vector>

#include "collector/dateisatz.h"

namespace dust {
class frmTabelle;
// True when the file starts with a signature "&Öffnen" accepts.
bool ListendateiSignaturOk(const QString& pfad);
// Writes the window's list to the file; a stop message on failure.
bool ListeSpeichern(frmTabelle& fenster, const QString& pfad);
// Writes a list file: replaced whole or, when that fails, left as it was.
// False with the system's text for the error (or the format's) in `fehler`.
bool ListendateiSchreiben(const std::vector<Dateisatz>& liste, const QString& pfad, QString* fehler = nullptr);
// Fills the window from the file and sets its caption "Liste:" + path.
bool ListeLaden(frmTabelle& fenster, const QString& pfad);
}  // namespace dust
