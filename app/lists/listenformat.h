// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of a list file: the classic layout ("DBL", signed 16-bit count,
// 285-byte records), the extended one ("DBX") for records the classic layout
// cannot hold, and the one with identities ("DBK": kind, device, inode, change
// time and duplicate group of each record). Readers of the first two refuse a
// "DBK" file, so a duplicate list never loads without its groups. Plain C++ on
// bytes, so tests and the fuzz target call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/lists/dateisatz.h"

namespace dust {

enum class Listenformat { Keins, Klassisch, Erweitert, Kennung };

inline constexpr std::size_t kListenkopfGroesse = 5;   // signature + 16-bit count
inline constexpr std::size_t kErweiterterKopf = 7;     // signature + 32-bit count
inline constexpr std::size_t kKennungKopf = 8;         // signature + version + 32-bit count
inline constexpr uint8_t kKennungVersion = 1;
inline constexpr std::size_t kKlassischMaxAnzahl = 32767;

// The format a file starting with these bytes has (only the first 3 count).
Listenformat listenformatErkennen(std::string_view anfang);

// The format listeKodieren() chooses: "DBK" when a record is no plain file or
// belongs to a duplicate group; else classic when every record fits and the
// count fits its signed 16-bit field (identities are then not kept: the
// classic layout is what other programs read); else "DBK" when a record knows
// its identity, "DBX" when none does.
Listenformat listenformatFuer(const std::vector<Dateisatz>& saetze);

// The complete file content. Fails (false, `fehler` set) only when a record
// cannot be stored at all (a name or directory longer than 65535 bytes, or
// more than 2^32 - 1 records): nothing is shortened.
bool listeKodieren(const std::vector<Dateisatz>& saetze, std::string& ausgabe, std::string* fehler = nullptr);

struct Listeninhalt {
  Listenformat format = Listenformat::Keins;
  std::vector<Dateisatz> saetze;
  // False when the file ended early, held fewer records than its count, or a
  // record was damaged; `saetze` then holds the complete records before it.
  bool vollstaendig = false;
};

// Reads a list file's content; a "DBK" file of another version reads as no
// list file at all (format Keins). Never reads past `daten`, never allocates
// more than the records the bytes can hold, and stops at the first damaged
// record (one whose name or directory holds a NUL byte, which would make it
// name another path than the one stored).
Listeninhalt listeDekodieren(std::string_view daten);

}  // namespace dust
