// SPDX-License-Identifier: GPL-3.0-or-later
// The program-wide state that several windows share, in one place.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "app/common/register.h"

class QWidget;

namespace dust {

class frmTabelle;

// List font record; the switches keep the number they were read or set as.
struct Listenschrift {
  QString name = QStringLiteral("Arial");
  int groesse = 10;
  int fett = 1;
  int kursiv = 0;
};

// The bounds of the search categories' own numbers (the dialog's field, the settings).
inline constexpr int kGrossVorgabe = 100, kGrossHoechstens = 1048576;  // MB
inline constexpr int kAltVorgabe = 365, kAltHoechstens = 36500;        // days

struct Programmzustand {
  int AskDelMode = 1;             // 0 no question, 1 once, 2 every file
  QStringList Indexliste;         // the user's own extensions, entry k at k-1
  QString Drive;                  // last search drive, "" for all drives
  int GrossMB = kGrossVorgabe;    // "Große Dateien": from this many MB
  int AltTage = kAltVorgabe;      // "Alte Dateien": not written for this many days
  Listenschrift Schrift;
  bool ToolbarSichtbar = true;    // check marks of "&Toolbar" / "&Statusbar"
  bool StatusbarSichtbar = true;
  bool Papierkorb = false;        // "In den &Papierkorb löschen": delete runs move files to the trash
  bool Paketschutz = true;        // "&Dateien installierter Pakete schützen": searches leave them out, deleting refuses them
  // Main window geometry in twips; HauptNormal is false while it is
  // minimised or maximised (then the geometry is not saved).
  int HauptLinks = 1000, HauptOben = 1000, HauptBreite = 9000, HauptHoehe = 5000;
  bool HauptNormal = true;
};

Programmzustand& zustand();

// The long runs (search, analysis, delete run) are jobs of the job runner
// (app/jobs), which holds at most one at a time. These ask it:
// Cancels the running job (the progress windows' cancel), if any.
void LaufAbbrechen();
// A job is running: nothing else of the kind may start then.
bool EinLaufAktiv();
// Runs `aktion` once no job runs any more (at once when none is active).
// The exit procedure uses it: it cannot tear windows down under a running run.
void nachLauf(std::function<void()> aktion);

// Result list windows and analysis windows (the latter hold QWidget for now).
Fensterregister<frmTabelle>& Listenfenster();
Fensterregister<QWidget>& Analysefenster();

}  // namespace dust
