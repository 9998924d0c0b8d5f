// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of a duplicate list in "Bearbeiten": marking all but one file
// of every group, and replacing the marked duplicates by shared copies or
// hard links.
#pragma once

#include <QString>
#include <functional>

#include "app/lists/gruppen.h"

class QMenu;

namespace dust {

class frmTabelle;

// Adds the duplicate entries to the "Bearbeiten" menu `menu` as one block:
// a separator, the submenu "Doppelte &markieren" and "Doppelte &ersetzen …".
// They act on the list `aktiveListe` gives (nothing when it gives none) and
// are enabled only while it is a duplicate list that no run holds.
void DoppeltEintraegeAnlegen(QMenu* menu, std::function<frmTabelle*()> aktiveListe);

// Selects all but one file of every group of the list (see DoppelteMarkieren);
// for UnterVerzeichnis the user chooses the directory first. Says so when
// nothing could be marked, or when groups had no file below the directory.
void DoppelteMarkierenBefehl(frmTabelle& fenster, Behaltwahl behalten);

// Replaces each selected row's file by the kept file of its group (the first
// file of the group with no selected row, on the same file system when
// there is one): shared extents where the file system offers them (asked
// first), else, once more asked with what a hard link means, a hard link.
// Runs as a job with the progress window; the rows of files replaced by a
// link become further names of the kept file. Ends with a note of what was
// done and why files were left.
void DoppelteErsetzenBefehl(frmTabelle& fenster);

// --- for tests ---------------------------------------------------------
// Answers the directory choice of UnterVerzeichnis ("" = cancelled) instead of a dialog.
using VerzeichnisWaehler = std::function<QString(const QString& titel)>;
void setzeVerzeichnisWaehler(VerzeichnisWaehler waehler);

}  // namespace dust
