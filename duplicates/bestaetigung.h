// SPDX-License-Identifier: GPL-3.0-or-later
// The check a delete run makes just before it removes a file of a duplicate
// group: another file of the group (one that the run has not removed) still
// exists, is not the same file under another name, and has the same content,
// compared byte by byte now. So the last copy is never removed, whatever
// happened to the others since the search.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace dust::doppelt {

// A file as the search recorded it.
struct Aufzeichnung {
  std::string verzeichnis;  // absolute, ending with '/'
  std::string name;
  uint64_t groesse = 0;
  uint64_t geraet = 0;
  uint64_t inode = 0;
  int64_t mtimeSek = 0;
  uint32_t mtimeNsek = 0;
};

enum class Befund {
  Bestaetigt,     // `kopie` names the copy that still has the same content
  Veraendert,     // the file itself is gone or not the one recorded (size, time, inode)
  KeineKopie,     // no other file of the group exists any more as a separate file
  AndererInhalt,  // the others that still exist have another content now
  Abgebrochen
};

struct Pruefung {
  Befund befund = Befund::KeineKopie;
  std::size_t kopie = 0;  // index into `andere` when Bestaetigt
};

// `datei` is the file to be removed, `andere` the other files of its group
// that the run has not removed, in the order to try them. Every directory is
// opened without following a link, every file with O_NOFOLLOW.
Pruefung kopieBestaetigen(const Aufzeichnung& datei, const std::vector<Aufzeichnung>& andere,
                          const std::atomic<bool>* abbruch = nullptr);

}  // namespace dust::doppelt
