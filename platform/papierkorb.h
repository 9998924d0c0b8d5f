// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's trash, laid out as freedesktop.org desktops share it: a file moved
// there keeps a .trashinfo record of where it came from, so that the file
// manager's trash can put it back.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace dust {

struct Papierkorbergebnis {
  int fehlernummer = 0;     // 0: moved
  bool keinKorb = false;    // no trash of the file's file system can take it
};

// The trashes of one run, found or created once per file system.
class Papierkorb {
 public:
  Papierkorb();
  ~Papierkorb();
  Papierkorb(const Papierkorb&) = delete;
  Papierkorb& operator=(const Papierkorb&) = delete;

  // Moves the entry `name` of the open directory `dirfd` into the trash of
  // its file system, as it is (a symbolic link as the link). `verzeichnis`
  // is the directory's absolute path (a trailing "/" allowed), `st` the
  // entry's lstat. The home trash ($XDG_DATA_HOME/Trash, else
  // ~/.local/share/Trash) takes the files of its own file system; a file of
  // another file system goes to $topdir/.Trash/$uid when the administrator
  // has prepared $topdir/.Trash, else to $topdir/.Trash-$uid.
  Papierkorbergebnis verschieben(int dirfd, std::string_view verzeichnis, const std::string& name,
                                 const struct stat& st);

  // The home trash directory this object uses.
  const std::string& heimkorb() const { return heimPfad_; }

 private:
  struct Korb {
    dev_t geraet = 0;
    int fehler = 0;        // why this file system has no usable trash
    int dateien = -1;      // the trash's files/ and info/
    int infos = -1;
    std::string wurzel;    // "" for the home trash (absolute Path=), else $topdir
  };
  Korb& korbFuer(dev_t geraet, std::string_view verzeichnis);

  std::string heimPfad_;
  std::vector<Korb> koerbe_;
};

// The Path= value of a .trashinfo file: every byte but the unreserved ones
// and "/" percent-encoded.
std::string trashinfoPfad(std::string_view pfad);

}  // namespace dust
