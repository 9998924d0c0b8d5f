// SPDX-License-Identifier: GPL-3.0-or-later
// Finds files of equal content among candidate regular files: grouped by
// size, names of one inode merged into one member (a hard link frees nothing
// when deleted), then a block at the start and one at the end compared, then
// the whole content hashed (XXH3-128). Reads run on a pool of reader
// threads, each holding one block buffer, in an order that keeps a cold disk
// reading forward. Plain C++, no Qt.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dust::doppelt {

// The size of a read, and of the start and end blocks compared before the
// whole content is hashed. A file of at most two blocks is read whole once.
inline constexpr std::size_t kBlock = 128 * 1024;

struct Verzeichnis {
  std::string pfad;  // absolute, ending with '/', bytes as the file system gives them
  int fd = -1;       // an open descriptor of it (borrowed, kept open by the caller), or -1: opened from `pfad`
};

// A walk that knows the modification time to the second only gives this as
// its nanoseconds: the comparison then checks the seconds against the walk
// and, from its first read on, the nanoseconds it saw itself.
inline constexpr uint32_t kNsekUnbekannt = UINT32_MAX;

struct Datei {
  uint32_t verzeichnis = 0;  // index into Kandidaten::verzeichnisse
  std::string name;          // bytes
  uint64_t groesse = 0;
  uint64_t geraet = 0;
  uint64_t inode = 0;
  int64_t mtimeSek = 0;
  uint32_t mtimeNsek = 0;  // or kNsekUnbekannt
};

struct Kandidaten {
  std::vector<Verzeichnis> verzeichnisse;
  std::vector<Datei> dateien;

  uint32_t verzeichnisHinzufuegen(std::string pfad, int fd = -1);
  // The status of `name` below the directory `verzeichnis` (never through a
  // link); false, with nothing added, when it is no regular file.
  bool dateiHinzufuegen(uint32_t verzeichnis, const std::string& name);
  std::string pfad(uint32_t datei) const {
    return verzeichnisse[dateien[datei].verzeichnis].pfad + dateien[datei].name;
  }
};

// One file of a group: one device and inode, with every name it was given
// under (hard links, or one directory reached twice). `namen` index into
// Kandidaten::dateien, in input order, without repeats of one path.
struct Mitglied {
  uint64_t geraet = 0;
  uint64_t inode = 0;
  int64_t mtimeSek = 0;
  uint32_t mtimeNsek = 0;
  std::vector<uint32_t> namen;
};

struct Gruppe {
  uint64_t groesse = 0;
  std::vector<Mitglied> mitglieder;  // at least two, ordered by their first name's input index
  // What deleting all but one member frees.
  uint64_t frei() const { return mitglieder.empty() ? 0 : groesse * (mitglieder.size() - 1); }
};

enum class Phase : int { Gruppieren, Ordnen, AnfangUndEnde, Inhalt, Fertig };

// Read from any thread while the comparison runs.
struct Fortschritt {
  std::atomic<int> phase{static_cast<int>(Phase::Gruppieren)};
  std::atomic<uint64_t> erledigt{0};  // files (members) of the running phase done
  std::atomic<uint64_t> gesamt{0};    // files (members) of the running phase
  std::atomic<uint64_t> bytes{0};     // bytes read so far, all phases
};

enum class Reihenfolge {
  Inode,     // by device and inode number
  Physisch,  // by the physical offset of the first extent (FIEMAP), else by inode
  Eingabe    // in input order
};

struct Optionen {
  int leser = 0;  // reader threads; 0 = leserZahl()
  Reihenfolge reihenfolge = Reihenfolge::Inode;
  const std::atomic<bool>* abbruch = nullptr;  // checked before each file and between blocks
  Fortschritt* fortschritt = nullptr;
  // Up to this many files larger than two blocks keep the hash state after
  // their start block from the first pass to the whole read (576 bytes each),
  // which then reads neither the start nor the end block again; with more,
  // each is read again from its start.
  std::size_t gemerktHoechstens = 16384;
};

struct Bilanz {
  bool abgebrochen = false;
  uint64_t gruppen = 0;
  uint64_t mitglieder = 0;  // files in the groups emitted
  uint64_t frei = 0;        // sum of Gruppe::frei over them
  uint64_t veraendert = 0;  // members dropped: changed since the walk or while read
  uint64_t unlesbar = 0;    // members dropped: no name could be opened or read
};

// Called with each group as soon as it is confirmed, from a reader thread,
// never twice at once. A cancelled run keeps every group emitted before.
using GruppeFertig = std::function<void(Gruppe&& gruppe)>;

Bilanz vergleichen(const Kandidaten& kandidaten, const Optionen& optionen, const GruppeFertig& fertig);

// Readers by default: the cores this process may use, at least 24 (a cold
// disk serves more reads at once than a few cores ask for: on two cores 24
// readers finish a cold run about 12 % sooner than 8, and warm they cost
// nothing measurable), at most 32; DUSTDUP_THREADS=n fixes it.
int leserZahl();

// Test seam: called in the reading thread after each block of a file but the
// last, with the path the file was opened through and the offset reached.
void setzeBlockhaken(std::function<void(const std::string& pfad, uint64_t offset)> haken);

}  // namespace dust::doppelt
