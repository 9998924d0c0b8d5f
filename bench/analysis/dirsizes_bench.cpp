// SPDX-License-Identifier: GPL-3.0-or-later
// dirsizes-bench [--records] DIR
//
// Loads libdustdir.so from the program directory and runs GETDIRS once on
// DIR. With --records it first prints one line per record in order: the path
// as raw bytes, TAB, the size in bytes. Then, on standard error, the count,
// the total and the time of the call. With DIRSIZES_BAUM=1 in the
// environment the host keeps the tree as the program does (Baumempfang),
// so that the walk's cost with and without it can be set side by side.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <cstdlib>
#include <memory>

#include "app/analysis/baumempfang.h"
#include "bench/treiber.h"
#include "platform/dustlib.h"

namespace {

struct Satz {
  std::string pfad;
  uint64_t groesse = 0;
};

struct Host {
  std::vector<Satz> saetze;
  std::string pfadText, zahlText;
  std::unique_ptr<dust::Baumempfang> empfang;
};

void storeTreeStep(void* h, const DustDirTreeStep* st) {
  dust::Baumempfang& e = *static_cast<Host*>(h)->empfang;
  const std::string_view name(st->name ? st->name : "", st->name_len);
  if (st->kind == DUSTDIR_ENTER) e.betreten(st->depth, name);
  if (st->kind == DUSTDIR_NOT_ENTERED) e.nichtBetreten(st->depth, name);
  if (st->kind == DUSTDIR_LEAVE) e.verlassen(st->depth, st->own_size, 0);
}

int32_t arrayReserve(void* h, void*, int32_t gewuenscht) {
  auto* host = static_cast<Host*>(h);
  host->saetze.resize(static_cast<std::size_t>(gewuenscht < 0 ? 0 : gewuenscht));
  return gewuenscht;
}

void storeEntry(void* h, void*, int32_t k, const DustDirEntry* e) {
  auto* host = static_cast<Host*>(h);
  if (k < 1 || static_cast<std::size_t>(k) > host->saetze.size()) return;
  Satz& s = host->saetze[static_cast<std::size_t>(k - 1)];
  s.pfad.assign(e->path, e->path_len);
  s.groesse = e->size;
}

}  // namespace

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
  static const DustDirHostServices dienste{dust::bench::stringText, arrayReserve, storeEntry, dust::bench::setText};
  static const DustDirHostServices mitBaum{dust::bench::stringText, arrayReserve, storeEntry, dust::bench::setText,
                                           storeTreeStep};
  const char* baum = std::getenv("DIRSIZES_BAUM");
  Host host;
  if (baum && std::strcmp(baum, "1") == 0) host.empfang = std::make_unique<dust::Baumempfang>(argv[a], false);
  uint64_t gesamt = 0;
  const auto anfang = std::chrono::steady_clock::now();
  const int32_t n = fn->GetDirs(host.empfang ? &mitBaum : &dienste, &host, argv[a], &host.saetze, &host.pfadText,
                                &host.zahlText, &gesamt);
  std::size_t knoten = 0;
  if (host.empfang) knoten = host.empfang->fertig()->baum.anzahl();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - anfang).count();
  if (records) {
    for (int32_t i = 0; i < n; ++i) {
      const Satz& s = host.saetze[static_cast<std::size_t>(i)];
      std::fwrite(s.pfad.data(), 1, s.pfad.size(), stdout);
      std::printf("\t%llu\n", static_cast<unsigned long long>(s.groesse));
    }
  }
  std::fprintf(stderr, "records %d total %llu directories %s time %.1f ms", n,
               static_cast<unsigned long long>(gesamt), host.zahlText.c_str(), ms);
  if (knoten > 0) std::fprintf(stderr, " (tree of %zu directories kept)", knoten);
  std::fprintf(stderr, "\n");
  return 0;
}
