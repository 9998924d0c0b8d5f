// SPDX-License-Identifier: GPL-3.0-or-later
// dirsizes-bench [--records] DIR
//
// Loads libdustdir.so from the program directory and runs GETDIRS once on
// DIR through the program's own host (Analyseauftrag). With --records it
// first prints one line per record in order: the path as raw bytes, TAB,
// the size in bytes. Then, on standard error, the count, the total and the
// time of the call. With DIRSIZES_BAUM=1 in the environment the host keeps
// the tree and the largest files as the program's analysis window does, so
// that the walk's cost with and without them can be set side by side.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/analysis/analyseauftrag.h"
#include "app/common/anzeige.h"
#include "bench/treiber.h"
#include "platform/dustlib.h"

int main(int argc, char** argv) {
  int a = 1;
  const bool records = dust::bench::saetzeGewuenscht(a, argc, argv);
  if (argc - a != 1) {
    std::fprintf(stderr, "usage: dirsizes-bench [--records] DIR\n");
    return 2;
  }
  std::string fehler;
  const dust::DustdirFunktionen* fn = dust::dustdirLaden(fehler);
  if (fn == nullptr) {
    std::fprintf(stderr, "%s\n", fehler.c_str());
    return 1;
  }
  const char* baum = std::getenv("DIRSIZES_BAUM");
  const bool mitBaum = baum && std::strcmp(baum, "1") == 0;
  dust::Anzeige pfadAnzeige, zahlAnzeige;
  dust::Analyseauftrag lauf(*fn, argv[a], pfadAnzeige, zahlAnzeige,
                            mitBaum ? dust::Analyseauftrag::kBaum : dust::Analyseauftrag::kNurSummen);
  const auto anfang = std::chrono::steady_clock::now();
  lauf.ausfuehren();
  const std::unique_ptr<dust::Analysebaum> ergebnis = lauf.baumNehmen();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - anfang).count();
  const std::vector<dust::Verzeichnisgroesse> saetze = lauf.eintraegeNehmen();
  if (records) {
    for (const dust::Verzeichnisgroesse& s : saetze) {
      std::fwrite(s.pfad.data(), 1, s.pfad.size(), stdout);
      std::printf("\t%llu\n", static_cast<unsigned long long>(s.groesse));
    }
  }
  std::fprintf(stderr, "records %zu total %llu directories %s time %.1f ms", saetze.size(),
               static_cast<unsigned long long>(lauf.gesamt()), zahlAnzeige.text().c_str(), ms);
  if (ergebnis)
    std::fprintf(stderr, " (tree of %zu directories, %zu bytes, and %zu largest files kept)", ergebnis->baum.anzahl(),
                 ergebnis->baum.speicher() + ergebnis->groesste.speicher(),
                 ergebnis->groesste.unter(0) ? ergebnis->groesste.unter(0)->size() : 0);
  std::fprintf(stderr, "\n");
  return 0;
}
