// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of a delete run that need no window: removing one listed file
// safely, sorting its failures into the two messages, the order of the rows
// and the texts the run shows.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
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

// Why an entry that could have been removed was kept without an error: the
// row stays (and stays marked), no message per file; the run's end counts them.
enum class Behalten : uint8_t {
  Nein,           // removed, or an error of its own
  Veraendert,     // size, time or (where recorded) device and inode differ from the record
  NichtLeer,      // a listed empty directory got an entry
  ZielVorhanden,  // a listed dangling link points at something again
  KeineKopie,     // duplicate: no other file of its group exists any more as a separate file
  AndererInhalt,  // duplicate: the other files of its group have another content now
  // Veraendert as the run's end counts it for a listed directory or link.
  VerzeichnisVeraendert,
  VerknuepfungVeraendert,
};
inline constexpr std::size_t kBehaltenArten = 8;
// The reason under which the run's end counts a kept entry of this kind.
Behalten behaltenGezaehlt(Behalten warum, Satzart art);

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
  // Kept without an error (the row stays, `bleibt` set): why.
  Behalten behalten = Behalten::Nein;
};

// Which message an errno of a failed removal gets.
Loeschfehler loeschfehlerArt(int fehlernummer);

// Whether the entry `st` (its lstat) is still what `satz` listed, by its
// kind: a file or link by size and modification time (the exact nanoseconds
// and device and inode where the record has its Kennung, else the record's
// "dd.mm.yy" and "HH:MM" of the local time, the separator aside), a
// directory by device and inode only (removing an empty subdirectory
// changes its parent's time). The type must fit the kind.
bool wieGelistet(const Dateisatz& satz, const struct stat& st);

// The other copies of the duplicate groups of one list: before a file of a
// group goes, another file of its group that this run has not removed must
// still exist as a separate file (not the same device and inode, not the same
// path listed twice) and have the same content, compared byte by byte then.
class Kopienpruefung {
 public:
  // `liste`: every record of the list window, not only those of the run.
  explicit Kopienpruefung(const std::vector<Dateisatz>& liste);
  bool leer() const { return gruppen_.empty(); }
  // For a record of a group (Gruppe != 0) whose entry `st` passed
  // wieGelistet(): Nein when a copy was confirmed, else why it stays.
  Behalten pruefen(const Dateisatz& satz, const struct stat& st) const;
  // The file of `satz` went: it is no copy for the others any more.
  void entfernt(const Dateisatz& satz);

 private:
  struct Mitglied {
    std::string verzeichnis, name;
    uint64_t groesse = 0;
    bool weg = false;
  };
  std::map<uint32_t, std::vector<Mitglied>> gruppen_;
};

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
// when the name holds no "/". Checked against the record just before the
// removal, on the opened directory (wieGelistet(); `behalten` says why it
// stays), and by its kind: a `Verzeichnis` is removed with rmdir (the kernel
// refuses one that got an entry: NichtLeer), a `Verknuepfung` only while it
// still points nowhere (ZielVorhanden), a file of a duplicate group only
// after `kopien` confirmed a copy. Into the trash the entry is checked once
// more where it landed and goes back when it is not the listed one (or a
// directory is no longer empty). `eintrag`, when given, gets the trash entry
// the run made (for putting it back).
Loeschergebnis satzLoeschen(const Dateisatz& satz, Verzeichnisoeffner& verzeichnisse, Papierkorb* korb = nullptr,
                            const Paketdateien* schutz = nullptr, Kopienpruefung* kopien = nullptr,
                            Korbeintrag* eintrag = nullptr);
// What satzLoeschen() would keep the record's entry for before anything
// else, as it is now: Veraendert (no longer as listed) or, for a link,
// ZielVorhanden; else Nein, also when the entry cannot be looked at (the
// removal then reports why). For the per-file question: nothing to ask about
// an entry that stays anyway.
Behalten satzVorpruefen(const Dateisatz& satz, Verzeichnisoeffner& verzeichnisse);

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

// How many entries of a run were kept, by reason (index: Behalten).
using Behaltenzahlen = std::array<int, kBehaltenArten>;
// The lines the final report gets for them, one per reason that occurred
// (empty when none was kept), each beginning with a line break.
QString behaltenMeldung(const Behaltenzahlen& zahlen, bool papierkorb = false);

// Questions and error texts; `name` is the record's Name as shown. Into the
// trash, the questions ask to move the files there instead.
QString frageVorLauf(bool markiert, bool papierkorb = false);
QString frageJeDatei(const QString& name, bool papierkorb = false);
QString loeschfehlerText(const Loeschergebnis& e, const QString& name);
// The reason a package file is refused, as the error text of its message.
QString paketGrund(const std::string& paket);

}  // namespace dust
