// SPDX-License-Identifier: GPL-3.0-or-later
// The record of one found file, as list windows, list files and deletion use it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dust {

// What a record names; the delete run treats each kind its own way.
enum class Satzart : uint8_t { Datei = 0, Verknuepfung = 1, Verzeichnis = 2 };
// What the records of a whole list name, for the texts that count them.
enum class Listenart { Dateien, Verzeichnisse, Verknuepfungen, Gemischt };

// Who the file was when it was listed: device, inode and the exact change
// time. A later delete compares it with what the path holds then.
struct Dateikennung {
  uint64_t Geraet = 0;
  uint64_t Inode = 0;
  int64_t AenderungNs = 0;  // st_mtim in nanoseconds since the epoch
  bool operator==(const Dateikennung&) const = default;
};

// In memory a record keeps the exact bytes of name and directory and a 64-bit
// size; the classic 285-byte layout is only an encoding of it.
struct Dateisatz {
  std::string Name;     // exact bytes of the file name
  std::string Pfad;     // exact bytes of the directory, ending with '/'
  uint64_t Groesse = 0;
  std::string Datum;    // "dd.mm.yy"
  std::string Uhrzeit;  // "HH:MM"
  Satzart Art = Satzart::Datei;
  std::optional<Dateikennung> Kennung;  // empty for records of the classic layout
  uint32_t Gruppe = 0;                  // duplicate group, counted from 1; 0 outside such a list

  std::string vollerPfad() const { return Pfad + Name; }
  bool operator==(const Dateisatz&) const = default;
};

inline constexpr std::size_t kDateisatzGroesse = 285;
using KlassischerSatz = std::array<char, kDateisatzGroesse>;

// True when the record can be written in the classic layout and read back as
// the very same record, apart from its Kennung, which that layout cannot hold.
bool passtKlassisch(const Dateisatz& satz);

// Classic encoding; only meaningful when passtKlassisch() holds.
KlassischerSatz klassischKodieren(const Dateisatz& satz);

// Decodes 285 bytes (blank-trimmed Windows-1252 texts become UTF-8).
Dateisatz klassischDekodieren(const char* bytes);

}  // namespace dust
