// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of a delete run that need no window: removing one listed file
// safely, sorting its failures into the two messages, the order of the rows
// and the texts the run shows.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "app/lists/dateisatz.h"
#include "platform/paketdateien.h"
#include "platform/papierkorb.h"
#include "platform/sicherverzeichnis.h"

namespace dust {

enum class Loeschfehler {
  Keiner,
  Zugriff,   // "Fehler beim Zugriff auf Datei ..."
  Sonstiger  // "Sonstiger Fehler beim Zugriff auf Datei ... Fehler:<text>"
};

struct Loeschergebnis {
  Loeschfehler art = Loeschfehler::Keiner;
  int fehlernummer = 0;  // errno of the failure
  // Refused because the directory part runs through a symbolic link or holds
  // "." or "..": nothing was touched and the row stays in the list.
  bool bleibt = false;
  // Into the trash: no trash of the file's drive can take it (the file was
  // kept), or the entry was swapped while it was moved (it went back).
  bool keinKorb = false;
  bool ausgetauscht = false;
  std::string laufwerk;  // keinKorb: the drive (mount point) without a usable trash
  // Refused because the file belongs to this installed package (the text
  // lives in the index): the second kind of error, and the row stays.
  const std::string* paket = nullptr;
};

// Which message an errno of a failed removal gets.
Loeschfehler loeschfehlerArt(int fehlernummer);

// Removes the entry at exactly this absolute path (raw bytes). The directory
// part is resolved without following any symbolic link and may hold no "." or
// ".." component (ELOOP, EINVAL; `bleibt` set). The last component is never
// followed: a symbolic link is removed as a link. Only a regular file or a
// link is removed: a directory (EISDIR), FIFO, socket or device node
// (EOPNOTSUPP) stays, as does a path that is not absolute (ENOENT: it would
// resolve against the program's working directory). `verzeichnisse` keeps
// the last directory open for the next file of the same directory. With a
// trash the entry is moved there instead, from the same opened directory; a
// drive without a usable trash (keinKorb) and an entry swapped during the
// move (ausgetauscht) are errors of the second kind. A path with an empty
// component ("//") is refused like one with "." (EINVAL, `bleibt`). A file
// that `schutz` names is neither removed nor moved (`paket` set): decided by
// the device and inode of the directory opened for the removal, so also
// where its path is too long for one lookup; the package manager's own
// files are refused alike.
Loeschergebnis dateiLoeschen(const std::string& vollerPfad, Verzeichnisoeffner& verzeichnisse,
                             Papierkorb* korb = nullptr, const Paketdateien* schutz = nullptr);
Loeschergebnis dateiLoeschen(const std::string& vollerPfad);
// The same for a record: its directory and name, without building the path
// when the name holds no "/".
Loeschergebnis satzLoeschen(const Dateisatz& satz, Verzeichnisoeffner& verzeichnisse, Papierkorb* korb = nullptr,
                            const Paketdateien* schutz = nullptr);
// The package a record's file belongs to, or nullptr: the answer
// satzLoeschen() gives (its directory opened as the removal opens it).
const std::string* paketDesSatzes(const Dateisatz& satz, const Paketdateien& schutz);

// Removes the records of one block of a run on the caller's thread and a few
// helpers (files of different directories and the inode work of files of one
// directory proceed in parallel). The threads take short runs of consecutive
// records in ascending order, each with its own directory opener.
class Loeschtrupp {
 public:
  // `helfer` threads besides the caller; 0 does everything on the caller's.
  explicit Loeschtrupp(unsigned helfer);
  ~Loeschtrupp();
  Loeschtrupp(const Loeschtrupp&) = delete;
  Loeschtrupp& operator=(const Loeschtrupp&) = delete;

  // Helpers worth starting on this machine: none below 4 processors the
  // program may run on, one per two more, at most 3.
  static unsigned helferFuerDieseMaschine();

  // ergebnisse[i] = satzLoeschen(*saetze[i], ..., schutz); returns when all are done.
  void loeschen(const std::vector<const Dateisatz*>& saetze, std::vector<Loeschergebnis>& ergebnisse,
                const Paketdateien* schutz = nullptr);

 private:
  struct Impl;
  Impl* d;
};

// Positions a run processes, in processing order: the selected ones from the
// highest down (duplicates and positions outside the list dropped), or every
// position from the last when nothing is selected.
std::vector<std::size_t> loeschreihenfolge(std::vector<int> markiert, std::size_t anzahl);

// The final report: "1 Datei gelöscht!" or " <d> Dateien gelöscht!"; for a
// run into the trash "... in den Papierkorb verschoben!".
QString loeschzahlMeldung(int geloescht, bool papierkorb = false);

// Questions and error texts; `name` is the record's Name as shown. Into the
// trash, the questions ask to move the files there instead.
QString frageVorLauf(bool markiert, bool papierkorb = false);
QString frageJeDatei(const QString& name, bool papierkorb = false);
QString loeschfehlerText(const Loeschergebnis& e, const QString& name);
// The reason a package file is refused, as the error text of its message.
QString paketGrund(const std::string& paket);

}  // namespace dust
