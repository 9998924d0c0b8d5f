// SPDX-License-Identifier: GPL-3.0-or-later
// The walk with reader threads against the sequential walk of the same tree:
// the same records, displays and counts, in the same order, also when the
// walk stops while the readers are ahead.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "tests/collector/sammlerhost.h"
#include "tests/support/kindprozess.h"

namespace dust::test {
namespace {

// Runs `lauf` with the environment variable `name` set to `wert`, then puts the earlier value back.
template <typename F>
auto mitUmgebung(const char* name, const char* wert, F lauf) {
  const Umgebungswert gesetzt(name, wert);
  return lauf();
}

// Runs `lauf` with the given number of reader threads (1: the sequential walk).
template <typename F>
auto mitLesern(const char* zahl, F lauf) {
  return mitUmgebung("DUSTFILE_THREADS", zahl, lauf);
}

// About 5,000 directories: a wide branch of 3,000 siblings, a deep branch of
// 400 levels, a big listing of 6,000 files with subdirectories among them
// (its status calls are shared among idle readers) and a random part, with
// files of every pattern's kind before, between and after the subdirectories.
class GrosserBaum : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    baum = new Baum;
    std::mt19937 zufall(4711);
    const char* namen[] = {"a.BAK", "b.bak", "c.OLD", "d.txt", "e~", "f.EX_", "g", "h.SIK", "i.doc.BAK"};
    auto dateien = [&](const std::string& ort, int n) {
      for (int i = 0; i < n; ++i) {
        const std::string name = std::to_string(i) + namen[zufall() % 9];
        baum->datei(ort + name, zufall() % 4 == 0 ? 0 : 1 + zufall() % 100);
      }
    };
    baum->verzeichnis("breit");
    for (int i = 0; i < 3000; ++i) {
      const std::string ort = "breit/v" + std::to_string(i);
      baum->verzeichnis(ort);
      dateien(ort + "/", static_cast<int>(zufall() % 3));
    }
    std::string tief = "tief";
    baum->verzeichnis(tief);
    for (int i = 0; i < 400; ++i) {
      dateien(tief + "/", 2);
      tief += "/t";
      baum->verzeichnis(tief);
    }
    baum->verzeichnis("gross");
    for (int i = 0; i < 6; ++i) {
      dateien("gross/", 1000);
      baum->verzeichnis("gross/u" + std::to_string(i));
      dateien("gross/u" + std::to_string(i) + "/", 3);
    }
    std::vector<std::string> ordner = {"zufall"};
    baum->verzeichnis("zufall");
    for (int i = 0; i < 1600; ++i) {
      const std::string ort = ordner[zufall() % ordner.size()] + "/z" + std::to_string(i);
      baum->verzeichnis(ort);
      ordner.push_back(ort);
      dateien(ort + "/", static_cast<int>(zufall() % 6));
    }
    dateien("", 20);
  }
  static void TearDownTestSuite() {
    delete baum;
    baum = nullptr;
  }
  static Baum* baum;
};
Baum* GrosserBaum::baum = nullptr;

struct Lauf {
  int16_t ergebnis = 0;
  uint64_t summe = 0;
  std::vector<Dateisatz> saetze;
  std::vector<std::string> ereignisse;
};

Lauf laufen(const std::string& start, const std::string& muster, int16_t oben, int16_t startCount = 0,
            std::function<void(SammlerHost&, Anzeige&, const std::string&)> beimText = {}) {
  SammlerHost h;
  h.oben = oben;
  if (beimText) h.beimText = [&h, &beimText](Anzeige& a, const std::string& t) { beimText(h, a, t); };
  Lauf l;
  l.summe = 3;
  l.ergebnis = h.lauf(start, muster, startCount, &l.summe);
  l.saetze = h.saetze();
  l.ereignisse = h.ereignisse;
  return l;
}

// Runs `lauf` with read-ahead bound to `verzeichnisse` directories.
template <typename F>
auto mitVorausGrenze(const char* verzeichnisse, F lauf) {
  return mitUmgebung("DUSTFILE_READAHEAD", verzeichnisse, lauf);
}

TEST_F(GrosserBaum, ParallelWieSequentiell) {
  for (const char* muster : {"*.SIK; *.BAK; *.OLD", "*", "?", "*.TXT"}) {
    const Lauf einzeln = mitLesern("1", [&] { return laufen(baum->wurzel(), muster, 32766); });
    ASSERT_GT(einzeln.saetze.size(), 100u) << muster;
    for (const char* leser : {"2", "8", "40", "8, read-ahead 20"}) {
      const bool gebunden = std::strchr(leser, ',') != nullptr;
      const Lauf parallel = mitLesern(leser, [&] {
        return gebunden ? mitVorausGrenze("20", [&] { return laufen(baum->wurzel(), muster, 32766); })
                        : laufen(baum->wurzel(), muster, 32766);
      });
      EXPECT_EQ(parallel.ergebnis, einzeln.ergebnis) << muster << ", readers " << leser;
      EXPECT_EQ(parallel.summe, einzeln.summe) << muster << ", readers " << leser;
      ASSERT_EQ(parallel.saetze.size(), einzeln.saetze.size()) << muster << ", readers " << leser;
      for (std::size_t i = 0; i < einzeln.saetze.size(); ++i)
        ASSERT_EQ(parallel.saetze[i], einzeln.saetze[i]) << muster << ", readers " << leser << ", record " << i;
      // Every display and store in the same order, the directories without a hit included.
      EXPECT_TRUE(parallel.ereignisse == einzeln.ereignisse) << muster << ", readers " << leser;
    }
  }
}

TEST_F(GrosserBaum, KapazitaetWaehrendDieLeserVorausSind) {
  // The array fills up deep in the tree, at several points; the readers are
  // far ahead by then (the host is slow to take the first texts).
  for (int16_t oben : {0, 9, 399, 1000}) {
    for (int16_t start : {int16_t{0}, int16_t{5}}) {
      auto langsam = [](SammlerHost& h, Anzeige&, const std::string&) {
        if (h.ereignisse.size() < 20) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      };
      const Lauf einzeln = mitLesern("1", [&] { return laufen(baum->wurzel(), "*", oben, start, langsam); });
      const Lauf parallel = mitLesern("8", [&] { return laufen(baum->wurzel(), "*", oben, start, langsam); });
      // Read-ahead at its bound holds the readers back, never the walk.
      const Lauf gebunden = mitLesern("8", [&] {
        return mitVorausGrenze("10", [&] { return laufen(baum->wurzel(), "*", oben, start, langsam); });
      });
      EXPECT_TRUE(gebunden.ereignisse == einzeln.ereignisse) << oben;
      EXPECT_EQ(gebunden.summe, einzeln.summe) << oben;
      EXPECT_EQ(parallel.ergebnis, std::max<int16_t>(start, oben + 1)) << oben;
      EXPECT_EQ(parallel.ergebnis, einzeln.ergebnis) << oben;
      EXPECT_EQ(parallel.summe, einzeln.summe) << oben;
      EXPECT_TRUE(parallel.saetze == einzeln.saetze) << oben;
      EXPECT_TRUE(parallel.ereignisse == einzeln.ereignisse) << oben;
      if (oben >= start) {
        ASSERT_FALSE(parallel.ereignisse.empty());
        EXPECT_EQ(parallel.ereignisse.back(), "Z:" + std::to_string(oben + 1)) << "nothing after the last record";
      }
    }
  }
  // The next walk after a stop starts afresh.
  const Lauf danach = mitLesern("8", [&] { return laufen(baum->wurzel(), "*", 32766); });
  const Lauf einzeln = mitLesern("1", [&] { return laufen(baum->wurzel(), "*", 32766); });
  EXPECT_TRUE(danach.saetze == einzeln.saetze);
}

TEST_F(GrosserBaum, LeserHaltenKeineDateiDesHostsOffen) {
  // The readers' own descriptor tables copy none of the host's files: a pipe
  // whose writing end the host closes while the readers run reads as ended
  // at once.
  int rohr[2];
  ASSERT_EQ(pipe2(rohr, O_CLOEXEC | O_NONBLOCK), 0);
  std::string gesehen;
  const Lauf l = mitLesern("8", [&] {
    return laufen(baum->wurzel(), "*", 32766, 0, [&](SammlerHost& h, Anzeige& a, const std::string&) {
      if (&a != &h.zahlAnzeige || h.elemente.size() != 800) return;
      close(rohr[1]);
      char c;
      const ssize_t n = read(rohr[0], &c, 1);
      gesehen = n == 0 ? "end" : n < 0 && errno == EAGAIN ? "still open" : "read " + std::to_string(n);
    });
  });
  close(rohr[0]);
  EXPECT_GT(l.saetze.size(), 800u);
  EXPECT_EQ(gesehen, "end");
}

TEST_F(GrosserBaum, AbbruchWaehrendDieLeserVorausSind) {
  const Lauf ganz = mitLesern("1", [&] { return laufen(baum->wurzel(), "*.SIK; *.BAK; *.OLD", 32766); });
  ASSERT_GT(ganz.saetze.size(), 1000u);

  // From the host's own work at a display, and from another thread while the
  // walk runs: the records are a prefix of the whole walk's, and nothing is
  // shown or stored after the cancel took effect.
  for (std::size_t bei : {std::size_t{1}, std::size_t{57}, std::size_t{800}}) {
    for (bool ausThread : {false, true}) {
      std::size_t ereignisseBeimAbbruch = 0;
      std::thread abbrecher;
      std::atomic<bool> los{false};
      if (ausThread) {
        abbrecher = std::thread([&] {
          while (!los.load()) std::this_thread::yield();
          SammlerHost::cancelGetFiles()();
        });
      }
      const Lauf l = mitLesern("8", [&] {
        return laufen(baum->wurzel(), "*.SIK; *.BAK; *.OLD", 32766, 0,
                      [&](SammlerHost& h, Anzeige& a, const std::string&) {
                        if (&a != &h.zahlAnzeige || h.elemente.size() != bei) return;
                        if (!ausThread) {
                          SammlerHost::cancelGetFiles()();
                          ereignisseBeimAbbruch = h.ereignisse.size();
                          return;
                        }
                        // The other thread's request lands while the walk goes on.
                        los.store(true);
                        abbrecher.join();
                        ereignisseBeimAbbruch = h.ereignisse.size();
                      });
      });
      if (abbrecher.joinable()) abbrecher.join();
      ASSERT_EQ(l.saetze.size(), bei) << bei << (ausThread ? " from a thread" : "");
      EXPECT_EQ(l.ereignisse.size(), ereignisseBeimAbbruch) << "nothing after the cancel";
      EXPECT_EQ(l.ergebnis, static_cast<int16_t>(bei));
      uint64_t summe = 3;
      for (std::size_t i = 0; i < bei; ++i) {
        EXPECT_EQ(l.saetze[i], ganz.saetze[i]);
        summe += ganz.saetze[i].Groesse;
      }
      EXPECT_EQ(l.summe, summe);
      EXPECT_TRUE(std::equal(l.ereignisse.begin(), l.ereignisse.end(), ganz.ereignisse.begin()));
    }
  }

  // A cancel from another thread at an arbitrary moment, while the walk may
  // be waiting for a reader: the walk ends with a prefix of the whole walk.
  for (int verzug : {0, 1, 5, 20}) {
    std::thread abbrecher([verzug] {
      std::this_thread::sleep_for(std::chrono::milliseconds(verzug));
      SammlerHost::cancelGetFiles()();
    });
    const Lauf l = mitLesern("8", [&] { return laufen(baum->wurzel(), "*.SIK; *.BAK; *.OLD", 32766); });
    abbrecher.join();
    ASSERT_LE(l.saetze.size(), ganz.saetze.size());
    EXPECT_TRUE(std::equal(l.saetze.begin(), l.saetze.end(), ganz.saetze.begin())) << verzug;
    EXPECT_TRUE(std::equal(l.ereignisse.begin(), l.ereignisse.end(), ganz.ereignisse.begin())) << verzug;
  }
}

// Threads of this process now.
int threadZahl() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

TEST_F(GrosserBaum, LeserNachDenKernen) {
  // As many as the cores the process may use (the reads here wait for no
  // disk, so no more are added), none beside the caller on one core:
  // the most counted while the walk shows its directories, in a child that
  // has no threads of the test's own.
  struct Fall {
    std::vector<int> kerne;
    int leser;
  };
  std::vector<Fall> faelle = {{{0}, 0}};
  cpu_set_t erlaubt;
  ASSERT_EQ(sched_getaffinity(0, sizeof erlaubt, &erlaubt), 0);
  std::vector<int> frei;
  for (int c = 0; c < CPU_SETSIZE && frei.size() < 2; ++c)
    if (CPU_ISSET(c, &erlaubt)) frei.push_back(c);
  faelle[0].kerne = {frei[0]};
  if (frei.size() == 2) faelle.push_back({frei, 2});
  SammlerHost::getFiles();  // bound before the fork
  for (const Fall& f : faelle) {
    const Kindbericht k = imKind([&] {
      cpu_set_t menge;
      CPU_ZERO(&menge);
      for (int c : f.kerne) CPU_SET(c, &menge);
      if (sched_setaffinity(0, sizeof menge, &menge) != 0) _exit(3);
      unsetenv("DUSTFILE_THREADS");
      const int vorher = threadZahl();
      int gezaehlt = -1;
      const Lauf l = laufen(baum->wurzel(), "*.BAK", 32766, 0, [&](SammlerHost& h, Anzeige& a, const std::string&) {
        if (&a == &h.pfadAnzeige) gezaehlt = std::max(gezaehlt, threadZahl() - vorher);
      });
      return std::to_string(gezaehlt) + " " + std::to_string(l.saetze.size());
    });
    ASSERT_EQ(k.code, 0);
    EXPECT_EQ(k.text.substr(0, k.text.find(' ')), std::to_string(f.leser)) << f.kerne.size() << " cores";
    EXPECT_NE(k.text.substr(k.text.find(' ') + 1), "0");
  }
}

}  // namespace
}  // namespace dust::test
