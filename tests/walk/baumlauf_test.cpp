// SPDX-License-Identifier: GPL-3.0-or-later
// The walk core under both libraries: the search (GETFILES) and the analysis
// (GETDIRS) on the same real trees, with few free descriptors, a bind mount,
// a directory swapped for a file and a directory renamed while the walk runs.
// The loaded libraries are driven as the program drives them; where a race
// is to be exact, the libraries' own code is linked here and the swap runs
// at the walk's test seam.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "abi/dustdir.h"
#include "abi/dustfile.h"
#include "platform/dustlib.h"
#include "tests/support/bibliotheken.h"
#include "tests/collector/sammlerhost.h"
#include "tests/support/baum.h"
#include "tests/support/kindprozess.h"
#include "walk/baumlauf.h"

// The libraries' own code, linked into this test as well.
extern "C" int16_t GETFILES(const DustHostServices*, void*, const void*, void*, const void*, void*, void*, int16_t,
                            uint64_t*);
extern "C" int32_t GETDIRS(const DustDirHostServices*, void*, const void*, void*, void*, void*, uint64_t*);

namespace dust::test {
namespace {

// ---------------------------------------------------------------- hosts

// What one search found: the full paths of its records and their sizes.
struct Suche {
  int anzahl = 0;
  uint64_t summe = 0;
  std::vector<std::pair<std::string, uint64_t>> saetze;
};

Suche suchen(const std::string& start, const std::string& muster, bool direkt) {
  SammlerHost h;
  h.oben = 32000;
  Suche s;
  if (direkt) {
    HostString st{start}, m{muster};
    int feld = 0;
    s.anzahl = GETFILES(&SammlerHost::dienste, &h, &st, &feld, &m, &h.pfadAnzeige, &h.zahlAnzeige, 0, &s.summe);
  } else {
    s.anzahl = h.lauf(start, muster, 0, &s.summe);
  }
  for (const Dateisatz& d : h.saetze()) s.saetze.emplace_back(d.vollerPfad(), d.Groesse);
  return s;
}

// What one analysis found: the size of each immediate subdirectory.
struct Analyse {
  int anzahl = 0;
  uint64_t gesamt = 0;
  std::map<std::string, uint64_t> groessen;
};

struct VerzHost {
  std::map<std::string, uint64_t>* ziel = nullptr;
  std::vector<std::pair<std::string, uint64_t>> eintraege;
};

const DustDirHostServices& verzDienste() {
  static const DustDirHostServices d{
      [](void*, const void* s) { return static_cast<const std::string*>(s)->c_str(); },
      [](void* h, void*, int32_t w) {
        static_cast<VerzHost*>(h)->eintraege.resize(static_cast<std::size_t>(w));
        return w;
      },
      [](void* h, void*, int32_t k, const DustDirEntry* e) {
        static_cast<VerzHost*>(h)->eintraege[static_cast<std::size_t>(k - 1)] = {std::string(e->path, e->path_len),
                                                                                e->size};
      },
      [](void*, void*, const char*) {}};
  return d;
}

Analyse analysieren(const std::string& pfad, bool direkt) {
  VerzHost h;
  int feld = 0, pfadFeld = 0, zahlFeld = 0;
  Analyse a;
  a.anzahl = direkt ? GETDIRS(&verzDienste(), &h, &pfad, &feld, &pfadFeld, &zahlFeld, &a.gesamt)
                    : geladeneDustdir().GetDirs(&verzDienste(), &h, &pfad, &feld, &pfadFeld, &zahlFeld, &a.gesamt);
  for (const auto& [p, g] : h.eintraege) a.groessen[p] = g;
  return a;
}

uint64_t groesse(const Analyse& a, const std::string& pfad) {
  const auto it = a.groessen.find(pfad);
  return it == a.groessen.end() ? UINT64_MAX : it->second;
}

// Runs `f` bound to one core (the walks read alone) or to all (with readers).
template <typename F>
auto aufKernen(bool einer, F f) {
  cpu_set_t alt;
  sched_getaffinity(0, sizeof alt, &alt);
  if (einer) {
    cpu_set_t eins;
    CPU_ZERO(&eins);
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &alt)) {
        CPU_SET(c, &eins);
        break;
      }
    sched_setaffinity(0, sizeof eins, &eins);
  }
  auto r = f();
  sched_setaffinity(0, sizeof alt, &alt);
  return r;
}

// The thread counts of every case: the walk alone, and fifteen readers.
const char* const kLeser[] = {"1", "15"};

std::string liste(const Suche& s) {
  std::vector<std::string> z;
  for (const auto& [p, g] : s.saetze) z.push_back(p + " " + std::to_string(g));
  std::sort(z.begin(), z.end());
  std::string t;
  for (const std::string& x : z) t += x + "\n";
  return t;
}

// ---------------------------------------------------------------- a

// 20 chains of 25 levels side by side, one x.bak per level, each of its own size.
uint64_t kettenBauen(const Baum& b) {
  uint64_t summe = 0;
  for (int k = 0; k < 20; ++k) {
    std::string d = "k" + std::to_string(k);
    for (int t = 0; t < 25; ++t) {
      b.verzeichnis(d);
      const std::size_t groesse = 1 + static_cast<std::size_t>(k * 25 + t);
      b.datei(d + "/x.bak", groesse);
      summe += groesse;
      d += "/e";
    }
  }
  return summe;
}

// In a child: a soft limit of 48 open files, of which the host holds `belegt`.
void wenigeDeskriptoren(int belegt) {
  struct rlimit r {};
  getrlimit(RLIMIT_NOFILE, &r);
  r.rlim_cur = 48;
  if (setrlimit(RLIMIT_NOFILE, &r) != 0) _exit(3);
  std::vector<int> offen;
  for (int fd = 0; fd < 48; ++fd)
    if (fcntl(fd, F_GETFD) != -1) offen.push_back(fd);
  for (int n = static_cast<int>(offen.size()); n < belegt; ++n)
    if (open("/dev/null", O_RDONLY) < 0) _exit(3);
}

TEST(Baumlauf, WenigeFreieDeskriptoren) {
  Baum baum;
  const uint64_t summe = kettenBauen(baum);
  SammlerHost::getFiles();
  geladeneDustdir();
  // 36 held as the program may hold them; 42 leave fewer free descriptors
  // than fifteen readers would use at once.
  for (const int belegt : {36, 42})
  for (const char* leser : kLeser) {
    SCOPED_TRACE(std::string(leser) + " thread(s), " + std::to_string(belegt) + " of 48 held");
    const Kindbericht k = imKind([&] {
      alarm(60);
      wenigeDeskriptoren(belegt);
      setenv("DUSTFILE_THREADS", leser, 1);
      const Suche s = suchen(baum.wurzel(), "*.BAK", false);
      std::set<std::string> pfade;
      for (const auto& [p, g] : s.saetze) pfade.insert(p);
      const Analyse a = aufKernen(std::strcmp(leser, "1") == 0, [&] { return analysieren(baum.wurzel(), false); });
      uint64_t kette0 = 0;
      for (int t = 0; t < 25; ++t) kette0 += 1 + static_cast<uint64_t>(t);
      std::ostringstream o;
      o << s.anzahl << " " << pfade.size() << " " << s.summe << "\n"
        << a.anzahl << " " << a.gesamt << " " << groesse(a, baum.pfad("k0")) << "/" << kette0 << "\n";
      return o.str();
    });
    ASSERT_EQ(k.code, 0) << k.text;
    uint64_t kette0 = 0;
    for (int t = 0; t < 25; ++t) kette0 += 1 + static_cast<uint64_t>(t);
    EXPECT_EQ(k.text, "500 500 " + std::to_string(summe) + "\n20 " + std::to_string(summe) + " " +
                          std::to_string(kette0) + "/" + std::to_string(kette0) + "\n");
  }
}

// ---------------------------------------------------------------- b

TEST(Baumlauf, BindMountWirdVonKeinemBetreten) {
  // A directory of the tree bound into it again, directly below the start
  // and deeper down: the search finds each file once, under its own path,
  // and the analysis shows the bound directory with size 0.
  Baum baum;
  baum.verzeichnis("quelle");
  baum.datei("quelle/q.BAK", 10);
  baum.verzeichnis("ziel");
  baum.verzeichnis("tief");
  baum.verzeichnis("tief/ziel");
  baum.datei("tief/t.BAK", 300);
  baum.datei("z.BAK", 2);
  SammlerHost::getFiles();
  geladeneDustdir();
  const Kindbericht k = imKind([&] {
    alarm(60);
    if (!eigenerMountraum()) _exit(kKeinMountraum);
    for (const char* ziel : {"ziel", "tief/ziel"})
      if (mount(baum.pfad("quelle").c_str(), baum.pfad(ziel).c_str(), nullptr, MS_BIND, nullptr) != 0)
        _exit(kKeinMountraum);
    std::string bericht;
    for (const char* leser : kLeser) {
      setenv("DUSTFILE_THREADS", leser, 1);
      bericht += std::string(leser) + ":\n" + liste(suchen(baum.wurzel(), "*.BAK", false));
      const Analyse a = aufKernen(std::strcmp(leser, "1") == 0, [&] { return analysieren(baum.wurzel(), false); });
      for (const auto& [p, g] : a.groessen) bericht += p.substr(baum.wurzel().size() + 1) + "=" + std::to_string(g) + "\n";
      bericht += "gesamt " + std::to_string(a.gesamt) + "\n";
    }
    return bericht;
  });
  if (k.code == kKeinMountraum) GTEST_SKIP() << "no mount namespace for bind mounts";
  ASSERT_EQ(k.code, 0) << k.text;
  const std::string einmal = liste(Suche{3, 0, {{baum.pfad("quelle/q.BAK"), 10}, {baum.pfad("tief/t.BAK"), 300},
                                                {baum.pfad("z.BAK"), 2}}}) +
                             "quelle=10\ntief=300\nziel=0\ngesamt 312\n";
  EXPECT_EQ(k.text, "1:\n" + einmal + "15:\n" + einmal);
}

// ---------------------------------------------------------------- c

bool tauschen(const std::string& a, const std::string& b) {
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// The swap tree below s/: a directory "k" (with a selected file inside) and a
// file "dat.TXT" that trade places, a selected file "neu.BAK" and a directory
// "ordner" (with a selected file inside) that trade places.
struct Tauschbaum {
  Baum baum;
  Tauschbaum() {
    baum.verzeichnis("s");
    baum.verzeichnis("s/k");
    baum.datei("s/k/innen.BAK", 100);
    baum.datei("s/dat.TXT", 7);
    baum.datei("s/neu.BAK", 3);
    baum.verzeichnis("s/ordner");
    baum.datei("s/ordner/tief.BAK", 50);
    baum.datei("s/a.BAK", 1);
  }
  static constexpr uint64_t kBytes = 161;
  // Every record a file that the pattern selects, none twice.
  static std::string fehler(const Suche& s) {
    std::string f;
    std::set<std::string> gesehen;
    for (const auto& [p, g] : s.saetze) {
      const std::string name = p.substr(p.rfind('/') + 1);
      std::string endung = name.substr(name.rfind('.') == std::string::npos ? 0 : name.rfind('.') + 1);
      for (char& c : endung) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (endung != "BAK") f += "not selected: " + p + "\n";
      if (!gesehen.insert(p).second) f += "twice: " + p + "\n";
    }
    return f;
  }
};

std::atomic<int> gTauschRunde{0};
std::string gTauschWurzel;

// At the walk's seam: right before "k" is looked at (its status, or its
// opening) the swap of k and dat.TXT, right before the status of "neu.BAK"
// the swap of neu.BAK and ordner; once each per walk.
void tauschHaken(int wo, const char*, const char* name) {
  if (std::strcmp(name, "k") == 0 && (gTauschRunde.fetch_or(1) & 1) == 0)
    tauschen(gTauschWurzel + "/s/k", gTauschWurzel + "/s/dat.TXT");
  if (wo == 0 && std::strcmp(name, "neu.BAK") == 0 && (gTauschRunde.fetch_or(2) & 2) == 0)
    tauschen(gTauschWurzel + "/s/neu.BAK", gTauschWurzel + "/s/ordner");
}

TEST(Baumlauf, VerzeichnisWirdZurDateiGenauAmHaken) {
  // Exact: the swaps happen between the listing and the walk's look at the
  // entry. What
  // an entry is now decides: "k", a file now, meets the name test and is no
  // record; "neu.BAK", a directory now, is entered. One thread and fifteen
  // give the same records; the analysis never counts more than there is.
  std::string ergebnis[2];
  for (int i = 0; i < 2; ++i) {
    Tauschbaum t;
    gTauschWurzel = t.baum.wurzel();
    gTauschRunde.store(0);
    walk::setzeHaken(tauschHaken);
    Suche s;
    {
      const Umgebungswert leser("DUSTFILE_THREADS", kLeser[i]);
      s = suchen(t.baum.wurzel(), "*.BAK", true);
    }
    walk::setzeHaken(nullptr);
    EXPECT_EQ(gTauschRunde.load(), 3) << "both swaps ran";
    EXPECT_EQ(Tauschbaum::fehler(s), "") << kLeser[i];
    std::vector<std::string> pfade;
    for (const auto& [p, g] : s.saetze) pfade.push_back(p.substr(t.baum.wurzel().size()));
    std::sort(pfade.begin(), pfade.end());
    for (const std::string& p : pfade) ergebnis[i] += p + "\n";
    // The first swap leaves "k" a file that is no record; the second makes
    // "neu.BAK" the directory that is entered whenever it was seen as one
    // (its listing position decides whether "ordner" took it first).
    for (const auto& [p, g] : s.saetze) EXPECT_NE(p, t.baum.pfad("s/k")) << kLeser[i];

    // The analysis of the same swaps, on one core and on all.
    for (const bool einer : {true, false}) {
      Tauschbaum u;
      gTauschWurzel = u.baum.wurzel();
      gTauschRunde.store(0);
      walk::setzeHaken(tauschHaken);
      const Analyse a = aufKernen(einer, [&] { return analysieren(u.baum.wurzel(), true); });
      walk::setzeHaken(nullptr);
      EXPECT_EQ(gTauschRunde.load(), 3);
      EXPECT_LE(groesse(a, u.baum.pfad("s")), Tauschbaum::kBytes) << (einer ? "one core" : "all cores");
      EXPECT_LE(a.gesamt, Tauschbaum::kBytes);
    }
  }
  EXPECT_EQ(ergebnis[0], ergebnis[1]) << "one thread and fifteen";
}

// A host of the analysis that asks for every file: each FILE step as the
// path of the directory its depth names, from the ENTER steps before it.
struct StufenHost {
  std::vector<std::string> offen;
  std::map<std::string, uint64_t> dateien;
  bool falscheTiefe = false;
  uint64_t summe = 0;

  uint64_t lauf(const std::string& dir) {
    static const DustDirHostServices d{
        [](void*, const void* s) { return static_cast<const std::string*>(s)->c_str(); },
        [](void*, void*, int32_t) { return int32_t{0}; },
        [](void*, void*, int32_t, const DustDirEntry*) {},
        [](void*, void*, const char*) {},
        [](void* h, const DustDirTreeStep* st) {
          StufenHost& host = *static_cast<StufenHost*>(h);
          const std::string name(st->name ? st->name : "", st->name_len);
          const auto tiefe = static_cast<std::size_t>(std::max<int>(st->depth, 0));
          if (st->kind == DUSTDIR_ENTER) {
            if (st->depth < 1 || tiefe > host.offen.size()) {
              host.falscheTiefe = true;
              return;
            }
            host.offen.resize(tiefe);
            host.offen.push_back(host.offen.back() + "/" + name);
          } else if (st->kind == DUSTDIR_FILE) {
            if (st->depth < 0 || tiefe >= host.offen.size()) {
              host.falscheTiefe = true;
              return;
            }
            host.dateien[host.offen[tiefe] + "/" + name] += st->own_size;
            host.summe += st->own_size;
          }
        },
        [](void*) { return uint64_t{0}; },
        [](void*) { return uint32_t{0}; }};
    offen = {dir};
    int feld = 0, pfadFeld = 0, zahlFeld = 0;
    uint64_t gesamt = 0;
    GETDIRS(&d, this, &dir, &feld, &pfadFeld, &zahlFeld, &gesamt);
    return gesamt;
  }
};

TEST(Baumlauf, DieStufenDesBaumsBeimTauschAmHaken) {
  // "k", a directory when listed and a file when it is opened, is left
  // without being entered: the files of "s" listed after it still name the
  // depth of "s". Each FILE step's path (its directory by depth, its name)
  // is there after the walk, whatever its type now, and every file counted
  // comes as a step.
  for (const bool einer : {true, false}) {
    SCOPED_TRACE(einer ? "one core" : "all cores");
    Tauschbaum t;
    // Enough files in "s" that some are listed after "k".
    for (int i = 0; i < 40; ++i) t.baum.datei("s/nach" + std::to_string(i) + ".dat", 2);
    gTauschWurzel = t.baum.wurzel();
    gTauschRunde.store(0);
    walk::setzeHaken(tauschHaken);
    StufenHost host;
    const uint64_t gesamt = aufKernen(einer, [&] { return host.lauf(t.baum.wurzel()); });
    walk::setzeHaken(nullptr);
    EXPECT_EQ(gTauschRunde.load(), 3);
    EXPECT_FALSE(host.falscheTiefe);
    EXPECT_EQ(host.summe, gesamt);
    EXPECT_LE(gesamt, Tauschbaum::kBytes + 80);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(host.dateien.count(t.baum.pfad("s/nach" + std::to_string(i) + ".dat")), 1u) << i;
    for (const auto& [p, g] : host.dateien) {
      struct stat st {};
      EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
    }
  }
}

TEST(Baumlauf, VerzeichnisWirdZurDateiInEinerSchleife) {
  // The same swaps in a loop from a second thread while the loaded libraries
  // walk again and again: never a record the pattern does not select, never
  // more bytes than the tree holds.
  Tauschbaum t;
  SammlerHost::getFiles();
  geladeneDustdir();
  std::atomic<bool> halt{false};
  std::thread tauscher([&] {
    while (!halt.load()) {
      tauschen(t.baum.pfad("s/k"), t.baum.pfad("s/dat.TXT"));
      tauschen(t.baum.pfad("s/neu.BAK"), t.baum.pfad("s/ordner"));
    }
  });
  std::string fehler;
  for (int runde = 0; runde < 400 && fehler.empty(); ++runde) {
    for (const char* leser : {"1", "2", "4"}) {
      const Umgebungswert l("DUSTFILE_THREADS", leser);
      fehler += Tauschbaum::fehler(suchen(t.baum.wurzel(), "*.BAK", false));
    }
    const Analyse a = analysieren(t.baum.wurzel(), false);
    if (a.gesamt > Tauschbaum::kBytes) fehler += "analysis: " + std::to_string(a.gesamt) + " bytes\n";
  }
  halt.store(true);
  tauscher.join();
  EXPECT_EQ(fehler, "");
}

// ---------------------------------------------------------------- d

// A chain of 40 levels t/l01/l02/…/l40 beside t/l01x (a chain of 40 of its
// own), one file per level, every file of its own size: a file walked twice
// shows by its size.
struct Kettenbaum {
  Baum baum;
  uint64_t bytes = 0;
  int dateien = 0;
  Kettenbaum() {
    baum.verzeichnis("t");
    for (const char* anfang : {"t/l01", "t/l01x"}) {
      std::string d = anfang;
      for (int i = 1; i <= 40; ++i) {
        baum.verzeichnis(d);
        const std::size_t groesse = 1000 + static_cast<std::size_t>(dateien);
        baum.datei(d + "/f.BAK", groesse);
        bytes += groesse;
        ++dateien;
        char name[8];
        std::snprintf(name, sizeof name, "/l%02d", i + 1);
        d += name;
      }
    }
  }
  // No file twice (by its size), no more bytes than the tree holds.
  std::string fehler(const Suche& s) const {
    std::string f;
    std::set<uint64_t> groessen;
    for (const auto& [p, g] : s.saetze)
      if (!groessen.insert(g).second) f += "twice: " + p + "\n";
    if (s.summe > bytes) f += "search: " + std::to_string(s.summe) + " bytes\n";
    return f;
  }
  std::string fehler(const Analyse& a) const {
    const uint64_t t = groesse(a, baum.pfad("t"));
    return t > bytes || a.gesamt > bytes ? "analysis: " + std::to_string(t) + " bytes\n" : "";
  }
};

// In a child: so few descriptors that a deep walk cannot hold its chain open.
void knappeDeskriptoren() {
  struct rlimit r {};
  getrlimit(RLIMIT_NOFILE, &r);
  r.rlim_cur = 20;
  if (setrlimit(RLIMIT_NOFILE, &r) != 0) _exit(3);
}

std::atomic<int> gUmbenannt{0};
std::string gKettenWurzel;

// At the walk's seam: once the walk opens the 20th level of either chain,
// l01 and l01x trade names.
void kettenHaken(int wo, const char*, const char* name) {
  if (wo == 1 && std::strcmp(name, "l20") == 0 && gUmbenannt.fetch_add(1) == 0)
    tauschen(gKettenWurzel + "/t/l01", gKettenWurzel + "/t/l01x");
}

TEST(Baumlauf, UmbenanntWaehrendDesLaufsGenauAmHaken) {
  const Kettenbaum kb;
  SammlerHost::getFiles();
  const Kindbericht k = imKind([&] {
    alarm(60);
    knappeDeskriptoren();
    std::string bericht;
    gKettenWurzel = kb.baum.wurzel();
    for (const char* leser : kLeser) {
      gUmbenannt.store(0);
      walk::setzeHaken(kettenHaken);
      setenv("DUSTFILE_THREADS", leser, 1);
      const Suche s = suchen(kb.baum.wurzel(), "*.BAK", true);
      if (gUmbenannt.load() == 0) bericht += "no rename\n";
      bericht += kb.fehler(s);
      for (const bool einer : {true, false}) {
        gUmbenannt.store(0);
        const Analyse a = aufKernen(einer, [&] { return analysieren(kb.baum.wurzel(), true); });
        if (gUmbenannt.load() == 0) bericht += "no rename\n";
        bericht += kb.fehler(a);
      }
      walk::setzeHaken(nullptr);
    }
    return bericht;
  });
  ASSERT_EQ(k.code, 0) << k.text;
  EXPECT_EQ(k.text, "");
}

TEST(Baumlauf, UmbenanntWaehrendDesLaufsInEinerSchleife) {
  // l01 and l01x trade names in a loop while the loaded libraries walk with
  // 20 descriptors (so ancestors are given up and opened again).
  const Kettenbaum kb;
  SammlerHost::getFiles();
  geladeneDustdir();
  const Kindbericht k = imKind([&] {
    alarm(100);
    knappeDeskriptoren();
    std::atomic<bool> halt{false};
    std::thread tauscher([&] {
      while (!halt.load()) tauschen(kb.baum.pfad("t/l01"), kb.baum.pfad("t/l01x"));
    });
    std::string fehler;
    for (int runde = 0; runde < 150 && fehler.empty(); ++runde) {
      for (const char* leser : {"1", "4"}) {
        setenv("DUSTFILE_THREADS", leser, 1);
        fehler += kb.fehler(suchen(kb.baum.wurzel(), "*.BAK", false));
      }
      fehler += kb.fehler(analysieren(kb.baum.wurzel(), false));
      fehler += kb.fehler(aufKernen(true, [&] { return analysieren(kb.baum.wurzel(), false); }));
    }
    halt.store(true);
    tauscher.join();
    return fehler;
  });
  ASSERT_EQ(k.code, 0) << k.text;
  EXPECT_EQ(k.text, "");
}

TEST(Baumlauf, GrosseListingsAuchOhneProc) {
  // Readers with descriptor tables of their own share the status calls of a
  // big listing by opening it again through /proc; with an empty file system
  // over /proc they leave each listing to its reader, and both libraries
  // still give the same records in the same order and the same sizes.
  Baum baum;
  for (int d = 0; d < 4; ++d) {
    const std::string o = "g" + std::to_string(d);
    baum.verzeichnis(o);
    for (int i = 0; i < 1500; ++i) baum.datei(o + "/" + std::to_string(i) + (i % 3 ? ".txt" : ".BAK"), 1 + i % 7 + d);
    baum.verzeichnis(o + "/u");
    baum.datei(o + "/u/x.BAK", 5);
  }
  SammlerHost::getFiles();
  geladeneDustdir();
  const Kindbericht k = imKind([&] {
    alarm(60);
    auto lauf = [&](const char* leser) {
      setenv("DUSTFILE_THREADS", leser, 1);
      std::string t;
      for (const auto& [p, g] : suchen(baum.wurzel(), "*.BAK", false).saetze) t += p + " " + std::to_string(g) + "\n";
      const Analyse a = aufKernen(std::strcmp(leser, "1") == 0, [&] { return analysieren(baum.wurzel(), false); });
      for (const auto& [p, g] : a.groessen) t += p + "=" + std::to_string(g) + "\n";
      return t + "gesamt " + std::to_string(a.gesamt) + "\n";
    };
    const std::string erwartet = lauf("1");
    std::string bericht;
    if (std::count(erwartet.begin(), erwartet.end(), '\n') != 4 * 501 + 4 + 1) bericht += "reference:\n" + erwartet;
    if (lauf("15") != erwartet) bericht += "with /proc, 15 readers: differs\n";
    if (!eigenerMountraum() || !kleinesDateisystem("/proc", 1 << 20)) _exit(kKeinMountraum);
    if (access("/proc/self/fd", F_OK) == 0) return std::string("/proc still there");
    for (const char* leser : {"1", "4", "15"})
      if (lauf(leser) != erwartet) bericht += std::string("without /proc, ") + leser + " readers: differs\n";
    return bericht;
  });
  if (k.code == kKeinMountraum) GTEST_SKIP() << "no mount namespace";
  ASSERT_EQ(k.code, 0) << k.text;
  EXPECT_EQ(k.text, "");
}

// A timer signal every 20 µs: reads of a listing are cut short mid-buffer.
void unterbrechen(bool an) {
  struct sigaction sa {};
  sa.sa_handler = [](int) {};
  sa.sa_flags = SA_RESTART;
  sigaction(SIGALRM, &sa, nullptr);
  const itimerval t{{0, an ? 20 : 0}, {0, an ? 20 : 0}};
  setitimer(ITIMER_REAL, &t, nullptr);
}

TEST(Baumlauf, GrosseListingsWerdenGanzGelesen) {
  // Listings of many reads (about 190 KB of entries each), read by the walk
  // itself (the start directory) and by readers, on tmpfs, ext4 and btrfs,
  // also with a signal cutting reads short: no entry is lost, each counts
  // with its own size, and the search finds every one.
  SammlerHost::getFiles();
  geladeneDustdir();
  for (const char* typ : {"tmpfs", "ext4", "btrfs"}) {
    Baum baum;
    baum.verzeichnis("fs");
    const Kindbericht k = imKind([&] {
      alarm(120);
      const std::string fs = baum.pfad("fs");
      if (!eigenerMountraum()) _exit(kKeinMountraum);
      const bool da = std::strcmp(typ, "tmpfs") == 0 ? kleinesDateisystem(fs, 64u << 20)
                                                   : abbildDateisystem(fs, baum.pfad("abbild"), typ, 256u << 20);
      if (!da) _exit(kKeinMountraum);
      // Names of 40 bytes and more: about 64 bytes of entry each.
      const std::string lang(36, 'n');
      uint64_t oben = 0, unten = 0;
      auto fuellen = [&](const std::string& d, int n, uint64_t& summe) {
        for (int i = 0; i < n; ++i) {
          const std::size_t g = 1 + static_cast<std::size_t>(i % 97);
          baum.datei(d + "/" + lang + std::to_string(i) + ".BAK", g);
          summe += g;
        }
      };
      fuellen("fs", 3000, oben);
      baum.verzeichnis("fs/gross");
      fuellen("fs/gross", 3000, unten);
      baum.verzeichnis("fs/gross/leer");
      std::string bericht;
      for (const bool signale : {false, true}) {
        for (const char* leser : kLeser) {
          setenv("DUSTFILE_THREADS", leser, 1);
          unterbrechen(signale);
          const Analyse a = aufKernen(std::strcmp(leser, "1") == 0, [&] { return analysieren(fs, false); });
          const Suche s = suchen(fs, "*.BAK", false);
          unterbrechen(false);
          const std::string wie = std::string(typ) + (signale ? ", signals, " : ", ") + leser + " readers: ";
          if (a.gesamt != oben + unten || groesse(a, fs + "/gross") != unten)
            bericht += wie + "sizes " + std::to_string(a.gesamt) + " / " + std::to_string(groesse(a, fs + "/gross")) +
                       ", expected " + std::to_string(oben + unten) + " / " + std::to_string(unten) + "\n";
          uint64_t gefunden = 0;
          for (const auto& [p, g] : s.saetze) gefunden += g;
          if (s.saetze.size() != 6000 || gefunden != oben + unten)
            bericht += wie + std::to_string(s.saetze.size()) + " records of " + std::to_string(gefunden) + " bytes\n";
        }
      }
      return bericht;
    });
    if (k.code == kKeinMountraum) {
      std::printf("%s: no file system of its own here, skipped\n", typ);
      continue;
    }
    ASSERT_EQ(k.code, 0) << typ << ": " << k.text;
    EXPECT_EQ(k.text, "") << typ;
  }
}

// ---------------------------------------------------------------- reads that wait

// The threads that opened a directory in this walk (lock-free: a lock here
// could put a thread to sleep and pass for a wait for the disk).
std::atomic<long> gOeffner[256];
std::atomic<bool> gPlatteWartet{false};

void plattenHaken(int wo, const char*, const char*) {
  if (wo != 1) return;
  const long tid = static_cast<long>(syscall(SYS_gettid));
  for (std::atomic<long>& platz : gOeffner) {
    long frei = 0;
    if (platz.load() == tid || platz.compare_exchange_strong(frei, tid) || frei == tid) break;
  }
  // Asleep in the kernel, as a read that waits for a quick disk.
  if (gPlatteWartet.load()) usleep(100);
}

int oeffnerZahl() {
  int n = 0;
  for (std::atomic<long>& platz : gOeffner) n += platz.load() != 0;
  return n;
}

TEST(Baumlauf, LeserFolgenDerPlatte) {
  // Reads in flight follow the disk, whatever the cores: on one core the
  // walk reads alone while its reads are quick, and readers join it once
  // they wait; on two cores the two readers become more. The same for the
  // search and the analysis; the records and sizes stay those of the walk
  // alone.
  Baum baum;
  kettenBauen(baum);
  const char* alt = std::getenv("DUSTFILE_THREADS");
  const std::string altWert = alt ? alt : "";
  unsetenv("DUSTFILE_THREADS");
  auto ergebnis = [&](bool suche) {
    if (suche) return liste(suchen(baum.wurzel(), "*.bak", true));
    std::string t;
    const Analyse a = analysieren(baum.wurzel(), true);
    for (const auto& [p, g] : a.groessen) t += p + "=" + std::to_string(g) + "\n";
    return t + "gesamt " + std::to_string(a.gesamt);
  };
  const std::string erwartet[2] = {ergebnis(false), ergebnis(true)};
  cpu_set_t erlaubt;
  ASSERT_EQ(sched_getaffinity(0, sizeof erlaubt, &erlaubt), 0);
  std::vector<int> kerne;
  for (int c = 0; c < CPU_SETSIZE && kerne.size() < 2; ++c)
    if (CPU_ISSET(c, &erlaubt)) kerne.push_back(c);
  struct Fall {
    std::size_t kerne;
    bool wartet;
    int wenigstens, hoechstens;  // threads that opened directories, the walk's included
  };
  const Fall faelle[] = {{1, false, 1, 1}, {1, true, 2, 17}, {2, true, 4, 17}};
  for (const bool suche : {false, true}) {
    for (const Fall& f : faelle) {
      if (f.kerne > kerne.size()) continue;
      cpu_set_t menge;
      CPU_ZERO(&menge);
      for (std::size_t i = 0; i < f.kerne; ++i) CPU_SET(kerne[i], &menge);
      ASSERT_EQ(sched_setaffinity(0, sizeof menge, &menge), 0);
      for (std::atomic<long>& platz : gOeffner) platz.store(0);
      gPlatteWartet.store(f.wartet);
      walk::setzeHaken(plattenHaken);
      const std::string e = ergebnis(suche);
      walk::setzeHaken(nullptr);
      sched_setaffinity(0, sizeof erlaubt, &erlaubt);
      const std::string fall = std::string(suche ? "search, " : "analysis, ") + std::to_string(f.kerne) +
                               (f.wartet ? " core(s), slow disk" : " core(s), quick reads");
      EXPECT_EQ(e, erwartet[suche]) << fall;
      EXPECT_GE(oeffnerZahl(), f.wenigstens) << fall;
      EXPECT_LE(oeffnerZahl(), f.hoechstens) << fall;
    }
  }
  if (alt) setenv("DUSTFILE_THREADS", altWert.c_str(), 1);
}

}  // namespace
}  // namespace dust::test
