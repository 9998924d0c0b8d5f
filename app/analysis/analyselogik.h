// SPDX-License-Identifier: GPL-3.0-or-later
// The logic of the directory analysis, apart from its windows: the filter,
// the two sorts, the display names and the clipboard text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dust {

// One directory with its total size, as the collector reports it.
struct Verzeichnisgroesse {
  std::string pfad;  // exact bytes of the file system
  int tiefe = 1;     // below the analysed directory
  uint64_t groesse = 0;
  bool operator==(const Verzeichnisgroesse&) const = default;
};

// Sort orders by their position in the request dialog.
enum Sortierung : int { kKeineSortierung = 0, kNachName = 1, kNachGroesse = 2 };

// The number of "/" in the analysed path (0 for the root "/") plus 1.
int Beschriftungstiefe(const std::string& analysiert);

// The part of the path after its `beschriftungstiefe`-th "/"; the path itself
// when it has fewer.
std::string Anzeigename(const std::string& pfad, int beschriftungstiefe);

// The minimum size in bytes from the text of the size field (KB): its leading
// digits times 1024, 0 when there are none.
uint64_t Mindestgroesse(const std::string& feldtext);

// What a confirmed request dialog asks for: the directory as file-system
// bytes, the sort order's index and the smallest size a row must have.
struct Analyseanfrage {
  std::string pfad;
  int sortierung = 0;
  uint64_t minimum = 0;
};

// The entries of depth 1 below the analysed path of at least `minimum` bytes,
// in their order (taken from `roh`: the collector's result is moved in).
std::vector<Verzeichnisgroesse> Filtern(std::vector<Verzeichnisgroesse> roh, const std::string& analysiert,
                                        uint64_t minimum);

// Sorts in place: by path ascending by byte value (kNachName) or by size,
// largest first (kNachGroesse); any other position keeps the order. The
// result is that of a selection sort that swaps, for each position from the
// first, the earliest smallest path (largest size) of the rest into it.
void Sortieren(std::vector<Verzeichnisgroesse>& eintraege, int sortierung);

// Size in KB rounded to a whole number (half up).
uint64_t KilobyteGanz(uint64_t bytes);
// The status pane's figure of an analysis: " 5 Verzeichnisse mit Summe: 1232 KB",
// in the form the lists give theirs.
std::string Verzeichnissumme(const std::vector<Verzeichnisgroesse>& ergebnis);

// The longest clipboard text, in bytes.
inline constexpr std::size_t kZwischenablageGrenze = 64 * 1024;

// The clipboard text of a result: a header line and one line per entry (full
// path padded with blanks to 256 characters, TAB, seven blanks and the size
// in KB), lines separated by CR LF, none after the last. nullopt when the
// text would pass kZwischenablageGrenze.
std::optional<std::string> Zwischenablagetext(const std::vector<Verzeichnisgroesse>& ergebnis,
                                              const std::string& analysiert);

}  // namespace dust
