// SPDX-License-Identifier: GPL-3.0-or-later
// tree-bench: what the kept tree of an analysis costs on a large synthetic
// tree: bytes per directory (counted and resident), building per directory,
// the largest files per file offered, and the data part of a drill-down
// step (children by size and the nested treemap of the shown directory).
//   tree-bench [DIRECTORIES] [FILES_PER_DIRECTORY]   (default 1000000 8)
//   tree-bench --pfad DIR    the same figures for a real tree (read with
//                            nftw, on DIR's file system only)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QStringList>
#include <QImage>
#include <QPainter>

#include "app/analysis/groesstedateien.h"
#include "app/analysis/kachelansicht.h"
#include "app/analysis/analyselogik.h"
#include "app/analysis/kachelung.h"
#include "app/analysis/verzeichnisbaum.h"

namespace {

using Uhr = std::chrono::steady_clock;
double ms(Uhr::time_point a, Uhr::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

long residentKb() {
  std::ifstream f("/proc/self/status");
  std::string zeile;
  while (std::getline(f, zeile)) {
    if (zeile.rfind("VmRSS:", 0) == 0) return std::atol(zeile.c_str() + 6);
  }
  return 0;
}

// A depth-first stream of a tree of `anzahl` directories: fan-out 10, names
// of 4 … 20 bytes, `dateien` files each (sizes spread over six decades).
struct Strom {
  struct V {
    int tiefe;
    std::string name;
  };
  std::vector<V> v;
  Strom(std::size_t anzahl, unsigned saat) {
    std::mt19937 rng(saat);
    v.reserve(anzahl);
    // Breadth of 10 per level, emitted depth first by a counter per level.
    std::vector<int> offen = {0};
    std::size_t n = 1;
    auto name = [&] {
      std::string s(4 + rng() % 17, 'a');
      for (char& c : s) c = static_cast<char>('a' + rng() % 26);
      return s;
    };
    v.push_back({0, ""});
    std::function<void(int)> tief = [&](int t) {
      for (int i = 0; i < 10 && n < anzahl; ++i) {
        v.push_back({t, name()});
        ++n;
        if (t < 6) tief(t + 1);
      }
    };
    while (n < anzahl) tief(1);
  }
};

// A real directory read once with nftw (preorder, no mount point entered,
// links not followed) into a stream; a directory's files may come after its
// subdirectories, as they do in a walk. The tree and the largest files are
// then timed over the stream, apart from the reading.
struct Satz {
  int tiefe;  // of the directory (verzeichnis) or of the file's directory
  bool verzeichnis;
  uint64_t groesse;
  int64_t mzeit;
  std::string name;
};
std::vector<Satz>* gStrom = nullptr;

int echtEintrag(const char* pfad, const struct stat* st, int typ, struct FTW* ftw) {
  const char* name = pfad + ftw->base;
  if (typ == FTW_D || typ == FTW_DNR) {
    gStrom->push_back({ftw->level, true, 0, 0, ftw->level == 0 ? std::string() : std::string(name)});
  } else if (typ == FTW_F || typ == FTW_SL || typ == FTW_SLN) {
    gStrom->push_back({ftw->level - 1, false, static_cast<uint64_t>(st->st_size), st->st_mtim.tv_sec, name});
  }
  return 0;
}

int echterBaum(const char* pfad) {
  std::vector<Satz> strom;
  gStrom = &strom;
  auto t0 = Uhr::now();
  if (nftw(pfad, echtEintrag, 64, FTW_PHYS | FTW_MOUNT) != 0) {
    std::perror(pfad);
    return 1;
  }
  auto t1 = Uhr::now();
  const long vorher = residentKb();
  dust::Verzeichnisbaum baum(pfad);
  dust::Baumaufbau aufbau(baum);
  std::size_t dateien = 0;
  for (const Satz& s : strom) {
    if (!s.verzeichnis) {
      aufbau.dateiIn(static_cast<std::size_t>(s.tiefe), s.groesse);
      ++dateien;
    } else if (s.tiefe > 0) {
      aufbau.verzeichnis(s.tiefe, s.name);
    }
  }
  baum.fertig();
  auto t2 = Uhr::now();
  dust::GroessteDateien groesste;
  {
    std::size_t k = 0;
    for (const Satz& s : strom) {
      if (s.verzeichnis) {
        groesste.betreten(static_cast<dust::Verzeichnisbaum::Index>(k++), s.tiefe);
      } else {
        groesste.dateiIn(static_cast<std::size_t>(s.tiefe), s.name, s.groesse, s.mzeit);
      }
    }
    groesste.fertig();
  }
  auto t3 = Uhr::now();
  const long nachher = residentKb();
  std::printf("%s: %zu directories, %zu other entries, %.1f MB in all (nftw read it in %.0f ms)\n", pfad,
              baum.anzahl(), dateien, baum.gesamt(0) / 1048576.0, ms(t0, t1));
  std::printf("  tree: %.1f bytes per directory, %.2f MB held; built in %.2f ms (%.1f ns per entry)\n",
              double(baum.speicher()) / baum.anzahl(), baum.speicher() / 1048576.0, ms(t1, t2),
              ms(t1, t2) * 1e6 / double(strom.size()));
  std::printf("  largest 100 files: %zu lists, %.2f MB held; %.1f ns per file offered\n", groesste.gehalten(),
              groesste.speicher() / 1048576.0, ms(t2, t3) * 1e6 / double(dateien));
  std::printf("  resident growth for both: %.2f MB (compare ncdu's resident size on the same tree)\n",
              (nachher - vorher) / 1024.0);
  std::printf("kept-bytes: %zu\n", baum.speicher() + groesste.speicher());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--pfad") == 0) return echterBaum(argv[2]);
  const std::size_t anzahl = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const int dateien = argc > 2 ? std::atoi(argv[2]) : 8;
  const Strom strom(anzahl, 1);
  std::mt19937_64 rng(2);
  std::vector<uint64_t> groessen(anzahl * dateien);
  for (uint64_t& g : groessen) g = uint64_t(std::pow(10.0, std::uniform_real_distribution<>(1, 7)(rng)));
  const std::vector<std::string> dateinamen = {"bericht.pdf", "IMG_2041.jpg", "a.out", "Makefile",
                                               "notizen-zum-treffen.txt", "data.bin", "x", "libfoo.so.1.2.3"};

  // The tree alone.
  const long vorher = residentKb();
  auto t0 = Uhr::now();
  dust::Verzeichnisbaum baum("/synthetisch");
  {
    dust::Baumaufbau aufbau(baum);
    std::size_t d = 0;
    for (std::size_t i = 0; i < strom.v.size(); ++i) {
      if (i > 0) aufbau.verzeichnis(strom.v[i].tiefe, strom.v[i].name);
      for (int j = 0; j < dateien; ++j) aufbau.datei(groessen[d++]);
    }
    baum.fertig();
  }
  auto t1 = Uhr::now();
  const long nachher = residentKb();
  std::size_t namen = 0;
  for (const auto& v : strom.v) namen += v.name.size();
  std::printf("tree: %zu directories (fan-out 10, depth 6, names %.1f bytes on average), %d files each\n",
              baum.anzahl(), double(namen) / anzahl, dateien);
  std::printf("  held: %.1f bytes per directory (40 in the record, the rest names and block slack)\n",
              double(baum.speicher()) / baum.anzahl());
  std::printf("  resident: %.1f bytes per directory (%.1f MB)\n", (nachher - vorher) * 1024.0 / baum.anzahl(),
              (nachher - vorher) / 1024.0);
  std::printf("  building: %.1f ns per directory, with its files and the totals\n",
              ms(t0, t1) * 1e6 / baum.anzahl());

  // The largest files: a run over the same stream with every file offered.
  for (uint64_t behaltenAb : {1000ull, 100ull}) {
    dust::GroessteDateien groesste(100, behaltenAb);
    std::vector<dust::Verzeichnisbaum::Index> knoten(1, 0);
    auto t2 = Uhr::now();
    std::size_t d = 0;
    for (std::size_t i = 0; i < strom.v.size(); ++i) {
      groesste.betreten(static_cast<dust::Verzeichnisbaum::Index>(i), strom.v[i].tiefe);
      for (int j = 0; j < dateien; ++j, ++d) groesste.datei(dateinamen[d % dateinamen.size()], groessen[d], 0);
    }
    groesste.fertig();
    auto t3 = Uhr::now();
    std::printf("largest 100, lists kept for subtrees of more than %llu files: %.1f ns per file offered, "
                "%zu lists, %.1f MB (%.2f bytes per directory)\n",
                static_cast<unsigned long long>(behaltenAb), ms(t2, t3) * 1e6 / double(groessen.size()),
                groesste.gehalten(), groesste.speicher() / 1048576.0, double(groesste.speicher()) / anzahl);
  }
  {
    dust::Bestenliste l(100);
    auto t2 = Uhr::now();
    for (std::size_t d = 0; d < groessen.size(); ++d) {
      if (l.lohnt(groessen[d])) l.anbieten({0, dateinamen[d % dateinamen.size()], groessen[d], 0});
    }
    auto t3 = Uhr::now();
    std::printf("largest 100, one global min-heap: %.2f ns per file offered\n", ms(t2, t3) * 1e6 / double(groessen.size()));
  }

  // A drill-down step's data: the shown directory's children by size and
  // its nested treemap, for the root (10 children, a million below) and for
  // a directory of 100000 subdirectories.
  // The painted step too: the treemap widget laid out anew and drawn
  // (offscreen, 1200 x 800), as a key press in it would.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  dust::Kachelansicht ansicht;
  ansicht.resize(1200, 800);
  QImage bild(1200, 800, QImage::Format_RGB32);
  auto schritt = [&](const dust::Verzeichnisbaum& b, dust::Verzeichnisbaum::Index k, const char* was) {
    double gemalt = 1e9;
    for (int runde = 0; runde < 5; ++runde) {
      auto a = Uhr::now();
      ansicht.setzen(&b, k);
      QPainter p(&bild);
      ansicht.render(&p);
      p.end();
      gemalt = std::min(gemalt, ms(a, Uhr::now()));
    }
    std::printf("drill-down painted, %s: %.2f ms (goal <= 30)\n", was, gemalt);
    double bestes = 1e9;
    std::size_t kacheln = 0;
    for (int runde = 0; runde < 5; ++runde) {
      auto a = Uhr::now();
      const auto kinder = b.kinderNachGroesse(k);
      const auto karte = dust::Verschachteln(b, k, {0, 0, 1200, 800});
      auto e = Uhr::now();
      bestes = std::min(bestes, ms(a, e));
      kacheln = karte.size();
      (void)kinder;
    }
    std::printf("drill-down data, %s: %.2f ms (goal <= 30), %zu tiles\n", was, bestes, kacheln);
    // What the analysis window does besides on a step: the shown
    // directory's entries from the tree, filtered, sorted by size, and the
    // bar and row labels.
    double fenster = 1e9;
    for (int runde = 0; runde < 5; ++runde) {
      auto a = Uhr::now();
      std::vector<dust::Verzeichnisgroesse> roh;
      const std::string pfad = b.pfad(k);
      const std::string basis = pfad == "/" ? pfad : pfad + "/";
      for (dust::Verzeichnisbaum::Index c : b.kinder(k)) {
        std::string p = basis;
        p.append(b.name(c));
        roh.push_back({std::move(p), 1, b.gesamt(c)});
      }
      auto ergebnis = dust::Filtern(std::move(roh), pfad, 0);
      dust::Sortieren(ergebnis, dust::kNachGroesse);
      const int tiefe = dust::Beschriftungstiefe(pfad);
      QStringList namen;
      for (const auto& e : ergebnis) {
        const std::string n = dust::Anzeigename(e.pfad, tiefe);
        namen << QFile::decodeName(QByteArray(n.data(), static_cast<qsizetype>(n.size())));
      }
      fenster = std::min(fenster, ms(a, Uhr::now()));
    }
    std::printf("drill-down window entries, %s: %.2f ms; with the painted treemap %.2f ms (goal <= 30)\n", was,
                fenster, fenster + gemalt);
  };
  schritt(baum, 0, "the root of the large tree");
  schritt(baum, 1, "its largest child");
  dust::Verzeichnisbaum breit("/breit");
  {
    dust::Baumaufbau a(breit);
    std::mt19937 r(4);
    for (int i = 0; i < 100000; ++i) {
      a.verzeichnis(1, "d" + std::to_string(i));
      a.datei(r() % 100000000);
    }
    breit.fertig();
  }
  schritt(breit, 0, "a directory of 100000 subdirectories");
  return 0;
}
