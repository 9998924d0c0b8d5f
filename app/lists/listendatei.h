// List files: save a result list and load it again.
#pragma once

#include <QString>

namespace dust {
class frmTabelle;
// True when the file starts with a signature "&Öffnen" accepts.
bool ListendateiSignaturOk(const QString& pfad);
// Writes the window's list to the file; a stop message on failure.
bool ListeSpeichern(frmTabelle& fenster, const QString& pfad);
// Fills the window from the file and sets its caption "Liste:" + path.
bool ListeLaden(frmTabelle& fenster, const QString& pfad);
}  // namespace dust
