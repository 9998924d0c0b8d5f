// SPDX-License-Identifier: GPL-3.0-or-later
// Collecting the candidates through the walk core, and comparing them.
#include "duplicates/sammeln.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "duplicates/doppelte.h"
#include "tests/duplicates/testdateien.h"
#include "tests/support/baum.h"
#include "tests/support/kindprozess.h"

namespace dust::doppelt {
namespace {

using testdaten::schreiben;

// The groups as text: each member's names (relative to `wurzel`) joined by
// '+', members by ',', groups by ';', everything sorted.
std::string gruppenText(const Kandidaten& k, const std::string& wurzel, const std::atomic<bool>* abbruch = nullptr) {
  std::vector<std::string> gruppen;
  Optionen o;
  o.abbruch = abbruch;
  vergleichen(k, o, [&](Gruppe&& g) {
    std::vector<std::string> mitglieder;
    for (const Mitglied& m : g.mitglieder) {
      std::vector<std::string> namen;
      for (uint32_t n : m.namen) namen.push_back(k.pfad(n).substr(wurzel.size()));
      std::sort(namen.begin(), namen.end());
      std::string t;
      for (const std::string& n : namen) t += (t.empty() ? "" : "+") + n;
      mitglieder.push_back(t);
    }
    std::sort(mitglieder.begin(), mitglieder.end());
    std::string t;
    for (const std::string& m : mitglieder) t += (t.empty() ? "" : ",") + m;
    gruppen.push_back(t);
  });
  std::sort(gruppen.begin(), gruppen.end());
  std::string t;
  for (const std::string& g : gruppen) t += g + ";";
  return t;
}

void baumBauen(const test::Baum& b) {
  const std::string foto(300000, 'f');
  b.verzeichnis("fotos");
  b.verzeichnis("fotos/handy");
  b.verzeichnis("kopie");
  schreiben(b.pfad("fotos/a.jpg"), foto);
  schreiben(b.pfad("fotos/handy/a.jpg"), foto);
  ASSERT_EQ(::link(b.pfad("fotos/a.jpg").c_str(), b.pfad("kopie/a-link.jpg").c_str()), 0);
  schreiben(b.pfad("kopie/brief \xff.txt"), "Hallo");
  schreiben(b.pfad("brief.txt"), "Hallo");
  schreiben(b.pfad("anders.txt"), "Hallx");
  b.datei("leer1", 0);
  b.datei("leer2", 0);
  b.link("verweis.txt", "brief.txt");
  ASSERT_EQ(::mkfifo(b.pfad("fifo").c_str(), 0644), 0);
}

TEST(Kandidatensammlung, UeberDenBaumlauf) {
  test::Baum b;
  ASSERT_NO_FATAL_FAILURE(baumBauen(b));
  Kandidaten k;
  Sammelauftrag a;
  a.start = b.wurzel();
  const Sammelbilanz s = kandidatenSammeln(a, k);
  EXPECT_TRUE(s.vollstaendig);
  // Regular files above length 0 only: no link, no FIFO, no empty file.
  EXPECT_EQ(s.dateien, 6u);
  EXPECT_EQ(k.dateien.size(), 6u);
  for (const Datei& d : k.dateien) EXPECT_EQ(d.mtimeNsek, kNsekUnbekannt);
  EXPECT_EQ(gruppenText(k, b.wurzel() + "/"),
            "brief.txt,kopie/brief \xff.txt;fotos/a.jpg+kopie/a-link.jpg,fotos/handy/a.jpg;");
}

TEST(Kandidatensammlung, AuslassenUndAbbruch) {
  test::Baum b;
  ASSERT_NO_FATAL_FAILURE(baumBauen(b));
  Kandidaten k;
  Sammelauftrag a;
  a.start = b.wurzel() + "/";
  a.auslassen = [](const char* verz, std::size_t vl, const char* name, std::size_t nl) {
    return std::string(name, nl) == "a.jpg" && std::string(verz, vl).find("/handy/") != std::string::npos;
  };
  const Sammelbilanz s = kandidatenSammeln(a, k);
  EXPECT_EQ(s.ausgelassen, 1u);
  EXPECT_EQ(s.dateien, 5u);
  // The photo's other copy left out: its two names are one file, no group.
  EXPECT_EQ(gruppenText(k, b.wurzel() + "/"), "brief.txt,kopie/brief \xff.txt;");

  std::atomic<bool> abbruch{true};
  Kandidaten k2;
  Sammelauftrag c;
  c.start = b.wurzel();
  c.abbruch = &abbruch;
  EXPECT_FALSE(kandidatenSammeln(c, k2).vollstaendig);
}

// The walk enters no mount point: a bind mount of a directory below the
// start adds no second path to its files.
TEST(Kandidatensammlung, KeinBindMount) {
  test::Baum b;
  ASSERT_NO_FATAL_FAILURE(baumBauen(b));
  b.verzeichnis("gebunden");
  const test::Kindbericht r = test::imKind([&]() -> std::string {
    if (!test::eigenerMountraum() ||
        ::mount(b.pfad("fotos").c_str(), b.pfad("gebunden").c_str(), nullptr, MS_BIND, nullptr))
      ::_exit(test::kKeinMountraum);
    Kandidaten k;
    Sammelauftrag a;
    a.start = b.wurzel();
    kandidatenSammeln(a, k);
    return gruppenText(k, b.wurzel() + "/");
  });
  if (r.code == test::kKeinMountraum) GTEST_SKIP() << "no mount namespace here";
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.text, "brief.txt,kopie/brief \xff.txt;fotos/a.jpg+kopie/a-link.jpg,fotos/handy/a.jpg;");
}

}  // namespace
}  // namespace dust::doppelt
