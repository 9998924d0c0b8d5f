// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis logic as plain functions: display names, filter, sorts and
// the clipboard text.
#include "app/analysis/analyselogik.h"

#include <gtest/gtest.h>

#include <random>

namespace dust {
namespace {

using V = Verzeichnisgroesse;

TEST(Analyselogik, BeschriftungstiefeUndAnzeigename) {
  struct Fall {
    std::string analysiert, pfad, name;
  };
  const std::vector<Fall> faelle = {
      {"/", "/usr", "usr"},
      {"/", "/.cache", ".cache"},
      {"/home", "/home/anna", "anna"},
      {"/home/anna", "/home/anna/Briefe und Mails", "Briefe und Mails"},
      {"/a/b/c", "/a/b/c/d", "d"},
      {"/home", "/home/anna/tiefer", "anna/tiefer"},  // deeper: everything after the label depth
      {"/home", "/home", "/home"},               // too few "/": the path itself
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(Anzeigename(f.pfad, Beschriftungstiefe(f.analysiert)), f.name) << f.analysiert << " " << f.pfad;
  }
  EXPECT_EQ(Beschriftungstiefe("/"), 1);
  EXPECT_EQ(Beschriftungstiefe("/home"), 2);
  EXPECT_EQ(Beschriftungstiefe("/home/anna"), 3);
}

TEST(Analyselogik, Mindestgroesse) {
  EXPECT_EQ(Mindestgroesse("0"), 0u);
  EXPECT_EQ(Mindestgroesse(""), 0u);
  EXPECT_EQ(Mindestgroesse("100"), 102400u);
  EXPECT_EQ(Mindestgroesse(" 7"), 7168u);
  EXPECT_EQ(Mindestgroesse("12abc"), 12288u);
  EXPECT_EQ(Mindestgroesse("abc"), 0u);
  EXPECT_EQ(Mindestgroesse("99999999999999999999999"), UINT64_MAX / 1024 * 1024);  // no overflow
}

TEST(Analyselogik, Filter) {
  const std::vector<V> roh = {
      {"/data/klein", 1, 102399},  {"/data/genau", 1, 102400},  {"/data/gross", 1, 5000000},
      {"/data/gross/tief", 2, 900000}, {"/anderswo/x", 1, 999999}, {"/dataxyz/y", 1, 999999},
      {"/data/leer", 1, 0},
  };
  auto namen = [](const std::vector<V>& v) {
    std::vector<std::string> r;
    for (const V& e : v) r.push_back(e.pfad);
    return r;
  };
  // A minimum of 100 KB keeps exactly 102400 bytes and drops 102399.
  EXPECT_EQ(namen(Filtern(roh, "/data", Mindestgroesse("100"))),
            (std::vector<std::string>{"/data/genau", "/data/gross"}));
  // 0 keeps every immediate subdirectory, the empty one too; deeper and foreign ones never.
  EXPECT_EQ(namen(Filtern(roh, "/data", 0)),
            (std::vector<std::string>{"/data/klein", "/data/genau", "/data/gross", "/data/leer"}));
  // Under the root every path begins with the analysed path.
  EXPECT_EQ(namen(Filtern(roh, "/", 999999)),
            (std::vector<std::string>{"/data/gross", "/anderswo/x", "/dataxyz/y"}));
  EXPECT_TRUE(Filtern({}, "/data", 0).empty());
}

// The sort as the request describes it, position by position.
void auswahlsortierung(std::vector<V>& v, int art) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    std::size_t best = i;
    for (std::size_t j = i + 1; j < v.size(); ++j) {
      if (art == kNachName ? v[j].pfad < v[best].pfad : v[j].groesse > v[best].groesse) best = j;
    }
    std::swap(v[i], v[best]);
  }
}

TEST(Analyselogik, SortierungenMitDerRegelFuerGleiche) {
  const std::vector<V> roh = {{"/d/b", 1, 10}, {"/d/a", 1, 30}, {"/d/c", 1, 10}, {"/d/a", 1, 20}, {"/d/e", 1, 30}};
  std::vector<V> v = roh;
  Sortieren(v, kKeineSortierung);
  EXPECT_EQ(v, roh);
  Sortieren(v, 7);  // an unknown position keeps the order too
  EXPECT_EQ(v, roh);

  v = roh;
  Sortieren(v, kNachGroesse);
  // Largest first, of two 30s the earlier; the swaps leave "/d/c" before "/d/b".
  EXPECT_EQ(v, (std::vector<V>{{"/d/a", 1, 30}, {"/d/e", 1, 30}, {"/d/a", 1, 20}, {"/d/c", 1, 10}, {"/d/b", 1, 10}}));

  v = roh;
  Sortieren(v, kNachName);
  EXPECT_EQ(v, (std::vector<V>{{"/d/a", 1, 30}, {"/d/a", 1, 20}, {"/d/b", 1, 10}, {"/d/c", 1, 10}, {"/d/e", 1, 30}}));

  // Byte order, not the locale's: upper case before lower case, UTF-8 last.
  std::vector<V> b = {{"/x/\xc3\xa4", 1, 1}, {"/x/b", 1, 1}, {"/x/B", 1, 1}, {"/x/a", 1, 1}};
  Sortieren(b, kNachName);
  EXPECT_EQ(b[0].pfad, "/x/B");
  EXPECT_EQ(b[3].pfad, "/x/\xc3\xa4");

  // Against the plain selection sort on many ties.
  std::mt19937 zufall(4711);
  for (int runde = 0; runde < 200; ++runde) {
    std::vector<V> r;
    const int n = static_cast<int>(zufall() % 60);
    for (int i = 0; i < n; ++i)
      r.push_back({"/p/" + std::string(1, static_cast<char>('a' + zufall() % 5)), 1, zufall() % 6});
    for (int art : {kNachName, kNachGroesse}) {
      std::vector<V> schnell = r, langsam = r;
      Sortieren(schnell, art);
      auswahlsortierung(langsam, art);
      ASSERT_EQ(schnell, langsam) << "round " << runde << " sort " << art;
    }
  }
}

TEST(Analyselogik, Zwischenablagetext) {
  // Two directories: three lines, the last without CR LF.
  const std::vector<V> zwei = {{"/home/anna", 1, 1536}, {"/home/bernd", 1, 1535}};
  const std::optional<std::string> t = Zwischenablagetext(zwei, "/home");
  ASSERT_TRUE(t.has_value());
  const std::string erwartet = "Verzeichnis /home\tGröße in KB\r\n/home/anna" + std::string(256 - 10, ' ') +
                               "\t       2\r\n/home/bernd" + std::string(256 - 11, ' ') + "\t       1";
  EXPECT_EQ(*t, erwartet);

  // Without entries only the first line.
  EXPECT_EQ(Zwischenablagetext({}, "/"), "Verzeichnis /\tGröße in KB");

  // Padding counts characters, not bytes; a path longer than 256 stands whole.
  const std::string umlaut = "/\xc3\xa4";  // two characters, three bytes
  const std::string lang = "/" + std::string(300, 'x');
  const std::optional<std::string> u = Zwischenablagetext({{umlaut, 1, 0}, {lang, 1, 1024 * 1024}}, "/");
  ASSERT_TRUE(u.has_value());
  EXPECT_NE(u->find("\r\n" + umlaut + std::string(254, ' ') + "\t       0\r\n"), std::string::npos);
  EXPECT_NE(u->find("\r\n" + lang + "\t       1024"), std::string::npos);

  // The 64 KB limit: as many lines as fit, and one more is too many.
  const std::string kopf = "Verzeichnis /d\tGröße in KB";
  const std::size_t zeile = 2 + 256 + 1 + 7 + 1;  // one-digit sizes
  const std::size_t passen = (kZwischenablageGrenze - kopf.size()) / zeile;
  std::vector<V> viele(passen, V{"/d/x", 1, 0});
  const std::optional<std::string> voll = Zwischenablagetext(viele, "/d");
  ASSERT_TRUE(voll.has_value());
  EXPECT_LE(voll->size(), kZwischenablageGrenze);
  EXPECT_GT(passen, 230u);
  viele.push_back(V{"/d/x", 1, 0});
  EXPECT_FALSE(Zwischenablagetext(viele, "/d").has_value());
}

TEST(Analyselogik, KilobyteGanzRundet) {
  EXPECT_EQ(KilobyteGanz(0), 0u);
  EXPECT_EQ(KilobyteGanz(511), 0u);
  EXPECT_EQ(KilobyteGanz(512), 1u);
  EXPECT_EQ(KilobyteGanz(1535), 1u);
  EXPECT_EQ(KilobyteGanz(1536), 2u);
  EXPECT_EQ(KilobyteGanz(uint64_t{1} << 40), uint64_t{1} << 30);
}

}  // namespace
}  // namespace dust
