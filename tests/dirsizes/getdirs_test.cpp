// SPDX-License-Identifier: GPL-3.0-or-later
// The directory-size collector through the library loaded by name, on real
// temporary trees; every size against an independent sum of the same files.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "app/analysis/baumempfang.h"
#include "platform/dustlib.h"
#include "tests/support/bibliotheken.h"
#include "tests/support/baum.h"
#include "tests/support/kindprozess.h"

namespace dust::test {
namespace {

// Test host: an array that holds `kapazitaet` records at most, and the displays.
struct VerzHost {
  int32_t kapazitaet = INT32_MAX;
  int32_t gewuenscht = -1;
  std::vector<std::pair<std::string, uint64_t>> eintraege;
  std::vector<std::string> pfadTexte, zahlTexte;
  std::thread::id aufrufer;
  bool fremderFaden = false;  // a host service was called from another thread
  std::function<void(bool pfad, const std::string& text)> beimText;
  int pfadFeld = 0, zahlFeld = 0;
  // With a receiver the host asks for the tree too.
  std::unique_ptr<Baumempfang> empfang;

  int32_t lauf(const std::string& dir, uint64_t* gesamt = nullptr) {
    static const DustDirHostServices dienste{
        [](void*, const void* s) { return static_cast<const std::string*>(s)->c_str(); },
        [](void* h, void*, int32_t w) {
          VerzHost& host = *static_cast<VerzHost*>(h);
          host.pruefeFaden();
          host.gewuenscht = w;
          host.eintraege.resize(static_cast<std::size_t>(std::min(w, host.kapazitaet)));
          return static_cast<int32_t>(host.eintraege.size());
        },
        [](void* h, void*, int32_t k, const DustDirEntry* e) {
          VerzHost& host = *static_cast<VerzHost*>(h);
          host.pruefeFaden();
          EXPECT_GE(k, 1);
          EXPECT_LE(static_cast<std::size_t>(k), host.eintraege.size());
          EXPECT_EQ(e->depth, 1);
          if (k < 1 || static_cast<std::size_t>(k) > host.eintraege.size()) return;
          host.eintraege[static_cast<std::size_t>(k - 1)] = {std::string(e->path, e->path_len), e->size};
        },
        [](void* h, void* anzeige, const char* text) {
          VerzHost& host = *static_cast<VerzHost*>(h);
          host.pruefeFaden();
          const bool pfad = anzeige == &host.pfadFeld;
          (pfad ? host.pfadTexte : host.zahlTexte).emplace_back(text);
          if (host.beimText) host.beimText(pfad, text);
        }};
    static const DustDirHostServices mitBaum = [] {
      DustDirHostServices d = dienste;
      d.StoreTreeStep = [](void* h, const DustDirTreeStep* st) {
        VerzHost& host = *static_cast<VerzHost*>(h);
        host.pruefeFaden();
        const std::string_view name(st->name ? st->name : "", st->name_len);
        if (st->kind == DUSTDIR_ENTER) host.empfang->betreten(st->depth, name);
        if (st->kind == DUSTDIR_NOT_ENTERED) host.empfang->nichtBetreten(st->depth, name);
        if (st->kind == DUSTDIR_LEAVE) host.empfang->verlassen(st->depth, st->own_size, 0);
      };
      return d;
    }();
    aufrufer = std::this_thread::get_id();
    uint64_t eigen = 0;
    const int32_t n = geladeneDustdir().GetDirs(empfang ? &mitBaum : &dienste, this, &dir, &eintraege, &pfadFeld, &zahlFeld,
                                   gesamt ? gesamt : &eigen);
    eintraege.resize(static_cast<std::size_t>(std::max(n, 0)));
    return n;
  }
  void pruefeFaden() {
    if (std::this_thread::get_id() != aufrufer) fremderFaden = true;
  }
  std::map<std::string, uint64_t> alsKarte() const { return {eintraege.begin(), eintraege.end()}; }
  // The entries as "path=size" lines, sorted (the listing order is the file
  // system's: tmpfs lists newest first), each path less its first `ohne` bytes.
  std::string sortiert(std::size_t ohne = 0) const {
    std::vector<std::pair<std::string, uint64_t>> s = eintraege;
    std::sort(s.begin(), s.end());
    std::string text;
    for (const auto& [p, g] : s) text += p.substr(ohne) + "=" + std::to_string(g) + "\n";
    return text;
  }
};

// The descriptors below `bis` that are open.
int offeneDeskriptoren(int bis) {
  int n = 0;
  for (int fd = 0; fd < bis; ++fd) n += fcntl(fd, F_GETFD) != -1;
  return n;
}

std::vector<std::string> listing(const std::string& dir, bool nurVerzeichnisse) {
  std::vector<std::string> r;
  DIR* d = opendir(dir.c_str());
  if (!d) return r;
  while (dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    struct stat st {};
    if (nurVerzeichnisse && (lstat((dir + "/" + e->d_name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) continue;
    r.emplace_back(e->d_name);
  }
  closedir(d);
  return r;
}

// Like `find SUB -xdev ! -type d -printf '%D %i %s\n' | sort -u`, added up.
void summieren(const std::string& dir, dev_t geraet, std::set<std::pair<dev_t, ino_t>>& gesehen, uint64_t& summe) {
  for (const std::string& name : listing(dir, false)) {
    const std::string p = dir + "/" + name;
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (st.st_dev == geraet) summieren(p, geraet, gesehen, summe);
    } else if (gesehen.insert({st.st_dev, st.st_ino}).second) {
      summe += static_cast<uint64_t>(st.st_size);
    }
  }
}

std::map<std::string, uint64_t> unabhaengig(const std::string& wurzel) {
  std::map<std::string, uint64_t> r;
  struct stat w {};
  lstat(wurzel.c_str(), &w);
  for (const std::string& name : listing(wurzel, true)) {
    const std::string p = wurzel + "/" + name;
    struct stat st {};
    lstat(p.c_str(), &st);
    std::set<std::pair<dev_t, ino_t>> gesehen;
    uint64_t summe = 0;
    if (st.st_dev == w.st_dev) summieren(p, w.st_dev, gesehen, summe);
    r[p] = summe;
  }
  return r;
}

void sparsam(const std::string& pfad, off_t groesse) {
  const int fd = open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, groesse), 0);
  close(fd);
}

bool dateiAnlegen(const std::string& pfad, std::size_t groesse) {
  const int fd = open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const std::string inhalt(groesse, 'x');
  const bool ok = write(fd, inhalt.data(), inhalt.size()) == static_cast<ssize_t>(groesse);
  close(fd);
  return ok;
}

// At the existing directory `w`: four subdirectories with three chains 40
// deep side by side, a file on every level and a hard link at the bottom of
// each chain; a listing of several getdents buffers with chains below some of
// its entries; an empty chain.
bool kettenBauen(const std::string& w) {
  auto verzeichnis = [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; };
  for (int s = 0; s < 4; ++s) {
    const std::string oben = w + "/s" + std::to_string(s);
    if (!verzeichnis(oben)) return false;
    for (int k = 0; k < 3; ++k) {
      std::string p = oben;
      for (int t = 0; t < 40; ++t) {
        p += "/k" + std::to_string(k) + "-" + std::to_string(t);
        if (!verzeichnis(p) || !dateiAnlegen(p + "/f", static_cast<std::size_t>(t + 1 + k))) return false;
      }
      if (link((oben + "/k0-0/f").c_str(), (p + "/zweiter-name").c_str()) != 0) return false;
    }
  }
  const std::string breit = w + "/breit";
  if (!verzeichnis(breit)) return false;
  for (int j = 0; j < 1500; ++j) {
    char name[64];
    std::snprintf(name, sizeof name, "/eintrag-mit-einem-recht-langen-namen-%04d", j);
    if (j % 100 != 7) {
      if (!dateiAnlegen(breit + name, static_cast<std::size_t>(j % 11))) return false;
      continue;
    }
    std::string p = breit + name;
    for (int t = 0; t < 30 && verzeichnis(p); ++t) p += "/u" + std::to_string(t);
    if (!dateiAnlegen(p + "-ende", static_cast<std::size_t>(j))) return false;
  }
  std::string leer = w + "/leer";
  for (int t = 0; t < 30; ++t, leer += "/l")
    if (!verzeichnis(leer)) return false;
  return true;
}

// In a child: runs it on the first of its cores only, so the walk has one worker.
bool aufEinenKern() {
  cpu_set_t menge;
  CPU_ZERO(&menge);
  if (sched_getaffinity(0, sizeof menge, &menge) != 0) return false;
  int erster = 0;
  while (erster < CPU_SETSIZE && !CPU_ISSET(erster, &menge)) ++erster;
  CPU_ZERO(&menge);
  CPU_SET(erster, &menge);
  return sched_setaffinity(0, sizeof menge, &menge) == 0;
}

// In a child: the walk of `w` under an open-file limit of `grenze`, on one
// core or on all, against the independent sums; "" when it all agrees.
std::string kettenLauf(const std::string& w, rlim_t grenze, bool einKern) {
  const std::map<std::string, uint64_t> erwartet = unabhaengig(w);
  if (einKern && !aufEinenKern()) _exit(3);
  struct rlimit r {};
  getrlimit(RLIMIT_NOFILE, &r);
  r.rlim_cur = std::min(grenze, r.rlim_max);
  if (setrlimit(RLIMIT_NOFILE, &r) != 0) _exit(3);
  auto offen = [&] { return offeneDeskriptoren(static_cast<int>(r.rlim_cur)); };
  const int vorher = offen();
  VerzHost h;
  uint64_t gesamt = 0;
  std::ostringstream bericht;
  if (h.lauf(w, &gesamt) != static_cast<int32_t>(erwartet.size())) bericht << "Anzahl " << h.eintraege.size() << "\n";
  uint64_t summe = 0;
  const std::map<std::string, uint64_t> gefunden = h.alsKarte();
  for (const auto& [p, g] : erwartet) {
    summe += g;
    const auto f = gefunden.find(p);
    if (f == gefunden.end() || f->second != g)
      bericht << p << " " << (f == gefunden.end() ? 0 : f->second) << " statt " << g << "\n";
  }
  if (gesamt != summe) bericht << "gesamt " << gesamt << " statt " << summe << "\n";
  // Cancelled part-way: never more than the tree holds.
  std::atomic<bool> fertig{false};
  std::thread abbrecher([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    while (!fertig) {
      geladeneDustdir().CancelGetDirs();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  VerzHost teil;
  teil.lauf(w, &gesamt);
  fertig = true;
  abbrecher.join();
  for (const auto& [p, g] : teil.eintraege)
    if (g > erwartet.at(p)) bericht << "abgebrochen " << p << " " << g << " statt bis " << erwartet.at(p) << "\n";
  if (gesamt > summe) bericht << "abgebrochen gesamt " << gesamt << " statt bis " << summe << "\n";
  if (offen() != vorher) bericht << "offen geblieben " << offen() - vorher << "\n";
  return bericht.str();
}

class GetDirs : public ::testing::Test {
 protected:
  Baum baum;
  VerzHost host;

  // `ebenen` levels below the new subdirectory `name`, a file of i+1 bytes
  // and an empty directory on level i; the bytes of all those files.
  uint64_t tieferZweig(const std::string& name, int ebenen) {
    baum.verzeichnis(name);
    std::string ebene = name + "/";
    uint64_t summe = 0;
    for (int i = 0; i < ebenen; ++i) {
      baum.datei(ebene + "f", static_cast<std::size_t>(i + 1));
      summe += static_cast<uint64_t>(i + 1);
      baum.verzeichnis(ebene + "e");
      baum.verzeichnis(ebene + "d");
      ebene += "d/";
    }
    return summe;
  }
};

TEST_F(GetDirs, GroessenWieEineUnabhaengigeSumme) {
  baum.verzeichnis("a");
  baum.verzeichnis("a/tief");
  baum.verzeichnis("a/tief/tiefer");
  baum.datei("a/eins", 100);
  baum.datei("a/tief/zwei", 2000);
  baum.datei("a/tief/tiefer/drei", 30000);
  // Hard links: once within a subdirectory, once in each of two.
  ASSERT_EQ(link(baum.pfad("a/eins").c_str(), baum.pfad("a/tief/eins-link").c_str()), 0);
  baum.verzeichnis("b");
  ASSERT_EQ(link(baum.pfad("a/eins").c_str(), baum.pfad("b/eins-auch").c_str()), 0);
  // A sparse file counts with its apparent size, a link to it with its own.
  baum.verzeichnis("gross");
  sparsam(baum.pfad("gross/riesig"), off_t{64} << 30);
  baum.verzeichnis("zeiger");
  baum.link("zeiger/auf-riesig", baum.pfad("gross/riesig"));
  baum.link("zeiger/auf-verzeichnis", baum.pfad("a"));  // never followed
  baum.link("zeiger-verzeichnis", baum.pfad("a"));       // not a subdirectory
  baum.verzeichnis("leer");
  baum.verzeichnis("nur-leere");
  baum.verzeichnis("nur-leere/x");
  baum.verzeichnis("nur-leere/x/y");
  baum.datei("eigene-datei", 7);  // the analysed directory's own file: no record, but in the total

  uint64_t gesamt = 0;
  ASSERT_EQ(host.lauf(baum.wurzel(), &gesamt), 6);
  const std::map<std::string, uint64_t> erwartet = {
      {baum.pfad("a"), 100 + 2000 + 30000},
      {baum.pfad("b"), 100},
      {baum.pfad("gross"), uint64_t{64} << 30},
      {baum.pfad("zeiger"), baum.pfad("gross/riesig").size() + baum.pfad("a").size()},
      {baum.pfad("leer"), 0},
      {baum.pfad("nur-leere"), 0},
  };
  EXPECT_EQ(host.alsKarte(), erwartet);
  EXPECT_EQ(host.alsKarte(), unabhaengig(baum.wurzel()));
  EXPECT_EQ(gesamt, 100 + 2000 + 30000 + 100 + (uint64_t{64} << 30) + erwartet.at(baum.pfad("zeiger")) + 7 +
                        baum.pfad("a").size());
  EXPECT_FALSE(host.fremderFaden) << "host services are called on the caller's thread only";
  ASSERT_FALSE(host.pfadTexte.empty());
  EXPECT_EQ(host.pfadTexte.front(), baum.wurzel());
  ASSERT_FALSE(host.zahlTexte.empty());
  // The analysed directory and the ten below it.
  EXPECT_EQ(host.zahlTexte.back(), "11");
}

// Every directory of a kept tree as "path=total" lines (flag "!" for one
// not entered), sorted, each path less its first `ohne` bytes.
std::string baumText(const Verzeichnisbaum& b, std::size_t ohne) {
  std::vector<std::string> zeilen;
  for (Verzeichnisbaum::Index k = 1; k < b.anzahl(); ++k) {
    zeilen.push_back(b.pfad(k).substr(ohne) + (b.merkmale(k) & Verzeichnisbaum::kNichtBetreten ? "!" : "") + "=" +
                     std::to_string(b.gesamt(k)));
  }
  std::sort(zeilen.begin(), zeilen.end());
  std::string text;
  for (const std::string& z : zeilen) text += z + "\n";
  return text;
}

TEST_F(GetDirs, DerBaumMitJederTiefeWieEineUnabhaengigeSumme) {
  baum.verzeichnis("a");
  baum.verzeichnis("a/tief");
  baum.verzeichnis("a/tief/tiefer");
  baum.verzeichnis("a/tief/leer");
  baum.datei("a/eins", 100);
  baum.datei("a/tief/zwei", 2000);
  baum.datei("a/tief/tiefer/drei", 30000);
  baum.datei("a/tief/tiefer/vier", 400000);
  baum.verzeichnis("b");
  baum.datei("b/fuenf", 5);
  baum.verzeichnis("b/c d");
  baum.datei("b/c d/sechs", 60);
  baum.link("b/zeiger", baum.pfad("a"));
  baum.datei("eigene", 7);

  // The records and the total stay what they are without the tree.
  uint64_t ohneBaum = 0, mitBaum = 0;
  ASSERT_EQ(host.lauf(baum.wurzel(), &ohneBaum), 2);
  VerzHost h;
  h.empfang = std::make_unique<Baumempfang>(baum.wurzel(), false);
  ASSERT_EQ(h.lauf(baum.wurzel(), &mitBaum), 2);
  EXPECT_EQ(h.alsKarte(), host.alsKarte());
  EXPECT_EQ(mitBaum, ohneBaum);
  EXPECT_FALSE(h.fremderFaden);
  const std::unique_ptr<Analysebaum> r = h.empfang->fertig();
  const Verzeichnisbaum& b = r->baum;
  // Every level against its own sum, and the root against the library's total.
  const uint64_t zeiger = baum.pfad("a").size();
  EXPECT_EQ(baumText(b, baum.wurzel().size() + 1),
            "a/tief/leer=0\na/tief/tiefer=430000\na/tief=432000\na=432100\nb/c d=60\nb=" + std::to_string(65 + zeiger) +
                "\n");
  EXPECT_EQ(b.gesamt(0), ohneBaum);
  // The immediate subdirectories agree with the records.
  for (const auto& [p, g] : host.eintraege) EXPECT_EQ(b.gesamt(*b.suchen(p)), g) << p;
}

TEST_F(GetDirs, ListingOrderAndExactBytes) {
  for (const char* name : {"zebra", "Alpha", "mitte", "a b ", "\xff\xfe-kein-utf8", ".versteckt", "\xc3\xa4rger"})
    baum.verzeichnis(name);
  baum.datei("datei-zwischendrin", 5);
  ASSERT_EQ(host.lauf(baum.wurzel()), 7);
  std::vector<std::string> pfade;
  for (const auto& [p, g] : host.eintraege) pfade.push_back(p);
  std::vector<std::string> erwartet;
  for (const std::string& n : listing(baum.wurzel(), true)) erwartet.push_back(baum.pfad(n));
  EXPECT_EQ(pfade, erwartet);
  // A trailing "/" of the request does not double in the paths.
  VerzHost zweiter;
  ASSERT_EQ(zweiter.lauf(baum.wurzel() + "/"), 7);
  EXPECT_EQ(zweiter.eintraege, host.eintraege);
}

TEST_F(GetDirs, MehrUnterverzeichnisseAlsDasAlteFeldHielt) {
  for (int i = 0; i < 1500; ++i) baum.verzeichnis("v" + std::to_string(i));
  baum.datei("v1499/x", 3);
  EXPECT_EQ(host.lauf(baum.wurzel()), 1500);
  EXPECT_EQ(host.gewuenscht, 1500);
  EXPECT_EQ(host.alsKarte().at(baum.pfad("v1499")), 3u);
  // Never more records than the array holds.
  VerzHost klein;
  klein.kapazitaet = 10;
  EXPECT_EQ(klein.lauf(baum.wurzel()), 10);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(klein.eintraege[i].first, host.eintraege[i].first);
}

TEST_F(GetDirs, UnlesbaresVerzeichnisZaehltWasLesbarIst) {
  baum.verzeichnis("offen");
  baum.verzeichnis("offen/gesperrt");
  baum.datei("offen/sichtbar", 10);
  baum.datei("offen/gesperrt/versteckt", 1000);
  baum.verzeichnis("zu");
  baum.datei("zu/innen", 500);
  ASSERT_EQ(chmod(baum.pfad("offen/gesperrt").c_str(), 0), 0);
  ASSERT_EQ(chmod(baum.pfad("zu").c_str(), 0), 0);
  geladeneDustdir();  // bound before the fork
  // Root reads every directory: the walk runs in a child under an ordinary user then.
  const Kindbericht k = imKind([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    VerzHost h;
    std::ostringstream bericht;
    bericht << h.lauf(baum.wurzel()) << "\n";
    bericht << h.sortiert();  // sizes only, not the listing order
    return bericht.str();
  });
  ASSERT_EQ(k.code, 0);
  EXPECT_EQ(k.text, "2\n" + baum.pfad("offen") + "=10\n" + baum.pfad("zu") + "=0\n");
}

TEST_F(GetDirs, BleibtImEigenenDateisystem) {
  baum.verzeichnis("a");
  baum.verzeichnis("a/fremd");
  baum.datei("a/eigen", 11);
  baum.verzeichnis("einhaengepunkt");
  geladeneDustdir();
  const Kindbericht k = imKind([&] {
    // File systems of their own below "a" and directly below the analysed
    // directory, visible only in this child's mount namespace.
    if (!eigenerMountraum()) _exit(kKeinMountraum);
    for (const char* ziel : {"a/fremd", "einhaengepunkt"}) {
      if (!kleinesDateisystem(baum.pfad(ziel), 1 << 20)) _exit(kKeinMountraum);
      const int fd = open((baum.pfad(ziel) + "/inhalt").c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd < 0 || write(fd, "12345", 5) != 5) _exit(5);
      close(fd);
    }
    std::ostringstream bericht;
    VerzHost h;
    bericht << h.lauf(baum.wurzel()) << "\n";
    for (const auto& [p, g] : h.eintraege) bericht << p << "=" << g << "\n";
    const std::map<std::string, uint64_t> u = unabhaengig(baum.wurzel());
    bericht << (u == h.alsKarte() ? "gleich" : "anders") << "\n";
    // Started inside the other file system, the walk stays there.
    VerzHost drin;
    bericht << drin.lauf(baum.pfad("a/fremd")) << "\n";
    return bericht.str();
  });
  if (k.code == kKeinMountraum) GTEST_SKIP() << "no mount namespace for a second file system";
  ASSERT_EQ(k.code, 0);
  std::map<std::string, std::string> zeilen;
  std::istringstream ein(k.text);
  std::string zeile;
  std::vector<std::string> alle;
  while (std::getline(ein, zeile)) alle.push_back(zeile);
  ASSERT_EQ(alle.size(), 5u) << k.text;
  EXPECT_EQ(alle[0], "2");
  const std::set<std::string> eintraege{alle[1], alle[2]};
  EXPECT_EQ(eintraege, (std::set<std::string>{baum.pfad("a") + "=11", baum.pfad("einhaengepunkt") + "=0"}));
  EXPECT_EQ(alle[3], "gleich");
  EXPECT_EQ(alle[4], "0");
}

TEST_F(GetDirs, TiefeBaeumeUeberDieDateigrenzeHinaus) {
  // 150 levels below one subdirectory, a file and an empty directory on each.
  const uint64_t erwartet = tieferZweig("t", 150);
  baum.verzeichnis("daneben");
  baum.datei("daneben/g", 9);
  geladeneDustdir();
  // Under a limit of 32 open files the walk must still reach the bottom.
  const Kindbericht k = imKind([&] {
    struct rlimit grenze {};
    getrlimit(RLIMIT_NOFILE, &grenze);
    grenze.rlim_cur = std::min<rlim_t>(32, grenze.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &grenze) != 0) _exit(3);
    auto offen = [] { return offeneDeskriptoren(32); };
    const int vorher = offen();
    VerzHost h;
    std::ostringstream bericht;
    bericht << h.lauf(baum.wurzel()) << "\n";
    for (const auto& [p, g] : h.eintraege) bericht << p << "=" << g << "\n";
    // Nothing stays open after the call.
    bericht << "offen " << offen() - vorher << "\n";
    return bericht.str();
  });
  ASSERT_EQ(k.code, 0);
  std::string liste;
  for (const std::string& n : listing(baum.wurzel(), true))
    liste += baum.pfad(n) + "=" + std::to_string(n == "t" ? erwartet : 9) + "\n";
  EXPECT_EQ(k.text, "2\n" + liste + "offen 0\n");
}

TEST_F(GetDirs, TiefeBaeumeUnterKleinerHarterGrenze) {
  // 150 levels below "t" (a file and an empty directory on each) and 24
  // levels of 200-byte names below "p", past PATH_MAX (a file on each), in a
  // process whose hard limit is as small as its soft one: every level counts,
  // on one core and on all.
  const uint64_t inT = tieferZweig("t", 150);
  uint64_t inP = 0;
  baum.verzeichnis("p");
  int fd = open(baum.pfad("p").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string glied(200, 'v');
  for (int i = 0; i < 24; ++i) {
    const int datei = openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(datei, 0);
    const std::string inhalt(static_cast<std::size_t>(1000 + i), 'x');
    ASSERT_EQ(write(datei, inhalt.data(), inhalt.size()), static_cast<ssize_t>(inhalt.size()));
    close(datei);
    inP += inhalt.size();
    ASSERT_EQ(mkdirat(fd, glied.c_str(), 0755), 0);
    const int unter = openat(fd, glied.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(unter, 0);
    close(fd);
    fd = unter;
  }
  close(fd);
  geladeneDustdir();
  std::string erwartet = "2\n";
  for (const std::string& n : listing(baum.wurzel(), true))
    erwartet += baum.pfad(n) + "=" + std::to_string(n == "t" ? inT : inP) + "\n";
  erwartet += "gesamt " + std::to_string(inT + inP) + "\n";
  for (const rlim_t grenze : {16, 24, 32, 64}) {
    for (const bool einKern : {true, false}) {
      SCOPED_TRACE("limit " + std::to_string(grenze) + (einKern ? ", one core" : ", all cores"));
      const Kindbericht k = imKind([&] {
        alarm(60);
        if (einKern && !aufEinenKern()) _exit(3);
        struct rlimit r {};
        getrlimit(RLIMIT_NOFILE, &r);
        r.rlim_cur = r.rlim_max = std::min(grenze, r.rlim_max);
        if (setrlimit(RLIMIT_NOFILE, &r) != 0) _exit(3);
        VerzHost h;
        uint64_t gesamt = 0;
        std::ostringstream bericht;
        bericht << h.lauf(baum.wurzel(), &gesamt) << "\n";
        for (const auto& [p, g] : h.eintraege) bericht << p << "=" << g << "\n";
        bericht << "gesamt " << gesamt << "\n";
        return bericht.str();
      });
      ASSERT_EQ(k.code, 0) << k.text;
      EXPECT_EQ(k.text, erwartet);
    }
  }
}

TEST_F(GetDirs, NebeneinanderTiefeKettenBeiJederDateigrenze) {
  // Deeper than any descriptor budget: ancestors are closed and reopened on
  // the way back, their listings resumed where they stopped (also in the
  // middle of a buffer), on the temporary directory's file system and on a
  // tmpfs, with one worker and with as many as the limit allows.
  ASSERT_TRUE(kettenBauen(baum.wurzel()));
  Baum zweiter;
  geladeneDustdir();
  bool tmpfsGesehen = false;
  for (const bool tmpfs : {false, true}) {
    for (const rlim_t grenze : {16, 20, 32, 48, 1024}) {
      for (const bool einKern : {true, false}) {
        SCOPED_TRACE((tmpfs ? "tmpfs" : "temporary directory") + std::string(", limit ") + std::to_string(grenze) +
                     (einKern ? ", one core" : ", all cores"));
        const Kindbericht k = imKind([&] {
          alarm(120);  // a walk that never ends fails instead of hanging
          std::string w = baum.wurzel();
          if (tmpfs) {
            if (!eigenerMountraum() || !kleinesDateisystem(zweiter.wurzel(), std::size_t{64} << 20))
              _exit(kKeinMountraum);
            w = zweiter.wurzel();
            if (!kettenBauen(w)) _exit(5);
          }
          return kettenLauf(w, grenze, einKern);
        });
        if (tmpfs && k.code == kKeinMountraum) continue;
        tmpfsGesehen |= tmpfs;
        ASSERT_EQ(k.code, 0) << k.text;
        EXPECT_EQ(k.text, "");
      }
    }
  }
  if (!tmpfsGesehen) GTEST_SKIP() << "no mount namespace for the tmpfs cases; the others passed";
}

TEST_F(GetDirs, WartetAufEinenFreienDeskriptor) {
  // With every descriptor taken but two, the walk opens the analysed
  // directory and one below it, then has none for the next: it waits until
  // another thread gives some back instead of skipping, and a cancel still
  // ends the wait.
  baum.verzeichnis("a");
  baum.verzeichnis("a/b");
  baum.verzeichnis("a/b/c");
  baum.datei("a/b/c/f", 300);
  baum.datei("a/b/g", 20);
  baum.verzeichnis("d");
  baum.verzeichnis("d/e");
  baum.datei("d/e/h", 4000);
  geladeneDustdir();
  for (const bool freigeben : {true, false}) {
    SCOPED_TRACE(freigeben ? "descriptors given back" : "cancelled while waiting");
    const Kindbericht k = imKind([&] {
      alarm(60);
      struct rlimit r {};
      getrlimit(RLIMIT_NOFILE, &r);
      r.rlim_cur = std::min<rlim_t>(64, r.rlim_max);
      if (setrlimit(RLIMIT_NOFILE, &r) != 0) _exit(3);
      std::vector<int> belegt;
      for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) belegt.push_back(fd);
      if (errno != EMFILE || belegt.size() < 2) _exit(3);
      for (int i = 0; i < 2; ++i) {
        close(belegt.back());
        belegt.pop_back();
      }
      std::thread helfer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!freigeben) {
          geladeneDustdir().CancelGetDirs();
          return;
        }
        for (int fd : belegt) close(fd);
      });
      VerzHost h;
      uint64_t gesamt = 0;
      std::ostringstream bericht;
      bericht << h.lauf(baum.wurzel(), &gesamt) << "\n";
      helfer.join();
      bericht << h.sortiert() << "gesamt " << gesamt << "\n";
      return bericht.str();
    });
    ASSERT_EQ(k.code, 0) << k.text;
    if (freigeben) {
      EXPECT_EQ(k.text, "2\n" + baum.pfad("a") + "=320\n" + baum.pfad("d") + "=4000\ngesamt 4320\n");
      continue;
    }
    // Cancelled: the call returned, with no more than there is.
    std::istringstream ein(k.text);
    std::string zeile;
    std::getline(ein, zeile);
    EXPECT_LE(std::stoi(zeile), 2);
    while (std::getline(ein, zeile)) {
      const std::size_t gleich = zeile.rfind('=');
      if (gleich == std::string::npos) {
        EXPECT_LE(std::stoull(zeile.substr(zeile.find(' ') + 1)), 4320u);
        continue;
      }
      EXPECT_LE(std::stoull(zeile.substr(gleich + 1)), zeile.compare(0, gleich, baum.pfad("a")) == 0 ? 320u : 4000u);
    }
  }
}

TEST_F(GetDirs, BindMountsWerdenNichtBetreten) {
  // Bind mounts of the same file system: one of a sibling deeper down, one
  // directly below the analysed directory, one of the whole tree into itself
  // and one over a file. None is entered or counted: a file reached through a
  // second mount has a single link, so only the mount tells it.
  baum.verzeichnis("a");
  baum.datei("a/x", 100);
  baum.verzeichnis("a/in");
  baum.datei("a/in/y", 20);
  baum.verzeichnis("a/in/schleife");
  baum.verzeichnis("b");
  baum.datei("b/z", 3);
  baum.verzeichnis("b/spiegel");
  baum.verzeichnis("c");
  baum.verzeichnis("d");
  baum.datei("d/w", 7);
  baum.datei("d/gebunden", 1);
  geladeneDustdir();
  const Kindbericht k = imKind([&] {
    alarm(60);
    if (!eigenerMountraum()) _exit(kKeinMountraum);
    const std::pair<std::string, std::string> bindungen[] = {{baum.pfad("a"), baum.pfad("b/spiegel")},
                                                             {baum.pfad("a"), baum.pfad("c")},
                                                             {baum.wurzel(), baum.pfad("a/in/schleife")},
                                                             {baum.pfad("a/x"), baum.pfad("d/gebunden")}};
    for (const auto& [quelle, ziel] : bindungen)
      if (mount(quelle.c_str(), ziel.c_str(), nullptr, MS_BIND, nullptr) != 0) _exit(kKeinMountraum);
    auto lauf = [&] {
      VerzHost h;
      uint64_t gesamt = 0;
      std::ostringstream bericht;
      bericht << h.lauf(baum.wurzel(), &gesamt) << "\n";
      bericht << h.sortiert(baum.wurzel().size() + 1) << "gesamt " << gesamt << "\n";
      // The kept tree: every mount point there with nothing counted below
      // it (one directly below the analysed directory is known as one
      // before it is opened; a deeper one is opened, found to be another
      // mount and listed empty).
      VerzHost mit;
      mit.empfang = std::make_unique<Baumempfang>(baum.wurzel(), false);
      mit.lauf(baum.wurzel(), &gesamt);
      bericht << baumText(mit.empfang->fertig()->baum, baum.wurzel().size() + 1);
      return bericht.str();
    };
    const std::string alleKerne = lauf();
    if (!aufEinenKern()) _exit(3);
    return alleKerne + lauf();
  });
  if (k.code == kKeinMountraum) GTEST_SKIP() << "no mount namespace for bind mounts";
  ASSERT_EQ(k.code, 0) << k.text;
  const std::string einmal =
      "4\na=120\nb=3\nc=0\nd=7\ngesamt 130\n"
      "a/in/schleife=0\na/in=20\na=120\nb/spiegel=0\nb=3\nc!=0\nd=7\n";
  EXPECT_EQ(k.text, einmal + einmal);
}

TEST_F(GetDirs, EinGrosserTeilbaumWirdGeteilt) {
  // One subdirectory holds nearly everything, a few small ones beside it: the
  // idle workers take over parts of it, and every byte is still counted once.
  baum.verzeichnis("gross");
  for (int i = 0; i < 40; ++i) {
    const std::string d = "gross/d" + std::to_string(i);
    baum.verzeichnis(d);
    for (int j = 0; j < 10; ++j) {
      baum.verzeichnis(d + "/e" + std::to_string(j));
      for (int f = 0; f < 5; ++f) baum.datei(d + "/e" + std::to_string(j) + "/f" + std::to_string(f), 1 + f + j);
    }
    ASSERT_EQ(link(baum.pfad(d + "/e0/f0").c_str(), baum.pfad("gross/l" + std::to_string(i)).c_str()), 0);
  }
  for (const char* klein : {"k1", "k2", "k3"}) {
    baum.verzeichnis(klein);
    baum.datei(std::string(klein) + "/x", 4);
  }
  for (int wiederholung = 0; wiederholung < 5; ++wiederholung) {
    VerzHost h;
    ASSERT_EQ(h.lauf(baum.wurzel()), 4);
    EXPECT_EQ(h.alsKarte(), unabhaengig(baum.wurzel()));
  }
}

TEST_F(GetDirs, AbbruchAusEinemAnderenFaden) {
  for (int i = 0; i < 30; ++i) {
    baum.verzeichnis("v" + std::to_string(i));
    for (int j = 0; j < 30; ++j) baum.datei("v" + std::to_string(i) + "/f" + std::to_string(j), 10);
  }
  const std::map<std::string, uint64_t> voll = unabhaengig(baum.wurzel());

  // Cancelled from another thread while the first display is being taken:
  // nothing more is read, and the call returns at once.
  std::mutex m;
  std::condition_variable cv;
  bool gesehen = false, abgebrochen = false;
  std::thread abbrecher([&] {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return gesehen; });
    geladeneDustdir().CancelGetDirs();
    abgebrochen = true;
    cv.notify_all();
  });
  host.beimText = [&](bool, const std::string&) {
    std::unique_lock<std::mutex> l(m);
    if (gesehen) return;
    gesehen = true;
    cv.notify_all();
    cv.wait(l, [&] { return abgebrochen; });
  };
  const auto anfang = std::chrono::steady_clock::now();
  const int32_t n = host.lauf(baum.wurzel());
  abbrecher.join();
  EXPECT_LT(std::chrono::steady_clock::now() - anfang, std::chrono::seconds(5));
  EXPECT_LE(n, 30);
  uint64_t summe = 0, vollSumme = 0;
  for (const auto& [p, g] : host.eintraege) {
    EXPECT_LE(g, voll.at(p));
    summe += g;
  }
  for (const auto& [p, g] : voll) vollSumme += g;
  EXPECT_LT(summe, vollSumme);

  // The cancel of one call does not reach the next.
  VerzHost danach;
  EXPECT_EQ(danach.lauf(baum.wurzel()), 30);
  EXPECT_EQ(danach.alsKarte(), voll);

  // A cancel during the walk: the call still returns, with no more than there is.
  VerzHost mitten;
  std::atomic<bool> fertig{false};
  std::thread spaeter([&] {
    while (!fertig) {
      geladeneDustdir().CancelGetDirs();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  const int32_t m2 = mitten.lauf(baum.wurzel());
  fertig = true;
  spaeter.join();
  EXPECT_LE(m2, 30);
  for (const auto& [p, g] : mitten.eintraege) EXPECT_LE(g, voll.at(p));
}

TEST_F(GetDirs, NichtLesbarerOderFehlenderPfad) {
  EXPECT_EQ(host.lauf(baum.pfad("gibt-es-nicht")), 0);
  baum.datei("datei", 3);
  EXPECT_EQ(host.lauf(baum.pfad("datei")), 0);
  EXPECT_EQ(host.lauf(""), 0);
  // A directory without subdirectories: no records, but its total.
  uint64_t gesamt = 0;
  EXPECT_EQ(host.lauf(baum.wurzel(), &gesamt), 0);
  EXPECT_EQ(gesamt, 3u);
}

}  // namespace
}  // namespace dust::test

namespace dust::test {
namespace {

// A host that asks for files: every FILE step as "path size mtime", the
// path made from the steps before it.
struct DateiHost {
  uint64_t ab = 0;        // FileSizeWanted
  uint32_t hoechstens = 0;  // LargestFilesWanted
  std::vector<std::string> offen;
  std::multiset<std::string> dateien;
  bool falscheTiefe = false;

  void lauf(const std::string& dir) {
    static const DustDirHostServices d{
        [](void*, const void* s) { return static_cast<const std::string*>(s)->c_str(); },
        [](void*, void*, int32_t) { return int32_t{0}; },
        [](void*, void*, int32_t, const DustDirEntry*) {},
        [](void*, void*, const char*) {},
        [](void* h, const DustDirTreeStep* st) {
          DateiHost& host = *static_cast<DateiHost*>(h);
          const std::string name(st->name ? st->name : "", st->name_len);
          if (st->kind == DUSTDIR_ENTER) {
            host.offen.resize(static_cast<std::size_t>(st->depth));
            host.offen.push_back(host.offen.back() + "/" + name);
          }
          if (st->kind == DUSTDIR_FILE) {
            if (st->depth < 0 || static_cast<std::size_t>(st->depth) >= host.offen.size()) {
              host.falscheTiefe = true;
              return;
            }
            host.dateien.insert(host.offen[static_cast<std::size_t>(st->depth)] + "/" + name + " " +
                                std::to_string(st->own_size) + " " + std::to_string(st->mtime));
          }
        },
        [](void* h) { return static_cast<DateiHost*>(h)->ab; },
        [](void* h) { return static_cast<DateiHost*>(h)->hoechstens; }};
    offen = {dir};
    std::vector<int> feld;
    int pd = 0, cd = 0;
    uint64_t gesamt = 0;
    geladeneDustdir().GetDirs(&d, this, &dir, &feld, &pd, &cd, &gesamt);
  }
};

TEST(GetDirsDateien, JedeGewuenschteDateiMitOrtGroesseUndZeit) {
  Baum baum;
  std::vector<std::pair<std::string, std::size_t>> alle;
  for (int k = 0; k < 4; ++k) {
    baum.verzeichnis("d" + std::to_string(k));
    baum.verzeichnis("d" + std::to_string(k) + "/tief");
  }
  for (int i = 0; i < 60; ++i) {
    const std::string d = "d" + std::to_string(i % 4) + (i % 3 ? "/tief" : "");
    const std::string p = d + "/f" + std::to_string(i);
    baum.datei(p, static_cast<std::size_t>(1 + (i * 7919) % 1000));
    alle.push_back({p, static_cast<std::size_t>(1 + (i * 7919) % 1000)});
  }
  baum.datei("eigen", 5);
  alle.push_back({"eigen", 5});
  // Two names of one file in one subdirectory: handed once, as counted.
  ASSERT_EQ(link(baum.pfad("d1/tief/f1").c_str(), baum.pfad("d1/zweiter-name").c_str()), 0);
  const auto text = [&](const std::string& rel, std::size_t groesse) {
    struct stat st {};
    EXPECT_EQ(lstat(baum.pfad(rel).c_str(), &st), 0);
    return baum.pfad(rel) + " " + std::to_string(groesse) + " " + std::to_string(st.st_mtime);
  };
  std::vector<std::pair<std::size_t, std::string>> nachGroesse;
  for (const auto& [p, g] : alle) nachGroesse.push_back({g, text(p, g)});
  std::sort(nachGroesse.rbegin(), nachGroesse.rend());

  struct Fall {
    const char* was;
    uint64_t ab;
    uint32_t hoechstens;
  };
  for (const Fall& f : {Fall{"all", 0, 0}, Fall{"at least 500", 500, 0}, Fall{"the 5 largest", 0, 5},
                        Fall{"the 5 largest, at least 900", 900, 5}}) {
    SCOPED_TRACE(f.was);
    DateiHost host;
    host.ab = f.ab;
    host.hoechstens = f.hoechstens;
    host.lauf(baum.wurzel());
    EXPECT_FALSE(host.falscheTiefe);
    std::multiset<std::string> muss;
    for (std::size_t i = 0; i < nachGroesse.size(); ++i)
      if (nachGroesse[i].first >= f.ab && (f.hoechstens == 0 || i < f.hoechstens)) muss.insert(nachGroesse[i].second);
    // Every file asked for, each once; the rest only as the files of the run allow.
    const std::string zweifach = baum.pfad("d1/tief/f1") + " ";
    for (const std::string& m : muss) {
      // The file of two names comes by one of them.
      const std::string auch = m.rfind(zweifach, 0) == 0 ? baum.pfad("d1/zweiter-name") + m.substr(zweifach.size() - 1) : m;
      EXPECT_EQ(host.dateien.count(m) + (auch != m ? host.dateien.count(auch) : 0), 1u) << m;
    }
    if (f.ab == 0 && f.hoechstens == 0) {
      EXPECT_EQ(host.dateien.size(), alle.size()) << "each file once, the second name not";
    }
    if (f.hoechstens > 0) {
      EXPECT_LT(host.dateien.size(), alle.size());
    }
    for (const std::string& d : host.dateien) {
      const std::size_t groesse = std::stoull(d.substr(d.find(' ') + 1));
      EXPECT_GE(groesse, f.ab) << d;
    }
  }
}

}  // namespace
}  // namespace dust::test
