// SPDX-License-Identifier: GPL-3.0-or-later
// Empty directories while the tree changes under the walk, at the walk's
// test seam (the collector's own code is linked here): a directory swapped
// for a link, a file that appears in a directory after it was listed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "abi/dustfile.h"
#include "tests/collector/sammlerhost.h"
#include "tests/support/baum.h"
#include "walk/baumlauf.h"

extern "C" int16_t GETFILES(const DustHostServices*, void*, const void*, void*, const void*, void*, void*, int16_t,
                            uint64_t*);

namespace dust::test {
namespace {

std::string gWurzel;
std::atomic<int> gGetauscht{0};

std::string leerSuchen(const std::string& start) {
  SammlerHost h;
  HostString st{start}, m{"::LEER"};
  int feld = 0;
  uint64_t summe = 0;
  GETFILES(&SammlerHost::dienste, &h, &st, &feld, &m, &h.pfadAnzeige, &h.zahlAnzeige, 0, &summe);
  std::string r;
  for (const Dateisatz& d : h.saetze()) r += d.vollerPfad().substr(start.size() + 1) + "\n";
  return r;
}

// Right before "p/x" is opened, it becomes a link to an empty directory
// elsewhere: the walk never enters it, and neither it nor "p" is empty.
void tauschHaken(int wo, const char* verzeichnis, const char* name) {
  if (wo != 1 || std::strcmp(verzeichnis, "p") != 0 || std::strcmp(name, "x") != 0) return;
  const std::string x = gWurzel + "/p/x";
  if (rmdir(x.c_str()) == 0 && symlink((gWurzel + "/anderswo").c_str(), x.c_str()) == 0) ++gGetauscht;
}

// Right before "q/y" is opened, a file appears in "q", which was listed
// already: "y" stays empty.
void dateiHaken(int wo, const char* verzeichnis, const char* name) {
  if (wo != 1 || std::strcmp(verzeichnis, "q") != 0 || std::strcmp(name, "y") != 0) return;
  const std::string f = gWurzel + "/q/neu";
  if (FILE* d = std::fopen(f.c_str(), "w")) {
    std::fclose(d);
    ++gGetauscht;
  }
}

TEST(LeereVerzeichnisse, VerzeichnisWirdZurVerknuepfung) {
  for (const char* leser : {"1", "4"}) {
    SCOPED_TRACE(leser);
    Baum b;
    b.verzeichnis("p");
    b.verzeichnis("p/x");
    b.verzeichnis("anderswo");
    gWurzel = b.wurzel();
    gGetauscht.store(0);
    const Umgebungswert faeden("DUSTFILE_THREADS", leser);
    walk::setzeHaken(tauschHaken);
    const std::string r = leerSuchen(b.wurzel());
    walk::setzeHaken(nullptr);
    ASSERT_EQ(gGetauscht.load(), 1);
    EXPECT_EQ(r, "anderswo\n");
  }
}

TEST(LeereVerzeichnisse, DateiNachDemLesen) {
  for (const char* leser : {"1", "4"}) {
    SCOPED_TRACE(leser);
    Baum b;
    b.verzeichnis("q");
    b.verzeichnis("q/y");
    gWurzel = b.wurzel();
    gGetauscht.store(0);
    const Umgebungswert faeden("DUSTFILE_THREADS", leser);
    walk::setzeHaken(dateiHaken);
    const std::string r = leerSuchen(b.wurzel());
    walk::setzeHaken(nullptr);
    ASSERT_EQ(gGetauscht.load(), 1);
    // "q" is listed as it was read: empty when its listing had ended before
    // the file came (its removal, rmdir, is refused by the kernel now, which
    // the delete run reports), not when a reader still listing it saw the file.
    EXPECT_TRUE(r == "q/y\nq\n" || (std::string(leser) != "1" && r == "q/y\n")) << r;
    if (std::string(leser) == "1") {
      EXPECT_EQ(r, "q/y\nq\n");
    }
  }
}

}  // namespace
}  // namespace dust::test
