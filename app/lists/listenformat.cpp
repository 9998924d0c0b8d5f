// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/listenformat.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace dust {

namespace {

// Turns result records into the bytes of a list file and back, in two layouts told apart by a
// three-byte signature. Encoding first picks the layout: classic if the records and their count
// fit, extended otherwise. Decoding picks it from the signature and checks each length against the
// bytes left before it reads. Both sides must keep the same field order and widths, since apart
// from the signature nothing in the file describes them.
constexpr std::string_view kSignaturKlassisch = "DBL";
constexpr std::string_view kSignaturErweitert = "DBX";
constexpr std::size_t kDatumLaenge = 8;
constexpr std::size_t kUhrzeitLaenge = 5;
// size + date + time + two length fields: the least an extended record takes.
constexpr std::size_t kErweiterterSatzMin = 8 + kDatumLaenge + kUhrzeitLaenge + 2 + 2;

// Lowest byte first, independent of the machine: 300 in two bytes becomes 2C 01. Higher bytes are
// dropped silently, so callers check the range beforehand.
void anhaengenLE(std::string& s, uint64_t wert, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((wert >> (8 * i)) & 0xFF));
}

uint64_t lesenLE(const char* p, int bytes) {
  uint64_t wert = 0;
  // The step through unsigned char matters where char is signed: a byte FF would otherwise widen
  // to -1 and set all the higher bits of the result.
  for (int i = 0; i < bytes; ++i) wert |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return wert;
}

// A fixed-width text field: blank-padded, cut at the width.
void festesFeld(std::string& s, const std::string& text, std::size_t breite) {
  const std::size_t n = std::min(text.size(), breite);
  s.append(text, 0, n);
  s.append(breite - n, ' ');
}

// Undoes the padding of festesFeld(). A field of blanks only becomes empty, and blanks that ended
// the original text are lost too.
std::string ohneEndblanks(std::string_view t) {
  std::size_t n = t.size();
  while (n > 0 && t[n - 1] == ' ') --n;
  return std::string(t.substr(0, n));
}

bool enthaeltNul(std::string_view t) { return t.find('\0') != std::string_view::npos; }

}  // namespace

Listenformat listenformatErkennen(std::string_view anfang) {
  if (anfang.size() < 3) return Listenformat::Keins;
  const std::string_view sig = anfang.substr(0, 3);
  if (sig == kSignaturKlassisch) return Listenformat::Klassisch;
  if (sig == kSignaturErweitert) return Listenformat::Erweitert;
  return Listenformat::Keins;
}

Listenformat listenformatFuer(const std::vector<Dateisatz>& saetze) {
  if (saetze.size() > kKlassischMaxAnzahl) return Listenformat::Erweitert;
  for (const Dateisatz& s : saetze)
    if (!passtKlassisch(s)) return Listenformat::Erweitert;
  return Listenformat::Klassisch;
}

bool listeKodieren(const std::vector<Dateisatz>& saetze, std::string& ausgabe, std::string* fehler) {
  ausgabe.clear();
  if (listenformatFuer(saetze) == Listenformat::Klassisch) {
    ausgabe.reserve(kListenkopfGroesse + kDateisatzGroesse * saetze.size());
    ausgabe.append(kSignaturKlassisch);
    // Two bytes are enough: listenformatFuer() chose classic only for at most 32767 records, so
    // the signed field stays positive.
    anhaengenLE(ausgabe, saetze.size(), 2);
    for (const Dateisatz& s : saetze) {
      const KlassischerSatz k = klassischKodieren(s);
      ausgabe.append(k.data(), k.size());
    }
    return true;
  }

  // Count and lengths are all checked before the first byte is appended, so a failure leaves
  // `ausgabe` empty rather than half written.
  if (saetze.size() > std::numeric_limits<uint32_t>::max()) {
    if (fehler) *fehler = "zu viele Einträge";
    return false;
  }
  for (const Dateisatz& s : saetze) {
    // The length fields have two bytes. A longer text would get a wrapped length, 65536 becoming
    // 0, and every record after it would be read from the wrong position.
    if (s.Pfad.size() > 0xFFFF || s.Name.size() > 0xFFFF) {
      if (fehler) *fehler = "Pfad zu lang: " + s.vollerPfad().substr(0, 200) + "...";
      return false;
    }
  }
  ausgabe.append(kSignaturErweitert);
  anhaengenLE(ausgabe, saetze.size(), 4);
  for (const Dateisatz& s : saetze) {
    anhaengenLE(ausgabe, s.Groesse, 8);
    festesFeld(ausgabe, s.Datum, kDatumLaenge);
    festesFeld(ausgabe, s.Uhrzeit, kUhrzeitLaenge);
    anhaengenLE(ausgabe, s.Pfad.size(), 2);
    ausgabe.append(s.Pfad);
    anhaengenLE(ausgabe, s.Name.size(), 2);
    ausgabe.append(s.Name);
  }
  return true;
}

Listeninhalt listeDekodieren(std::string_view daten) {
  Listeninhalt ergebnis;
  ergebnis.format = listenformatErkennen(daten);
  const char* p = daten.data();
  const std::size_t groesse = daten.size();

  if (ergebnis.format == Listenformat::Klassisch) {
    // The signature is there but the count is not: the format is reported with no records and
    // `vollstaendig` false.
    if (groesse < kListenkopfGroesse) return ergebnis;
    // The field is signed; a negative count comes from a writer that used it
    // unsigned, so it is read as such. Either way only complete records load.
    const int16_t gezaehlt = static_cast<int16_t>(lesenLE(p + 3, 2));
    const std::size_t anzahl = static_cast<uint16_t>(gezaehlt);
    // The division drops a partial record at the end: 600 bytes hold (600 - 5) / 285 = 2 records,
    // and the last 25 bytes are ignored.
    const std::size_t vorhanden = (groesse - kListenkopfGroesse) / kDateisatzGroesse;
    const std::size_t n = std::min(anzahl, vorhanden);
    ergebnis.saetze.reserve(n);
    // A negative count never passes as complete, even if all its records are there: bytes FF FF
    // give -1 here and 65535 in `anzahl`.
    ergebnis.vollstaendig = gezaehlt >= 0 && n == anzahl;
    for (std::size_t i = 0; i < n; ++i) {
      const char* satz = p + kListenkopfGroesse + i * kDateisatzGroesse;
      // Name (12) and Pfad (256) must not hold a NUL: it would cut the path.
      if (enthaeltNul(std::string_view(satz, 12 + 256))) {
        ergebnis.vollstaendig = false;
        break;
      }
      ergebnis.saetze.push_back(klassischDekodieren(satz));
    }
    return ergebnis;
  }

  if (ergebnis.format == Listenformat::Erweitert) {
    if (groesse < kErweiterterKopf) return ergebnis;
    // Comes unchecked from the file, hence the bound on the reserve below: a count of four billion
    // in a file of 1007 bytes reserves (1007 - 7) / 25 = 40 records.
    const uint64_t anzahl = lesenLE(p + 3, 4);
    std::size_t pos = kErweiterterKopf;
    // Reserve no more than the remaining bytes could hold.
    ergebnis.saetze.reserve(static_cast<std::size_t>(
        std::min<uint64_t>(anzahl, (groesse - pos) / kErweiterterSatzMin)));
    ergebnis.vollstaendig = true;
    for (uint64_t i = 0; i < anzahl; ++i) {
      // `pos` never exceeds `groesse`, so the subtraction cannot wrap. The 25 bytes ensured here
      // cover the fixed fields and the directory's length, which are read without further checks.
      if (groesse - pos < kErweiterterSatzMin) {
        ergebnis.vollstaendig = false;
        break;
      }
      Dateisatz s;
      s.Groesse = lesenLE(p + pos, 8);
      pos += 8;
      s.Datum = ohneEndblanks(std::string_view(p + pos, kDatumLaenge));
      pos += kDatumLaenge;
      s.Uhrzeit = ohneEndblanks(std::string_view(p + pos, kUhrzeitLaenge));
      pos += kUhrzeitLaenge;
      const std::size_t pfadLaenge = lesenLE(p + pos, 2);
      pos += 2;
      // The directory, the name's length field, and at least nothing of the name.
      if (groesse - pos < pfadLaenge + 2) {
        ergebnis.vollstaendig = false;
        break;
      }
      s.Pfad.assign(p + pos, pfadLaenge);
      pos += pfadLaenge;
      const std::size_t nameLaenge = lesenLE(p + pos, 2);
      pos += 2;
      // The name's length is known only now, so it needs a check of its own; a length equal to the
      // rest is fine and ends the data exactly.
      if (groesse - pos < nameLaenge) {
        ergebnis.vollstaendig = false;
        break;
      }
      s.Name.assign(p + pos, nameLaenge);
      pos += nameLaenge;
      if (enthaeltNul(s.Pfad) || enthaeltNul(s.Name)) {
        ergebnis.vollstaendig = false;
        break;
      }
      // Appended only after every check has passed, so a break above leaves just the complete
      // records before the damaged one.
      ergebnis.saetze.push_back(std::move(s));
    }
    return ergebnis;
  }

  return ergebnis;
}

}  // namespace dust
