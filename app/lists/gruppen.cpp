// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/gruppen.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "app/common/zahltext.h"
#include "app/lists/fundlistenmodell.h"

namespace dust {

namespace {

// The rows of each group (by group number), in list order; rows outside a
// group are left out. One sort of (group, row) pairs: no node per group.
std::vector<std::pair<uint32_t, std::vector<int>>> gruppenzeilen(const std::vector<Dateisatz>& saetze) {
  std::vector<std::pair<uint32_t, int>> paare;
  paare.reserve(saetze.size());
  for (std::size_t i = 0; i < saetze.size(); ++i)
    if (saetze[i].Gruppe != 0) paare.emplace_back(saetze[i].Gruppe, int(i));
  // Pairs order by group and then by row, which gives ascending groups with ascending rows. Groups
  // 2, 0, 1, 2 give (1, 2), (2, 0), (2, 3), hence group 1 with row 2 and group 2 with rows 0 and
  // 3.
  std::sort(paare.begin(), paare.end());
  std::vector<std::pair<uint32_t, std::vector<int>>> g;
  for (const auto& [nummer, zeile] : paare) {
    // Equal numbers are adjacent after the sort, so comparing with the last entry is enough to
    // detect a new group.
    if (g.empty() || g.back().first != nummer) g.emplace_back(nummer, std::vector<int>{});
    g.back().second.push_back(zeile);
  }
  return g;
}

// The files of one group: each a list of its rows, in list order of their
// first row. Hashed by device and inode: a group may hold thousands of
// copies (licence files of many packages).
std::vector<std::vector<int>> dateienDerGruppe(const std::vector<Dateisatz>& saetze, const std::vector<int>& zeilen) {
  struct Schluessel {
    uint64_t geraet, inode;
    bool operator==(const Schluessel&) const = default;
  };
  struct Streuung {
    // A collision costs only time, because equality compares both fields.
    std::size_t operator()(const Schluessel& k) const { return std::hash<uint64_t>()(k.geraet * 0x9E3779B97F4A7C15ULL ^ k.inode); }
  };
  std::vector<std::vector<int>> dateien;
  // Most groups hold a few files: compared directly.
  if (zeilen.size() <= 16) {
    for (const int z : zeilen) {
      // One row stands for its whole file, since all its rows share the same device and inode. A
      // row without Kennung matches no other and starts a file of its own, as in the hashed path
      // below.
      auto it = std::find_if(dateien.begin(), dateien.end(), [&](const std::vector<int>& d) {
        return selbeDatei(saetze[size_t(d.front())], saetze[size_t(z)]);
      });
      if (it == dateien.end())
        dateien.push_back({z});
      else
        it->push_back(z);
    }
    return dateien;
  }
  std::unordered_map<Schluessel, std::size_t, Streuung> index;
  for (const int z : zeilen) {
    const Dateisatz& s = saetze[size_t(z)];
    if (!s.Kennung) {  // a file of its own
      dateien.push_back({z});
      continue;
    }
    // Offers the index the next file would get. If the key is already there, emplace leaves the
    // stored index alone and the row joins that file. Indexes stay valid while dateien grows,
    // which references would not.
    const auto [it, neu] = index.emplace(Schluessel{s.Kennung->Geraet, s.Kennung->Inode}, dateien.size());
    if (neu)
      dateien.push_back({z});
    else
      dateien[it->second].push_back(z);
  }
  return dateien;
}

int64_t alter(const Dateisatz& s) {
  // The stamp in Kennung wins over the texts, which are no finer than a minute.
  if (s.Kennung) return s.Kennung->AenderungNs;
  const int64_t minuten = Zeitpunkt(s.Datum, s.Uhrzeit);
  return minuten == INT64_MIN ? INT64_MIN : minuten * 60 * 1000000000LL;
}

}  // namespace

// Groups come in ascending number, including those left with a single file, which GruppenBilanz
// and DoppelteMarkieren skip.
std::vector<Gruppendateien> DateienJeGruppe(const std::vector<Dateisatz>& saetze) {
  std::vector<Gruppendateien> r;
  for (const auto& [nummer, zeilen] : gruppenzeilen(saetze)) r.push_back({nummer, dateienDerGruppe(saetze, zeilen)});
  return r;
}

bool IstDoppeltliste(const std::vector<Dateisatz>& saetze) {
  return std::any_of(saetze.begin(), saetze.end(), [](const Dateisatz& s) { return s.Gruppe != 0; });
}

bool selbeDatei(const Dateisatz& a, const Dateisatz& b) {
  // Makes a record equal to itself even without Kennung; two different records lacking it are
  // never taken for one file.
  if (&a == &b) return true;
  if (!a.Kennung || !b.Kennung) return false;
  // Inode numbers are unique only within one device, so both must agree.
  return a.Kennung->Geraet == b.Kennung->Geraet && a.Kennung->Inode == b.Kennung->Inode;
}

Gruppenbilanz GruppenBilanz(const std::vector<Dateisatz>& saetze) {
  Gruppenbilanz b;
  for (const auto& [nummer, zeilen] : gruppenzeilen(saetze)) {
    const std::vector<std::vector<int>> dateien = dateienDerGruppe(saetze, zeilen);
    // With a single file left there is no copy to give up, however many names it has.
    if (dateien.size() < 2) continue;
    ++b.gruppen;
    b.dateien += dateien.size();
    // Every file but the largest one (they are of one size unless a list was edited).
    uint64_t summe = 0, groesste = 0;
    for (const auto& d : dateien) {
      // Counted once per file, not per row, because several names share the same space. A 100-byte
      // file with two names plus one copy gives 200 in sum, 100 of it to be freed.
      const uint64_t g = saetze[size_t(d.front())].Groesse;
      summe += g;
      groesste = std::max(groesste, g);
    }
    b.frei += summe - groesste;
  }
  return b;
}

QString Zahltext(uint64_t n) { return deutsch().toString(qulonglong(n)); }

QString Groessentext(uint64_t bytes) {
  if (bytes < 1024) return Zahltext(bytes) + QStringLiteral(" Bytes");
  static const char* const einheiten[] = {"KB", "MB", "GB", "TB", "PB"};
  double wert = double(bytes) / 1024;
  int e = 0;
  // Stops at the last unit, so larger values simply grow in PB.
  while (wert >= 1024 && e < 4) {
    wert /= 1024;
    ++e;
  }
  // Three significant digits: "1,5 KB", "12,3 MB", "433 GB".
  const int stellen = wert < 10 ? 2 : wert < 100 ? 1 : 0;
  QString t = deutsch().toString(wert, 'f', stellen);
  // Zeros are trimmed only behind a decimal comma: 1536 bytes give "1,50" and then "1,5 KB", while
  // a whole number such as 430 must keep its zero.
  if (stellen > 0) {
    while (t.endsWith(QLatin1Char('0'))) t.chop(1);
    if (t.endsWith(QLatin1Char(','))) t.chop(1);
  }
  return t + QLatin1Char(' ') + QLatin1String(einheiten[e]);
}

// The plain list gets no text at all, whereas the overload below always writes one, even for 0
// groups.
QString Gruppenstatus(const std::vector<Dateisatz>& saetze) {
  if (!IstDoppeltliste(saetze)) return {};
  return Gruppenstatus(GruppenBilanz(saetze));
}

QString Gruppenstatus(const Gruppenbilanz& b) {
  return QStringLiteral("; %1, Löschen bis auf eine Datei je Gruppe gibt %2 frei")
      .arg(b.gruppen == 1 ? QStringLiteral("1 Gruppe") : Zahltext(b.gruppen) + QStringLiteral(" Gruppen"),
           Groessentext(b.frei));
}

// Chooses one file to keep per group and marks every row of the others, so a file is kept or
// marked with all its names together.
Markierung DoppelteMarkieren(const std::vector<Dateisatz>& saetze, Behaltwahl behalten, const std::string& verzeichnis) {
  Markierung m;
  std::string unter = verzeichnis;
  // The closing slash makes the prefix end at a directory boundary: "/home/a" must not match
  // "/home/ab/".
  if (!unter.empty() && unter.back() != '/') unter.push_back('/');
  const auto darunter = [&](const Dateisatz& s) {
    return !unter.empty() && s.Pfad.size() >= unter.size() && s.Pfad.compare(0, unter.size(), unter) == 0;
  };
  for (const auto& [nummer, zeilen] : gruppenzeilen(saetze)) {
    const std::vector<std::vector<int>> dateien = dateienDerGruppe(saetze, zeilen);
    if (dateien.size() < 2) continue;  // a lone file is its group's last copy
    // One past the last file stands for "none chosen yet".
    std::size_t bleibt = dateien.size();
    for (std::size_t i = 0; i < dateien.size(); ++i) {
      const Dateisatz& s = saetze[size_t(dateien[i].front())];
      if (behalten == Behaltwahl::UnterVerzeichnis) {
        // One name below the directory is enough. The first such file in list order is kept;
        // further ones of the group are marked even if they lie there too.
        if (std::any_of(dateien[i].begin(), dateien[i].end(), [&](int z) { return darunter(saetze[size_t(z)]); })) {
          bleibt = i;
          break;
        }
        continue;
      }
      if (bleibt == dateien.size()) {
        bleibt = i;
        continue;
      }
      const int64_t a = alter(s), b = alter(saetze[size_t(dateien[bleibt].front())]);
      // Strict comparisons, so among files of equal age the first in list order stays.
      if (behalten == Behaltwahl::Aelteste ? a < b : a > b) bleibt = i;
    }
    // Only the choice by directory can end here, as the others take the first file at once. The
    // group is counted and none of its rows is marked.
    if (bleibt == dateien.size()) {
      ++m.ohneTreffer;
      continue;
    }
    ++m.gruppen;
    for (std::size_t i = 0; i < dateien.size(); ++i)
      if (i != bleibt) m.zeilen.insert(m.zeilen.end(), dateien[i].begin(), dateien[i].end());
  }
  // Rows were gathered group by group, so they need sorting to be in list order.
  std::sort(m.zeilen.begin(), m.zeilen.end());
  return m;
}

// Keeps the rows of a group adjacent for columns beyond 0, which FundlistenModell::mehrereNamen
// relies on.
std::vector<uint32_t> GruppenSortierfolge(const std::vector<Dateisatz>& liste, const std::vector<uint32_t>& nummern,
                                          int spalte, bool absteigend) {
  if (spalte <= 0) return Sortierfolge(liste, nummern, 0, false);
  std::vector<uint32_t> folge;
  if (spalte >= kTabellenSpalten) {
    // By group number, each group's rows in found order.
    folge = Sortierfolge(liste, nummern, 0, false);
    // Group 0 is compared like any number, so rows without a group come first ascending and last
    // descending.
    std::stable_sort(folge.begin(), folge.end(), [&](uint32_t a, uint32_t b) {
      return absteigend ? liste[b].Gruppe < liste[a].Gruppe : liste[a].Gruppe < liste[b].Gruppe;
    });
    return folge;
  }
  folge = Sortierfolge(liste, nummern, spalte, absteigend);
  // Each group takes the place of its first row in that order; a row
  // outside any group is a group of its own.
  std::unordered_map<uint32_t, uint32_t> rang;
  std::vector<uint32_t> schluessel(liste.size());
  uint32_t naechster = 0;
  for (const uint32_t p : folge) {
    const uint32_t g = liste[p].Gruppe;
    if (g == 0) {
      schluessel[p] = naechster++;
      continue;
    }
    // A group's first row fixes its rank and later rows reuse it. Rows sorted as groups 2, none,
    // 1, 2 get keys 0, 1, 2, 0 and end up as 2, 2, none, 1.
    auto [it, neu] = rang.emplace(g, naechster);
    if (neu) ++naechster;
    schluessel[p] = it->second;
  }
  // Being stable, this keeps the column's order inside each group.
  std::stable_sort(folge.begin(), folge.end(), [&](uint32_t a, uint32_t b) { return schluessel[a] < schluessel[b]; });
  return folge;
}

}  // namespace dust
