// SPDX-License-Identifier: GPL-3.0-or-later
// The record of one found file, as list windows, list files and deletion use it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dust {

// In memory a record keeps the exact bytes of name and directory and a 64-bit
// size; the classic 285-byte layout is only an encoding of it.
struct Dateisatz {
  std::string Name;     // exact bytes of the file name
  std::string Pfad;     // exact bytes of the directory, ending with '/'
  uint64_t Groesse = 0;
  std::string Datum;    // "dd.mm.yy"
  std::string Uhrzeit;  // "HH:MM"

  std::string vollerPfad() const { return Pfad + Name; }
  bool operator==(const Dateisatz&) const = default;
};

inline constexpr std::size_t kDateisatzGroesse = 285;
using KlassischerSatz = std::array<char, kDateisatzGroesse>;

// True when the record can be written in the classic layout and read back as
// the very same record.
bool passtKlassisch(const Dateisatz& satz);

// Classic encoding; only meaningful when passtKlassisch() holds.
KlassischerSatz klassischKodieren(const Dateisatz& satz);

// Decodes 285 bytes (blank-trimmed Windows-1252 texts become UTF-8).
Dateisatz klassischDekodieren(const char* bytes);

}  // namespace dust
