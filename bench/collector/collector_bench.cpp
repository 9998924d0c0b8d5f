// SPDX-License-Identifier: GPL-3.0-or-later
// collector-bench [--records] DIR PATTERN CAPACITY
//
// Loads libdustfile.so from the program directory and runs GETFILES once.
// With --records it first prints one line per record in order: the full
// path as raw bytes, TAB, size, TAB, Datum, TAB, Uhrzeit. Then the count and
// the total.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/treiber.h"
#include "platform/dustlib.h"

namespace {

struct Satz {
  std::string pfad;  // directory + name
  uint64_t groesse = 0;
  char datum[8];
  char uhrzeit[5];
};

struct Host {
  int16_t unten = 0, oben = -1;
  std::vector<Satz> saetze;
  std::string pfadText, zahlText;
};

void arrayBounds(void* h, const void*, int, int16_t* unten, int16_t* oben) {
  *unten = static_cast<Host*>(h)->unten;
  *oben = static_cast<Host*>(h)->oben;
}

int32_t storeRecord(void* h, void*, int32_t k, const DustRecord* r) {
  auto* host = static_cast<Host*>(h);
  if (k < 1 || static_cast<std::size_t>(k) > host->saetze.size()) return 0;
  Satz& s = host->saetze[static_cast<std::size_t>(k - 1)];
  s.pfad.assign(r->dir, r->dir_len);
  s.pfad.append(r->name, r->name_len);
  s.groesse = r->size;
  std::memcpy(s.datum, r->datum, 8);
  std::memcpy(s.uhrzeit, r->uhrzeit, 5);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int a = 1;
  const bool records = dust::bench::saetzeGewuenscht(a, argc, argv);
  if (argc - a != 3) {
    std::fprintf(stderr, "usage: collector-bench [--records] DIR PATTERN CAPACITY\n");
    return 2;
  }
  const char* dir = argv[a];
  const char* pattern = argv[a + 1];
  char* ende = nullptr;
  const long capacity = std::strtol(argv[a + 2], &ende, 10);
  if (*ende != '\0' || capacity < 0 || capacity > 32767) {
    std::fprintf(stderr, "collector-bench: CAPACITY must be 0 to 32767\n");
    return 2;
  }

  std::string fehler;
  const dust::DustfileFunktionen* f = dust::dustfileLaden(fehler);
  if (f == nullptr) {
    std::fprintf(stderr, "collector-bench: %s\n", fehler.c_str());
    return 1;
  }

  Host host;
  host.oben = static_cast<int16_t>(capacity - 1);
  host.saetze.resize(static_cast<std::size_t>(capacity));
  const DustHostServices dienste{dust::bench::stringText, arrayBounds, storeRecord, dust::bench::setText};
  uint64_t total = 0;
  const int16_t count = f->GetFiles(&dienste, &host, dir, nullptr, pattern, &host.pfadText, &host.zahlText, 0, &total);

  if (records) {
    for (int i = 0; i < count; ++i) {
      const Satz& s = host.saetze[static_cast<std::size_t>(i)];
      std::fwrite(s.pfad.data(), 1, s.pfad.size(), stdout);
      std::printf("\t%llu\t%.8s\t%.5s\n", static_cast<unsigned long long>(s.groesse), s.datum, s.uhrzeit);
    }
  }
  std::printf("count %d\ntotal %llu\n", count, static_cast<unsigned long long>(total));
  // Peak memory of this process since its start (VmHWM begins afresh at exec).
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char zeile[256];
    while (std::fgets(zeile, sizeof zeile, status))
      if (std::strncmp(zeile, "VmHWM:", 6) == 0) std::fprintf(stderr, "peak memory:%s", zeile + 6);
    std::fclose(status);
  }
  return 0;
}
