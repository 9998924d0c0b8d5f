// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/analysis/analyselogik.h"

#include <algorithm>
#include <limits>

namespace dust {

int Beschriftungstiefe(const std::string& analysiert) {
  if (analysiert == "/") return 1;
  return static_cast<int>(std::count(analysiert.begin(), analysiert.end(), '/')) + 1;
}

std::string Anzeigename(const std::string& pfad, int beschriftungstiefe) {
  std::size_t pos = 0;
  for (int i = 0; i < beschriftungstiefe; ++i) {
    const std::size_t s = pfad.find('/', pos);
    if (s == std::string::npos) return pfad;
    pos = s + 1;
  }
  return pfad.substr(pos);
}

uint64_t Mindestgroesse(const std::string& feldtext) {
  constexpr uint64_t kGrenze = std::numeric_limits<uint64_t>::max() / 1024;
  std::size_t i = 0;
  while (i < feldtext.size() && feldtext[i] == ' ') ++i;
  uint64_t kb = 0;
  for (; i < feldtext.size() && feldtext[i] >= '0' && feldtext[i] <= '9'; ++i) {
    const uint64_t ziffer = static_cast<uint64_t>(feldtext[i] - '0');
    kb = kb > (kGrenze - ziffer) / 10 ? kGrenze : kb * 10 + ziffer;
  }
  return kb * 1024;
}

std::vector<Verzeichnisgroesse> Filtern(std::vector<Verzeichnisgroesse> roh, const std::string& analysiert,
                                        uint64_t minimum) {
  // Below the analysed path means: its bytes, then a "/" (unless it ends with
  // one, as the root does) — "/usr" does not contain "/usrx/a".
  const bool mitTrenner = !analysiert.empty() && analysiert.back() == '/';
  std::erase_if(roh, [&](const Verzeichnisgroesse& e) {
    if (e.tiefe != 1 || e.groesse < minimum) return true;
    if (e.pfad.compare(0, analysiert.size(), analysiert) != 0) return true;
    return !mitTrenner && (e.pfad.size() <= analysiert.size() || e.pfad[analysiert.size()] != '/');
  });
  return roh;
}

namespace {

// The selection sort of the request, in O(n log n): a tournament tree over
// the positions yields the earliest best entry of the rest; the entry swapped
// out of the front takes the winner's old position.
template <class Besser>
void auswahlSortieren(std::vector<Verzeichnisgroesse>& v, Besser besser) {
  const std::size_t n = v.size();
  if (n < 2) return;
  std::size_t breite = 1;
  while (breite < n) breite *= 2;
  constexpr std::size_t kLeer = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> baum(2 * breite, kLeer);
  auto sieger = [&](std::size_t a, std::size_t b) {
    if (a == kLeer) return b;
    if (b == kLeer) return a;
    // Ties go to the earlier position.
    if (besser(v[b], v[a])) return b;
    if (besser(v[a], v[b])) return a;
    return a < b ? a : b;
  };
  auto setzen = [&](std::size_t pos, std::size_t wert) {
    std::size_t k = breite + pos;
    baum[k] = wert;
    for (k /= 2; k >= 1; k /= 2) baum[k] = sieger(baum[2 * k], baum[2 * k + 1]);
  };
  for (std::size_t i = 0; i < n; ++i) baum[breite + i] = i;
  for (std::size_t k = breite - 1; k >= 1; --k) baum[k] = sieger(baum[2 * k], baum[2 * k + 1]);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const std::size_t p = baum[1];
    setzen(i, kLeer);  // position i leaves the rest
    if (p != i) {
      std::swap(v[i], v[p]);
      setzen(p, p);  // the entry from position i now stands at p
    }
  }
}

}  // namespace

void Sortieren(std::vector<Verzeichnisgroesse>& eintraege, int sortierung) {
  if (sortierung == kNachName)
    auswahlSortieren(eintraege, [](const Verzeichnisgroesse& a, const Verzeichnisgroesse& b) { return a.pfad < b.pfad; });
  else if (sortierung == kNachGroesse)
    auswahlSortieren(eintraege,
                     [](const Verzeichnisgroesse& a, const Verzeichnisgroesse& b) { return a.groesse > b.groesse; });
}

uint64_t KilobyteGanz(uint64_t bytes) { return bytes / 1024 + (bytes % 1024 >= 512 ? 1 : 0); }

std::string Verzeichnissumme(const std::vector<Verzeichnisgroesse>& ergebnis) {
  uint64_t summe = 0;
  for (const Verzeichnisgroesse& v : ergebnis)
    summe = v.groesse > UINT64_MAX - summe ? UINT64_MAX : summe + v.groesse;
  return " " + std::to_string(ergebnis.size()) + " Verzeichnisse mit Summe: " + std::to_string(KilobyteGanz(summe)) +
         " KB";
}

std::optional<std::string> Zwischenablagetext(const std::vector<Verzeichnisgroesse>& ergebnis,
                                              const std::string& analysiert) {
  std::string text = "Verzeichnis " + analysiert + "\tGröße in KB";
  if (text.size() > kZwischenablageGrenze) return std::nullopt;
  std::string zeile;
  for (const Verzeichnisgroesse& e : ergebnis) {
    zeile.assign("\r\n");
    zeile += e.pfad;
    // Padded to 256 characters: UTF-8 continuation bytes are no characters.
    std::size_t zeichen = 0;
    for (const char c : e.pfad) zeichen += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (zeichen < 256) zeile.append(256 - zeichen, ' ');
    zeile += "\t       ";
    zeile += std::to_string(KilobyteGanz(e.groesse));
    if (text.size() + zeile.size() > kZwischenablageGrenze) return std::nullopt;
    text += zeile;
  }
  return text;
}

}  // namespace dust
