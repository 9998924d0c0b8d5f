// SPDX-License-Identifier: GPL-3.0-or-later
// The kept directory tree, the largest files and the drill-down way through
// them, against independent sums over random trees.
#include "app/analysis/verzeichnisbaum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "app/analysis/ansichtsverlauf.h"
#include "app/analysis/baumempfang.h"
#include "app/analysis/groesstedateien.h"
#include "app/analysis/groesstedateienmodell.h"
#include "app/lists/dateisatz.h"
#include "platform/zeitstempel.h"

namespace dust {
namespace {

using Index = Verzeichnisbaum::Index;
}  // namespace

void PrintTo(const GrosseDatei& d, std::ostream* os) {
  *os << "{" << d.verzeichnis << ", " << d.name << ", " << d.groesse << ", " << d.mzeit << "}";
}

namespace {

// A reference tree: parents, names, own files, in depth-first order.
struct Vorlage {
  struct Datei {
    std::string name;
    uint64_t groesse;
    int64_t mzeit;
  };
  struct V {
    int eltern;  // -1 for the root
    std::string name;
    std::vector<Datei> dateien;
    std::vector<int> kinder;
  };
  std::vector<V> v;
  std::vector<int> folge;  // depth-first order of the indexes

  static Vorlage zufall(unsigned saat, int anzahl, int dateienHoechstens) {
    std::mt19937 rng(saat);
    Vorlage t;
    t.v.push_back({-1, "", {}, {}});
    for (int i = 1; i < anzahl; ++i) {
      // Skewed towards recent nodes: deep chains and wide fans both occur.
      const int eltern = rng() % 3 == 0 ? static_cast<int>(rng() % i) : std::max(0, i - 1 - static_cast<int>(rng() % 4));
      t.v.push_back({eltern, "d" + std::to_string(rng() % 7) + "_" + std::to_string(i), {}, {}});
      t.v[eltern].kinder.push_back(i);
    }
    for (int i = 0; i < anzahl; ++i) {
      const int n = static_cast<int>(rng() % (dateienHoechstens + 1));
      for (int j = 0; j < n; ++j) {
        // Many equal sizes: the order among equals must be fixed.
        t.v[i].dateien.push_back({"f" + std::to_string(j), (rng() % 50) * 1000 + (rng() % 3), int64_t(rng() % 100000)});
      }
    }
    std::function<void(int)> dfs = [&](int k) {
      t.folge.push_back(k);
      for (int c : t.v[k].kinder) dfs(c);
    };
    dfs(0);
    return t;
  }
  int tiefe(int k) const {
    int d = 0;
    for (; v[k].eltern >= 0; k = v[k].eltern) ++d;
    return d;
  }
  uint64_t summe(int k) const {
    uint64_t s = 0;
    for (const Datei& d : v[k].dateien) s += d.groesse;
    for (int c : v[k].kinder) s += summe(c);
    return s;
  }
  void alleDateien(int k, std::vector<std::pair<int, Datei>>& aus) const {
    for (const Datei& d : v[k].dateien) aus.push_back({k, d});
    for (int c : v[k].kinder) alleDateien(c, aus);
  }
};

// Streams the reference tree into a Verzeichnisbaum (through the depth-first
// builder) and the largest files; `knoten` maps reference index → node.
struct Gebaut {
  Verzeichnisbaum baum{"/daten"};
  GroessteDateien groesste;
  std::vector<Index> knoten;
  Gebaut(const Vorlage& t, std::size_t k, uint64_t behaltenAb) : groesste(k, behaltenAb) {
    knoten.assign(t.v.size(), Verzeichnisbaum::kKein);
    Baumaufbau aufbau(baum);
    for (int i : t.folge) {
      const int tiefe = t.tiefe(i);
      if (i == 0) {
        knoten[0] = 0;
      } else {
        knoten[i] = aufbau.verzeichnis(tiefe, t.v[i].name);
        EXPECT_NE(knoten[i], Verzeichnisbaum::kKein);
      }
      groesste.betreten(knoten[i], tiefe);
      for (const auto& d : t.v[i].dateien) {
        aufbau.datei(d.groesse);
        groesste.datei(d.name, d.groesse, d.mzeit);
      }
    }
    baum.fertig();
    groesste.fertig();
  }
};

TEST(Verzeichnisbaum, SummenPfadeUndKinderGegenDieVorlage) {
  for (unsigned saat : {1u, 2u, 3u}) {
    const Vorlage t = Vorlage::zufall(saat, 3000, 6);
    Gebaut g(t, 100, 1000);
    const Verzeichnisbaum& b = g.baum;
    ASSERT_EQ(b.anzahl(), t.v.size());
    for (std::size_t i = 0; i < t.v.size(); ++i) {
      const Index k = g.knoten[i];
      ASSERT_EQ(b.gesamt(k), t.summe(static_cast<int>(i))) << i;
      EXPECT_EQ(b.dateien(k), t.v[i].dateien.size());
      EXPECT_EQ(b.tiefe(k), t.tiefe(static_cast<int>(i)));
      // Children in the order added, and sorted by total with the earlier first among equals.
      std::vector<Index> erwartet;
      for (int c : t.v[i].kinder) erwartet.push_back(g.knoten[c]);
      ASSERT_EQ(b.kinder(k), erwartet);
      std::vector<Index> sortiert = b.kinderNachGroesse(k);
      for (std::size_t j = 1; j < sortiert.size(); ++j) {
        ASSERT_GE(b.gesamt(sortiert[j - 1]), b.gesamt(sortiert[j]));
        if (b.gesamt(sortiert[j - 1]) == b.gesamt(sortiert[j])) {
          ASSERT_LT(sortiert[j - 1], sortiert[j]);
        }
      }
      // Path and look-up are inverse.
      const std::string p = b.pfad(k);
      ASSERT_EQ(b.suchen(p), std::optional<Index>(k)) << p;
      if (i > 0) {
        EXPECT_EQ(p, b.pfad(b.eltern(k)) + "/" + t.v[i].name);
        EXPECT_TRUE(b.darunter(k, b.eltern(k)));
        EXPECT_FALSE(b.darunter(b.eltern(k), k));
      }
    }
  }
}

TEST(Verzeichnisbaum, SuchenUndBauenMitFalschenPfaden) {
  Verzeichnisbaum b("/home");
  Baumaufbau a(b);
  const Index anna = a.verzeichnisPfad("/home/anna");
  const Index briefe = a.verzeichnisPfad("/home/anna/Briefe und Mails");
  const Index bob = a.verzeichnisPfad("/home/bob");
  ASSERT_NE(briefe, Verzeichnisbaum::kKein);
  EXPECT_EQ(b.eltern(briefe), anna);
  EXPECT_EQ(b.eltern(bob), 0u);
  EXPECT_EQ(b.suchen("/home"), std::optional<Index>(0));
  EXPECT_EQ(b.suchen("/home/anna/Briefe und Mails"), std::optional<Index>(briefe));
  for (const char* falsch : {"/home/", "/home/anna/", "/homex/anna", "/home//anna", "/home/carl", "/", "home/anna", ""}) {
    EXPECT_EQ(b.suchen(falsch), std::nullopt) << falsch;
  }
  // The builder refuses what is no depth-first step or no single name.
  EXPECT_EQ(a.verzeichnis(3, "zu-tief"), Verzeichnisbaum::kKein);
  EXPECT_EQ(a.verzeichnis(0, "wurzel"), Verzeichnisbaum::kKein);
  EXPECT_EQ(a.verzeichnisPfad("/homex/anna"), Verzeichnisbaum::kKein);
  for (const std::string& name : {std::string(), std::string("a/b"), std::string(".."), std::string("."),
                                  std::string(256, 'x'), std::string("a\0b", 3)}) {
    EXPECT_EQ(b.hinzufuegen(0, name), Verzeichnisbaum::kKein) << name;
  }
  EXPECT_NE(b.hinzufuegen(0, std::string(255, 'x')), Verzeichnisbaum::kKein);
  // Names are bytes: no encoding, blanks and line breaks are name characters.
  for (const std::string& name : {std::string("\xff\xfe"), std::string("zeile\numbruch"), std::string(" "),
                                  std::string("...")}) {
    const Index k = b.hinzufuegen(bob, name);
    ASSERT_NE(k, Verzeichnisbaum::kKein) << name;
    EXPECT_EQ(b.pfad(k), "/home/bob/" + name);
    EXPECT_EQ(b.suchen("/home/bob/" + name), std::optional<Index>(k));
  }

  // Below a refused directory nothing is taken, and its files count nowhere.
  {
    Verzeichnisbaum r("/r");
    Baumaufbau ra(r);
    const Index gut = ra.verzeichnis(1, "gut");
    ra.datei(1);
    EXPECT_EQ(ra.verzeichnis(1, "a/b"), Verzeichnisbaum::kKein);
    ra.datei(100);
    EXPECT_EQ(ra.verzeichnis(2, "darunter"), Verzeichnisbaum::kKein);
    ra.datei(1000);
    EXPECT_FALSE(ra.dateiIn(1, 10000));
    const Index danach = ra.verzeichnis(1, "danach");
    ra.datei(5);
    r.fertig();
    EXPECT_EQ(r.anzahl(), 3u);
    EXPECT_EQ(r.gesamt(gut), 1u);
    EXPECT_EQ(r.gesamt(danach), 5u);
    EXPECT_EQ(r.gesamt(0), 6u);
  }

  // Under the root "/" names follow the "/" directly.
  Verzeichnisbaum w("/");
  Baumaufbau aw(w);
  const Index usr = aw.verzeichnisPfad("/usr");
  const Index lib = aw.verzeichnisPfad("/usr/lib");
  EXPECT_EQ(w.pfad(lib), "/usr/lib");
  EXPECT_EQ(w.suchen("/usr"), std::optional<Index>(usr));
  EXPECT_EQ(w.suchen("/"), std::optional<Index>(0));
}

TEST(Verzeichnisbaum, NichtBetreteneVerzeichnisseUndNeuSummieren) {
  Verzeichnisbaum b("/m");
  Baumaufbau a(b);
  a.datei(10);
  const Index x = a.verzeichnis(1, "x");
  a.datei(5);
  a.datei(7);
  const Index mnt = a.verzeichnis(1, "mnt", Verzeichnisbaum::kNichtBetreten);
  b.fertig();
  EXPECT_EQ(b.gesamt(0), 22u);
  EXPECT_EQ(b.gesamt(x), 12u);
  EXPECT_EQ(b.dateien(x), 2u);
  EXPECT_EQ(b.gesamt(mnt), 0u);
  EXPECT_EQ(b.merkmale(mnt), Verzeichnisbaum::kNichtBetreten);
  // Files handed on after a subdirectory went in still count for their own directory.
  const Index y0 = a.verzeichnis(2, "y0");
  EXPECT_TRUE(a.dateiIn(1, 1000));
  EXPECT_TRUE(a.dateiIn(0, 1));
  EXPECT_FALSE(a.dateiIn(3, 5));  // nothing open that deep
  EXPECT_EQ(a.offen(2), y0);
  b.fertig();
  EXPECT_EQ(b.gesamt(mnt), 1000u);
  EXPECT_EQ(b.eigeneGroesse(y0), 0u);
  EXPECT_EQ(b.gesamt(0), 1023u);
  // Building on and adding up again gives the new totals, not doubled ones.
  a.verzeichnis(2, "y");
  a.datei(100);
  b.fertig();
  EXPECT_EQ(b.gesamt(mnt), 1100u);
  EXPECT_EQ(b.gesamt(0), 1123u);
}

TEST(GroessteDateien, BestenlisteHaeltDieKGroesstenInFesterOrdnung) {
  std::mt19937 rng(7);
  for (std::size_t k : {0u, 1u, 5u, 100u}) {
    Bestenliste l(k);
    std::vector<GrosseDatei> alle;
    for (int i = 0; i < 2000; ++i) {
      GrosseDatei d{static_cast<Index>(rng() % 10), "n" + std::to_string(i), rng() % 300, i};
      alle.push_back(d);
      l.anbieten(d);
    }
    std::sort(alle.begin(), alle.end(), groesserAls);
    alle.resize(std::min(k, alle.size()));
    EXPECT_EQ(l.sortiert(), alle) << k;
  }
}

TEST(GroessteDateien, UnterJedemGehaltenenVerzeichnisGenauDieGroessten) {
  struct Fall {
    unsigned saat;
    int verzeichnisse, dateien;
    std::size_t k;
    uint64_t behaltenAb;
  };
  for (const Fall& f : {Fall{11, 2000, 8, 100, 300}, Fall{12, 500, 3, 10, 20}, Fall{13, 300, 30, 100, 0}}) {
    const Vorlage t = Vorlage::zufall(f.saat, f.verzeichnisse, f.dateien);
    Gebaut g(t, f.k, f.behaltenAb);
    std::size_t gehalten = 0;
    for (std::size_t i = 0; i < t.v.size(); ++i) {
      std::vector<std::pair<int, Vorlage::Datei>> darunter;
      t.alleDateien(static_cast<int>(i), darunter);
      const auto liste = g.groesste.unter(g.knoten[i]);
      // Kept exactly for the root and the subtrees of more than behaltenAb files.
      ASSERT_EQ(liste.has_value(), i == 0 || darunter.size() > f.behaltenAb) << i;
      if (!liste) continue;
      ++gehalten;
      std::vector<GrosseDatei> erwartet;
      for (const auto& [v, d] : darunter) erwartet.push_back({g.knoten[v], d.name, d.groesse, d.mzeit});
      std::sort(erwartet.begin(), erwartet.end(), groesserAls);
      erwartet.resize(std::min(f.k, erwartet.size()));
      ASSERT_EQ(*liste, erwartet) << "directory " << i;
    }
    EXPECT_GT(gehalten, 1u);
  }
}

TEST(GroessteDateien, MitSchwelleDesLaufsNurWasSicherStimmt) {
  // A walk that hands on only files of at least the global threshold (read
  // now and then, as a reader would): every list still answered is exact,
  // the root's always is.
  const Vorlage t = Vorlage::zufall(21, 3000, 10);
  GroessteDateien g(100, 0);  // every list with a file kept: the check must sort them out
  std::vector<Index> knoten(t.v.size());
  Verzeichnisbaum baum("/s");
  Baumaufbau aufbau(baum);
  uint64_t schwelle = 0, ausgelassen = 0;
  int seit = 0;
  for (int i : t.folge) {
    knoten[i] = i == 0 ? 0 : aufbau.verzeichnis(t.tiefe(i), t.v[i].name);
    g.betreten(knoten[i], t.tiefe(i));
    for (const auto& d : t.v[i].dateien) {
      if (++seit % 50 == 0) schwelle = g.globaleSchwelle();
      if (d.groesse < schwelle) {
        ++ausgelassen;
        continue;
      }
      g.datei(d.name, d.groesse, d.mzeit);
    }
  }
  g.fertig();
  g.untergrenze(schwelle);
  ASSERT_GT(ausgelassen, 1000u);
  int beantwortet = 0, offen = 0;
  for (std::size_t i = 0; i < t.v.size(); ++i) {
    const auto liste = g.unter(knoten[i]);
    if (i == 0) {
      ASSERT_TRUE(liste);
    }
    if (!liste) {
      ++offen;
      continue;
    }
    ++beantwortet;
    std::vector<std::pair<int, Vorlage::Datei>> darunter;
    t.alleDateien(static_cast<int>(i), darunter);
    std::vector<GrosseDatei> erwartet;
    for (const auto& [v, d] : darunter) erwartet.push_back({knoten[v], d.name, d.groesse, d.mzeit});
    std::sort(erwartet.begin(), erwartet.end(), groesserAls);
    erwartet.resize(std::min<std::size_t>(100, erwartet.size()));
    ASSERT_EQ(*liste, erwartet) << i;
  }
  // With a global bound the deeper lists mostly cannot be vouched for: that
  // is the price of leaving small files out.
  EXPECT_GE(beantwortet, 1);
  EXPECT_GT(offen, 0);
}

TEST(GroessteDateien, NurTiefeZuerst) {
  GroessteDateien g(3, 0);
  g.betreten(0, 0);
  g.betreten(5, 2);  // no directory open at depth 1: ignored, the file stays with the root
  g.datei("a", 10, 0);
  g.betreten(1, 1);
  g.datei("b", 20, 0);
  g.dateiIn(0, "c", 30, 0);
  g.dateiIn(7, "d", 40, 0);  // nothing open there
  g.fertig();
  EXPECT_EQ(g.unter(5), std::nullopt);
  ASSERT_TRUE(g.unter(1));
  EXPECT_EQ(*g.unter(1), (std::vector<GrosseDatei>{{1, "b", 20, 0}}));
  ASSERT_TRUE(g.unter(0));
  EXPECT_EQ(*g.unter(0), (std::vector<GrosseDatei>{{0, "c", 30, 0}, {1, "b", 20, 0}, {0, "a", 10, 0}}));
}

TEST(GroessteDateien, EineKetteTeiltIhreListe) {
  // /k/a/b/c/d with all files at the bottom: four kept lists, one stored.
  Verzeichnisbaum b("/k");
  Baumaufbau a(b);
  GroessteDateien g(10, 5);
  g.betreten(0, 0);
  for (int t = 1; t <= 4; ++t) g.betreten(a.verzeichnis(t, "e" + std::to_string(t)), t);
  for (int i = 0; i < 50; ++i) g.datei("f" + std::to_string(i), 1000 + i, 0);
  g.fertig();
  EXPECT_EQ(g.gehalten(), 1u);
  for (Index k = 0; k < 5; ++k) {
    ASSERT_TRUE(g.unter(k));
    EXPECT_EQ(g.unter(k)->front().groesse, 1049u);
    EXPECT_EQ(g.unter(k)->size(), 10u);
  }
}

TEST(GroessteDateien, AlsFundlisteMitPfadUndZeit) {
  for (const char* wurzel : {"/", "/home/anna"}) {
    Verzeichnisbaum b(wurzel);
    Baumaufbau a(b);
    const Index briefe = a.verzeichnis(1, "Briefe");
    b.fertig();
    const std::time_t t = 1700000000;
    const std::vector<Dateisatz> l =
        AlsFundliste(b, {{briefe, "Brief an Erna.txt", 4711, t}, {0, "oben.bin", 5, t}, {999, "fremd", 1, t}});
    ASSERT_EQ(l.size(), 2u);  // the foreign node is left out
    char datum[8], uhrzeit[5];
    zeitstempelTexte(t, datum, uhrzeit);
    const std::string w = std::string(wurzel) == "/" ? "/" : std::string(wurzel) + "/";
    EXPECT_EQ(l[0], (Dateisatz{"Brief an Erna.txt", w + "Briefe/", 4711, std::string(datum, 8), std::string(uhrzeit, 5)}));
    EXPECT_EQ(l[1].vollerPfad(), w + "oben.bin");

    // The table of them: path, KB, date and time; sizes right-aligned.
    GroessteDateienModell m;
    m.setzen(l);
    ASSERT_EQ(m.rowCount(), 2);
    ASSERT_EQ(m.columnCount(), 3);
    EXPECT_EQ(m.data(m.index(0, 0), Qt::DisplayRole).toString().toStdString(), w + "Briefe/Brief an Erna.txt");
    EXPECT_EQ(m.data(m.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("5"));  // 4711 bytes
    EXPECT_EQ(m.data(m.index(0, 2), Qt::DisplayRole).toString().toStdString(),
              std::string(datum, 8) + " " + std::string(uhrzeit, 5));
    EXPECT_EQ(m.data(m.index(1, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignVCenter | Qt::AlignRight);
    EXPECT_EQ(m.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Größe in KB"));
    EXPECT_FALSE(m.data(m.index(2, 0), Qt::DisplayRole).isValid());
  }
}

TEST(Baumempfang, WasDerLaufMeldetInSeinerOrdnung) {
  // /w: a (files before and after a/b), mnt (not entered), "x/y" (refused,
  // with something below it), c; the analysed directory's own files last.
  Baumempfang e("/w");
  e.datei(0, "oben", 7, 0);
  ASSERT_TRUE(e.betreten(1, "a"));
  e.datei(1, "vorher", 100, 0);
  ASSERT_TRUE(e.betreten(2, "b"));
  e.datei(2, "tief", 5000, 0);
  e.verlassen(2, 0, 0);
  e.datei(1, "nachher", 20, 0);  // after its subdirectory
  e.verlassen(1, 3, 2);          // and summed files when they were not handed on one by one
  ASSERT_TRUE(e.nichtBetreten(1, "mnt"));
  EXPECT_FALSE(e.betreten(1, "x/y"));
  EXPECT_FALSE(e.betreten(2, "darunter"));
  e.datei(2, "verloren", 999999, 0);
  e.verlassen(1, 888888, 1);
  ASSERT_TRUE(e.betreten(1, "c"));
  e.datei(1, "c1", 1, 0);
  e.verlassen(1, 0, 0);
  e.datei(0, "oben2", 9, 0);
  e.verlassen(0, 0, 0);
  const std::unique_ptr<Analysebaum> r = e.fertig();
  const Verzeichnisbaum& b = r->baum;
  ASSERT_EQ(b.anzahl(), 5u);  // root, a, b, mnt, c
  const Index a = *b.suchen("/w/a"), bb = *b.suchen("/w/a/b"), mnt = *b.suchen("/w/mnt"), c = *b.suchen("/w/c");
  EXPECT_EQ(b.eigeneGroesse(a), 123u);
  EXPECT_EQ(b.dateien(a), 4u);
  EXPECT_EQ(b.gesamt(a), 5123u);
  EXPECT_EQ(b.gesamt(bb), 5000u);
  EXPECT_EQ(b.gesamt(mnt), 0u);
  EXPECT_EQ(b.merkmale(mnt), Verzeichnisbaum::kNichtBetreten);
  EXPECT_EQ(b.gesamt(c), 1u);
  EXPECT_EQ(b.gesamt(0), 5140u);
  EXPECT_EQ(b.kinder(0), (std::vector<Index>{a, mnt, c}));
  const auto groesste = r->groesste.unter(0);
  ASSERT_TRUE(groesste);
  std::vector<std::string> namen;
  for (const GrosseDatei& d : *groesste) namen.push_back(d.name);
  EXPECT_EQ(namen, (std::vector<std::string>{"tief", "vorher", "nachher", "oben2", "oben", "c1"}));
  EXPECT_EQ(groesste->front().verzeichnis, bb);
}

TEST(Ansichtsverlauf, HinabZurueckUndHinauf) {
  Verzeichnisbaum b("/home");
  Baumaufbau a(b);
  const Index anna = a.verzeichnis(1, "anna");
  const Index briefe = a.verzeichnis(2, "Briefe");
  const Index bob = a.verzeichnis(1, "bob");
  b.fertig();
  Ansichtsverlauf v(&b);
  EXPECT_EQ(v.titel(), "Analysiert: /home");
  EXPECT_EQ(v.pfadzeile(), "/home");
  EXPECT_FALSE(v.kannZurueck());
  EXPECT_FALSE(v.kannHoch());
  EXPECT_FALSE(v.hoch());
  EXPECT_FALSE(v.zurueck());
  EXPECT_FALSE(v.oeffnen(0));       // already shown
  EXPECT_FALSE(v.oeffnen(9999));    // not in the tree

  ASSERT_TRUE(v.oeffnen(anna));
  ASSERT_TRUE(v.oeffnen(briefe));
  EXPECT_EQ(v.titel(), "Analysiert: /home/anna/Briefe");
  EXPECT_EQ(v.pfadzeile(), "/home \u203a anna \u203a Briefe");
  // Up goes to the parent and can be gone back.
  ASSERT_TRUE(v.hoch());
  EXPECT_EQ(v.aktuell(), anna);
  ASSERT_TRUE(v.zurueck());
  EXPECT_EQ(v.aktuell(), briefe);
  ASSERT_TRUE(v.zurueck());
  EXPECT_EQ(v.aktuell(), anna);
  ASSERT_TRUE(v.oeffnen(bob));  // a jump sideways
  ASSERT_TRUE(v.zurueck());
  ASSERT_TRUE(v.zurueck());
  EXPECT_EQ(v.aktuell(), 0u);
  EXPECT_FALSE(v.zurueck());

  // A new tree (a new walk of the shown directory) drops the old way back.
  v.oeffnen(anna);
  Verzeichnisbaum neu("/home/anna");
  v.neuerBaum(&neu);
  EXPECT_EQ(v.pfad(), "/home/anna");
  EXPECT_FALSE(v.kannZurueck());
}

TEST(Ansichtsverlauf, NeuEinlesenErsetztNurDenGezeigtenTeil) {
  // /d: a (a1 (tief), a2), b; a is walked again and a1 has gone meanwhile,
  // a3 came.
  Verzeichnisbaum b("/d");
  Baumaufbau x(b);
  x.datei(1);
  const Index a = x.verzeichnis(1, "a");
  x.datei(10);
  const Index a1 = x.verzeichnis(2, "a1");
  x.datei(100);
  const Index tief = x.verzeichnis(3, "tief");
  x.datei(1000);
  x.verzeichnis(2, "a2");
  x.datei(10000);
  const Index bb = x.verzeichnis(1, "b");
  x.datei(100000);
  b.fertig();
  ASSERT_EQ(b.gesamt(0), 111111u);

  Ansichtsverlauf v(&b);
  v.oeffnen(bb);
  v.oeffnen(a);
  v.oeffnen(a1);
  v.oeffnen(tief);
  v.oeffnen(a);  // the way back: 0, b, a, a1, tief

  b.leeren(a);
  Baumaufbau neu(b, a);
  neu.datei(20);
  const Index a2neu = neu.verzeichnisPfad("/d/a/a2");
  neu.datei(20000);
  const Index a3 = neu.verzeichnis(2 - 1, "a3");
  neu.datei(3);
  b.fertig();
  EXPECT_EQ(b.gesamt(a), 20023u);
  EXPECT_EQ(b.gesamt(0), 120024u);  // above it the totals follow
  EXPECT_EQ(b.gesamt(bb), 100000u);  // beside it nothing changes
  EXPECT_EQ(b.kinder(a), (std::vector<Index>{a2neu, a3}));
  EXPECT_EQ(b.suchen("/d/a/a1"), std::nullopt);
  EXPECT_EQ(b.suchen("/d/a/a2"), std::optional<Index>(a2neu));
  EXPECT_EQ(b.pfad(a3), "/d/a/a3");

  // The shown directory is still there; the way back loses what went.
  EXPECT_TRUE(v.nachNeuemLauf());
  EXPECT_EQ(v.aktuell(), a);
  // Of 0, b, a, a1, tief: 0 and b (a is shown, a step to it is none).
  ASSERT_TRUE(v.zurueck());
  EXPECT_EQ(v.aktuell(), bb);
  ASSERT_TRUE(v.zurueck());
  EXPECT_EQ(v.aktuell(), 0u);
  EXPECT_FALSE(v.kannZurueck());

  // Shown below what went: the nearest ancestor still there is shown.
  Ansichtsverlauf w(&b);
  w.oeffnen(a2neu);
  b.leeren(a);
  Baumaufbau wieder(b, a);
  b.fertig();
  EXPECT_FALSE(w.nachNeuemLauf());
  EXPECT_EQ(w.aktuell(), a);
  EXPECT_EQ(w.pfad(), "/d/a");
  EXPECT_EQ(b.gesamt(a), 0u);
}

}  // namespace
}  // namespace dust
