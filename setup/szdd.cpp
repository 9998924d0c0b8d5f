// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/szdd.h"

#include <algorithm>
#include <array>

namespace dust {

namespace {

constexpr std::array<unsigned char, 8> kSignatur = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr std::size_t kFenster = 4096;
constexpr std::size_t kFensterMaske = kFenster - 1;
constexpr std::size_t kStartposition = kFenster - 16;

unsigned char byteAn(std::string_view d, std::size_t i) { return static_cast<unsigned char>(d[i]); }

}  // namespace

std::optional<SzddKopf> szddKopfLesen(std::string_view daten) {
  if (daten.size() < kSzddKopfGroesse) return std::nullopt;
  for (std::size_t i = 0; i < kSignatur.size(); ++i)
    if (byteAn(daten, i) != kSignatur[i]) return std::nullopt;
  if (daten[8] != 'A') return std::nullopt;
  SzddKopf kopf;
  kopf.fehlendesZeichen = daten[9];
  kopf.laenge = static_cast<std::uint32_t>(byteAn(daten, 10)) | static_cast<std::uint32_t>(byteAn(daten, 11)) << 8 |
                static_cast<std::uint32_t>(byteAn(daten, 12)) << 16 |
                static_cast<std::uint32_t>(byteAn(daten, 13)) << 24;
  return kopf;
}

bool szddExpandieren(std::string_view daten, std::string& ziel) {
  ziel.clear();
  const std::optional<SzddKopf> kopf = szddKopfLesen(daten);
  if (!kopf) return false;
  const std::size_t laenge = kopf->laenge;
  // A token of 2 bytes yields at most 18 bytes, so a length field larger
  // than the data can hold reserves no more than the data can fill.
  ziel.reserve(std::min(laenge, (daten.size() - kSzddKopfGroesse) * 9));

  // The window starts filled with blanks: references to places not yet
  // written read blanks, and the mask keeps every position inside it.
  std::array<unsigned char, kFenster> fenster;
  fenster.fill(' ');
  std::size_t schreibposition = kStartposition;
  std::size_t pos = kSzddKopfGroesse;

  while (ziel.size() < laenge) {
    if (pos >= daten.size()) return false;
    const unsigned flags = byteAn(daten, pos++);
    for (int bit = 0; bit < 8 && ziel.size() < laenge; ++bit) {
      if (flags & (1u << bit)) {
        if (pos >= daten.size()) return false;
        const unsigned char c = byteAn(daten, pos++);
        ziel.push_back(static_cast<char>(c));
        fenster[schreibposition] = c;
        schreibposition = (schreibposition + 1) & kFensterMaske;
      } else {
        if (pos + 1 >= daten.size()) return false;
        const unsigned b0 = byteAn(daten, pos);
        const unsigned b1 = byteAn(daten, pos + 1);
        pos += 2;
        std::size_t quelle = b0 | (b1 & 0xF0u) << 4;
        std::size_t anzahl = (b1 & 0x0Fu) + 3;
        anzahl = std::min(anzahl, laenge - ziel.size());
        // Byte by byte: a reference may overlap the bytes it writes.
        for (std::size_t i = 0; i < anzahl; ++i) {
          const unsigned char c = fenster[quelle];
          ziel.push_back(static_cast<char>(c));
          fenster[schreibposition] = c;
          schreibposition = (schreibposition + 1) & kFensterMaske;
          quelle = (quelle + 1) & kFensterMaske;
        }
      }
    }
  }
  return true;
}

}  // namespace dust
