// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/listenformat.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace dust {

namespace {

// Turns a result list into the bytes of a list file and back, in three layouts told apart by their
// first three bytes. Encoding first looks through the records to choose the layout, then writes a
// header with the count and the records one after another. Decoding recognises the signature, then
// checks the remaining length before it reads on and keeps the records ahead of the first damage.
// Both directions must agree on the order and width of the fields, and the minimum sizes below
// carry the decoder's length checks.
constexpr std::string_view kSignaturKlassisch = "DBL";
constexpr std::string_view kSignaturErweitert = "DBX";
constexpr std::string_view kSignaturKennung = "DBK";
constexpr std::size_t kDatumLaenge = 8;
constexpr std::size_t kUhrzeitLaenge = 5;
// size + date + time + two length fields: the least an extended record takes.
constexpr std::size_t kErweiterterSatzMin = 8 + kDatumLaenge + kUhrzeitLaenge + 2 + 2;
// kind, flags, device, inode, change time, group, then an extended record.
constexpr std::size_t kKennungZusatz = 1 + 1 + 8 + 8 + 8 + 4;
// 30 bytes of identity prefix plus 25 of an extended record with empty directory and name: 55.
constexpr std::size_t kKennungSatzMin = kKennungZusatz + kErweiterterSatzMin;
constexpr uint8_t kHatKennung = 1;

void anhaengenLE(std::string& s, uint64_t wert, int bytes) {
  // Lowest byte first, whatever the machine's own order: 300 in two bytes becomes 2C 01.
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((wert >> (8 * i)) & 0xFF));
}

uint64_t lesenLE(const char* p, int bytes) {
  uint64_t wert = 0;
  // Without the step through unsigned char, a byte such as 0xFF could be widened as a negative
  // number and set all the higher bits.
  for (int i = 0; i < bytes; ++i) wert |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return wert;
}

// A fixed-width text field: blank-padded, cut at the width.
void festesFeld(std::string& s, const std::string& text, std::size_t breite) {
  // A text of four characters in a field of five gets one blank, which ohneEndblanks() takes off
  // again on reading.
  const std::size_t n = std::min(text.size(), breite);
  s.append(text, 0, n);
  s.append(breite - n, ' ');
}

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
  if (sig == kSignaturKennung) return Listenformat::Kennung;
  return Listenformat::Keins;
}

Listenformat listenformatFuer(const std::vector<Dateisatz>& saetze) {
  bool klassisch = saetze.size() <= kKlassischMaxAnzahl;
  bool kennung = false;
  for (const Dateisatz& s : saetze) {
    if (s.Art != Satzart::Datei || s.Gruppe != 0) return Listenformat::Kennung;
    // The loop goes on once the classic layout is ruled out, because a later record may still
    // demand "DBK" by its kind, group or identity.
    if (klassisch && !passtKlassisch(s)) klassisch = false;
    if (s.Kennung) kennung = true;
  }
  if (klassisch) return Listenformat::Klassisch;
  return kennung ? Listenformat::Kennung : Listenformat::Erweitert;
}

bool listeKodieren(const std::vector<Dateisatz>& saetze, std::string& ausgabe, std::string* fehler) {
  ausgabe.clear();
  if (listenformatFuer(saetze) == Listenformat::Klassisch) {
    ausgabe.reserve(kListenkopfGroesse + kDateisatzGroesse * saetze.size());
    ausgabe.append(kSignaturKlassisch);
    anhaengenLE(ausgabe, saetze.size(), 2);
    for (const Dateisatz& s : saetze) {
      const KlassischerSatz k = klassischKodieren(s);
      ausgabe.append(k.data(), k.size());
    }
    return true;
  }

  if (saetze.size() > std::numeric_limits<uint32_t>::max()) {
    if (fehler) *fehler = "zu viele Einträge";
    return false;
  }
  // All lengths are checked before the first byte is written, so a failure leaves `ausgabe` empty.
  // The length fields have 16 bits: 65536 would be stored as 0 and everything behind it misread.
  for (const Dateisatz& s : saetze) {
    if (s.Pfad.size() > 0xFFFF || s.Name.size() > 0xFFFF) {
      if (fehler) *fehler = "Pfad zu lang: " + s.vollerPfad().substr(0, 200) + "...";
      return false;
    }
  }
  const bool mitKennung = listenformatFuer(saetze) == Listenformat::Kennung;
  if (mitKennung) {
    ausgabe.append(kSignaturKennung);
    ausgabe.push_back(static_cast<char>(kKennungVersion));
  } else {
    ausgabe.append(kSignaturErweitert);
  }
  anhaengenLE(ausgabe, saetze.size(), 4);
  for (const Dateisatz& s : saetze) {
    if (mitKennung) {
      // A record without identity writes zeros and a cleared flag, so the prefix keeps its fixed
      // 30 bytes; the flag tells the reader to leave Kennung unset instead of taking the zeros for
      // one.
      const Dateikennung k = s.Kennung.value_or(Dateikennung{});
      anhaengenLE(ausgabe, static_cast<uint8_t>(s.Art), 1);
      anhaengenLE(ausgabe, s.Kennung ? kHatKennung : 0, 1);
      anhaengenLE(ausgabe, k.Geraet, 8);
      anhaengenLE(ausgabe, k.Inode, 8);
      anhaengenLE(ausgabe, static_cast<uint64_t>(k.AenderungNs), 8);
      anhaengenLE(ausgabe, s.Gruppe, 4);
    }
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
    if (groesse < kListenkopfGroesse) return ergebnis;
    // The field is signed; a negative count comes from a writer that used it
    // unsigned, so it is read as such. Either way only complete records load.
    const int16_t gezaehlt = static_cast<int16_t>(lesenLE(p + 3, 2));
    const std::size_t anzahl = static_cast<uint16_t>(gezaehlt);
    const std::size_t vorhanden = (groesse - kListenkopfGroesse) / kDateisatzGroesse;
    // The bytes FF FF give -1, read as 65535; if the file holds 40 whole records, 40 are loaded. A
    // negative count is reported as incomplete in any case.
    const std::size_t n = std::min(anzahl, vorhanden);
    ergebnis.saetze.reserve(n);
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

  if (ergebnis.format == Listenformat::Erweitert || ergebnis.format == Listenformat::Kennung) {
    const bool mitKennung = ergebnis.format == Listenformat::Kennung;
    const std::size_t kopf = mitKennung ? kKennungKopf : kErweiterterKopf;
    const std::size_t satzMin = mitKennung ? kKennungSatzMin : kErweiterterSatzMin;
    if (groesse < kopf) return ergebnis;
    // A later version may store more per record: better no list than a wrong one.
    if (mitKennung && static_cast<uint8_t>(p[3]) != kKennungVersion) {
      ergebnis.format = Listenformat::Keins;
      return ergebnis;
    }
    // The count fills the last four bytes of either header: from offset 3 in "DBX", from offset 4
    // behind the version byte in "DBK".
    const uint64_t anzahl = lesenLE(p + kopf - 4, 4);
    std::size_t pos = kopf;
    // Reserve no more than the remaining bytes could hold.
    ergebnis.saetze.reserve(static_cast<std::size_t>(std::min<uint64_t>(anzahl, (groesse - pos) / satzMin)));
    ergebnis.vollstaendig = true;
    for (uint64_t i = 0; i < anzahl; ++i) {
      // `pos` never passes `groesse`, so the unsigned difference cannot wrap. With satzMin bytes
      // left, the fixed fields up to the directory's length can be read without further checks.
      if (groesse - pos < satzMin) {
        ergebnis.vollstaendig = false;
        break;
      }
      Dateisatz s;
      if (mitKennung) {
        const uint8_t art = static_cast<uint8_t>(p[pos]);
        const uint8_t schalter = static_cast<uint8_t>(p[pos + 1]);
        // An unknown kind or flag would be deleted as something it is not.
        if (art > static_cast<uint8_t>(Satzart::Verzeichnis) || (schalter & ~kHatKennung) != 0) {
          ergebnis.vollstaendig = false;
          break;
        }
        s.Art = static_cast<Satzart>(art);
        if (schalter & kHatKennung)
          s.Kennung = Dateikennung{lesenLE(p + pos + 2, 8), lesenLE(p + pos + 10, 8),
                                   static_cast<int64_t>(lesenLE(p + pos + 18, 8))};
        s.Gruppe = static_cast<uint32_t>(lesenLE(p + pos + 26, 4));
        // The offsets above count from the start of the prefix, whose last field, the group,
        // covers bytes 26 to 29; from here on both layouts are read alike.
        pos += kKennungZusatz;
      }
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
      // A record is added only once all its fields have passed, so each break above drops the
      // half-read one and keeps those before it.
      ergebnis.saetze.push_back(std::move(s));
    }
    return ergebnis;
  }

  return ergebnis;
}

}  // namespace dust
