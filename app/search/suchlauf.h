// SPDX-License-Identifier: GPL-3.0-or-later
// The search run of a new result list window of kind 3.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "platform/dustlib.h"

namespace dust {
class frmStatusSuchen;
class frmTabelle;
class Laufsteuerung;
struct Suchanfrage;
// Starts filling the window's list with what `anfrage` asks for and sets
// its caption; the progress window shows meanwhile. The collector walks as a
// job on its own thread, so the program stays responsive and the cancel
// button works all through the walk; the records reach the list when the walk
// has ended, and the window then signals geladen(). Does nothing while
// another run is active. When the list filled up, says so once the window is
// shown (ListeVollText). With the setting Paketschutz the files of installed
// packages are left out, and a run that left any out says how many in the
// same note (AusgelassenText).
void Suchlauf(frmTabelle& fenster, const Suchanfrage& anfrage);

// The note after a search that stopped because its list was full.
QString ListeVollText();
// The note after a search that left out `anzahl` files (or directories) of
// installed packages.
QString AusgelassenText(int anzahl, bool verzeichnisse = false);
// The refusal of a category that the collector library found is too old for.
QString BibliothekZuAltText();

// --- shared by the runs that fill a list window ---
// Where a search of `drive` walks from ("" = every local drive).
std::vector<std::string> Startverzeichnisse(const QString& drive);
// Starts `steuerung` (owned by `fenster`) and shows `status`; deletes the
// steuerung when no run may start. Ends the hourglass either way.
void ListenlaufStarten(frmTabelle& fenster, Laufsteuerung* steuerung, frmStatusSuchen* status);
// The run has handed its records to `fenster`: the list is free again, the
// window signals geladen(), and `hinweise` follow as one note once it is shown.
void ListenlaufBeendet(frmTabelle& fenster, const QStringList& hinweise);

// --- for tests ---------------------------------------------------------
// Binds the collector through `lader` instead of the library beside the
// program ({} = the normal way).
using DustfileLader = std::function<const DustfileFunktionen*(std::string& fehler)>;
void setzeDustfileLader(DustfileLader lader);
}  // namespace dust
