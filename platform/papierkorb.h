// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's trash, laid out as freedesktop.org desktops share it: a file moved
// there keeps a .trashinfo record of where it came from, so that the file
// manager's trash can put it back.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace dust {

struct Papierkorbergebnis {
  int fehlernummer = 0;     // 0: moved
  bool keinKorb = false;    // no trash of the file's mount can take it; the file stays
  // What was moved was not the entry that was checked (swapped meanwhile):
  // it went back where it was (`fehlernummer` EAGAIN), or, when even that
  // failed (`fehlernummer` why), it stays in the trash with its record.
  bool ausgetauscht = false;
  std::string laufwerk;     // keinKorb: the mount point whose trash is unusable
  // The very entry that was checked, but changed (size or modification time)
  // or, a directory, no longer empty: it went back (`fehlernummer` EAGAIN).
  bool veraendert = false;
  bool nichtLeer = false;
};

// An entry that a Papierkorb object moved into one of its trashes: what it
// takes to put exactly that entry back, never another one of the same name.
struct Korbeintrag {
  std::size_t korb = 0;     // which of the object's trashes
  std::string datei;        // its name in files/
  std::string info;         // the name of its record in info/
  std::string infotext;     // what that record holds
  std::string verzeichnis;  // where it came from (absolute)
  std::string name;
  dev_t geraet = 0;
  ino_t inode = 0;
};

enum class Rueckgabe {
  Zurueck,      // back at its own path, its record gone from the trash
  PfadBelegt,   // its path is taken by another entry now: left in the trash
  NichtImKorb,  // no longer in the trash as this object put it there
  OrtFehlt,     // its directory is gone (or reached through a link now)
  Fehler        // another error (errno in `fehlernummer`)
};

// The trashes of one run, found or created once per file system.
class Papierkorb {
 public:
  Papierkorb();
  ~Papierkorb();
  Papierkorb(const Papierkorb&) = delete;
  Papierkorb& operator=(const Papierkorb&) = delete;

  // Moves the entry `name` of the open directory `dirfd` into the trash of
  // the mount it lives on, as it is (a symbolic link as the link).
  // `verzeichnis` is the directory's absolute path (a trailing "/" allowed,
  // no empty, "." or ".." component: EINVAL), `st` the entry's lstat; an
  // entry that is no longer that one after the move goes back. The home
  // trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) takes the files
  // of its own mount (and file system); any other file goes to
  // $topdir/.Trash/$uid when the administrator has prepared $topdir/.Trash,
  // else to $topdir/.Trash-$uid, $topdir being the top directory of the
  // file's mount (a bind mount has its own). A second file of a name is
  // stored as "Name.2.ext", a name too long for its record shortened.
  // Into the trash the entry is compared with `st` once more: the same
  // device, inode and type, and for all but directories the same size and
  // modification time; a directory must still be empty. `eintrag`, when
  // given, gets what putting it back takes.
  Papierkorbergebnis verschieben(int dirfd, std::string_view verzeichnis, const std::string& name,
                                 const struct stat& st, Korbeintrag* eintrag = nullptr);

  // Puts an entry this object moved back to its own path (a rename within
  // the file system: mode and time stamps stay as the trash kept them),
  // never over an entry that took the path since, and only while the trash
  // holds that very entry with the record written for it.
  Rueckgabe zuruecklegen(const Korbeintrag& eintrag, int* fehlernummer = nullptr);

  // The home trash directory this object uses.
  const std::string& heimkorb() const { return heimPfad_; }

 private:
  struct Korb {
    dev_t geraet = 0;
    uint64_t mount = 0;    // mount id (0 where the kernel does not tell)
    int fehler = 0;        // why this file system has no usable trash
    int dateien = -1;      // the trash's files/ and info/
    int infos = -1;
    std::string wurzel;    // "" for the home trash (absolute Path=), else $topdir
    std::string einhaengepunkt;  // the top directory of the mount, for messages
  };
  Korb& korbFuer(dev_t geraet, uint64_t mount, std::string_view verzeichnis);

  std::string heimPfad_;
  std::vector<Korb> koerbe_;
};

// The Path= value of a .trashinfo file: every byte but the unreserved ones
// and "/" percent-encoded.
std::string trashinfoPfad(std::string_view pfad);

// The name an entry gets in the trash for its `nummer`th try (from 1): the
// name itself, then "stem.N.ext" (the extension stays last); shortened at a
// character boundary where the name and ".trashinfo" would not fit in a
// file name.
std::string korbname(std::string_view name, int nummer);

// Test seam: called with the entry's directory and name just before a file
// checked by verschieben() is renamed into the trash, the point where
// another process may swap the entry.
void setzeKorbhaken(std::function<void(int dirfd, const char* name)> haken);

}  // namespace dust
