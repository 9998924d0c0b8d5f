// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/dateisatz.h"

#include <cstring>

#include "platform/cp1252.h"

namespace dust {
namespace {

constexpr std::size_t kName = 0, kNameLaenge = 12;
constexpr std::size_t kPfad = 12, kPfadLaenge = 256;
constexpr std::size_t kGroesse = 268;
constexpr std::size_t kDatum = 272, kDatumLaenge = 8;
constexpr std::size_t kUhrzeit = 280, kUhrzeitLaenge = 5;

// The field's Windows-1252 bytes when the text survives the round trip
// through a blank-padded field of `breite` bytes.
std::optional<std::string> feldBytes(const std::string& text, std::size_t breite) {
  if (!text.empty() && text.back() == ' ') return std::nullopt;  // a reader trims it away
  auto bytes = utf8NachCp1252(text);
  if (!bytes || bytes->size() > breite) return std::nullopt;
  // NUL would end the text for every later user of the path.
  if (bytes->find('\0') != std::string::npos) return std::nullopt;
  return bytes;
}

void feldSchreiben(KlassischerSatz& satz, std::size_t pos, std::size_t breite, const std::string& text) {
  const std::string bytes = utf8NachCp1252(text).value_or(std::string());
  const std::size_t n = bytes.size() < breite ? bytes.size() : breite;
  std::memcpy(satz.data() + pos, bytes.data(), n);
  std::memset(satz.data() + pos + n, ' ', breite - n);
}

std::string feldLesen(const char* bytes, std::size_t pos, std::size_t breite) {
  std::size_t n = breite;
  while (n > 0 && bytes[pos + n - 1] == ' ') --n;
  return cp1252NachUtf8(std::string_view(bytes + pos, n));
}

}  // namespace

bool passtKlassisch(const Dateisatz& satz) {
  // A link, a directory or a duplicate group would load as a plain file.
  if (satz.Art != Satzart::Datei || satz.Gruppe != 0) return false;
  if (satz.Groesse >= (uint64_t{1} << 31)) return false;
  if (!feldBytes(satz.Name, kNameLaenge)) return false;
  // The directory keeps a blank in its last byte: at most 255 bytes.
  if (!feldBytes(satz.Pfad, kPfadLaenge - 1)) return false;
  if (satz.Pfad.size() >= 2 && satz.Pfad.back() == '/' && satz.Pfad[satz.Pfad.size() - 2] == ' ') return false;
  return feldBytes(satz.Datum, kDatumLaenge) && feldBytes(satz.Uhrzeit, kUhrzeitLaenge);
}

KlassischerSatz klassischKodieren(const Dateisatz& satz) {
  KlassischerSatz s{};
  feldSchreiben(s, kName, kNameLaenge, satz.Name);
  feldSchreiben(s, kPfad, kPfadLaenge, satz.Pfad);
  const auto groesse = static_cast<uint32_t>(satz.Groesse);
  for (int i = 0; i < 4; ++i) s[kGroesse + i] = static_cast<char>((groesse >> (8 * i)) & 0xFF);
  feldSchreiben(s, kDatum, kDatumLaenge, satz.Datum);
  feldSchreiben(s, kUhrzeit, kUhrzeitLaenge, satz.Uhrzeit);
  return s;
}

Dateisatz klassischDekodieren(const char* bytes) {
  Dateisatz d;
  d.Name = feldLesen(bytes, kName, kNameLaenge);
  d.Pfad = feldLesen(bytes, kPfad, kPfadLaenge);
  // Sizes are never negative: a value stored with the top bit set is a file
  // of 2 GB or more, read back as the unsigned value it was.
  uint32_t groesse = 0;
  for (int i = 0; i < 4; ++i) groesse |= uint32_t{static_cast<unsigned char>(bytes[kGroesse + i])} << (8 * i);
  d.Groesse = groesse;
  d.Datum = feldLesen(bytes, kDatum, kDatumLaenge);
  d.Uhrzeit = feldLesen(bytes, kUhrzeit, kUhrzeitLaenge);
  return d;
}

}  // namespace dust
