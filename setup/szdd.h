// SPDX-License-Identifier: GPL-3.0-or-later
// Expansion of files compressed in the Microsoft "SZDD" format (COMPRESS.EXE,
// Debian's mscompress): LZSS over a 4096-byte window. Plain C++ on bytes, so
// tests and the fuzz target call it directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dust {

inline constexpr std::size_t kSzddKopfGroesse = 14;

struct SzddKopf {
  char fehlendesZeichen = 0;  // last character of the name, cut to "_" (0 when not stored)
  std::uint32_t laenge = 0;   // length of the expanded file
};

// The header of an SZDD file: the signature, compression mode "A", the
// missing character and the 32-bit length. Empty for anything else.
std::optional<SzddKopf> szddKopfLesen(std::string_view daten);

// Expands a whole SZDD file into `ziel`. Fails (false) when the header is no
// SZDD header of mode "A" or the data end before the header's length is
// reached; `ziel` then holds the bytes expanded so far. Never reads outside
// `daten` and never produces more bytes than the header's length: bytes after
// that are ignored.
bool szddExpandieren(std::string_view daten, std::string& ziel);

}  // namespace dust
