// SPDX-License-Identifier: GPL-3.0-or-later
// The collector through the library loaded by name, on real temporary trees.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <functional>
#include <set>
#include <thread>

#include "platform/zeitstempel.h"
#include "tests/collector/sammlerhost.h"
#include "tests/support/kindprozess.h"

namespace dust::test {
namespace {

std::set<std::string> alsMenge(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

// The listing order of the file system, read with readdir: every directory
// as the collector must show it, and every non-directory in walk order.
struct Listing {
  std::vector<std::string> verzeichnisse;               // display texts
  std::vector<std::pair<std::string, std::string>> eintraege;  // (directory with '/', name)
};

// Holds one descriptor at a time, whatever the depth: the whole listing of a
// directory is read before its subdirectories, so that it also serves as the
// reference under a small hard limit.
void auflisten(const std::string& dir, Listing& l) {
  l.verzeichnisse.push_back(dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir);
  std::vector<std::pair<std::string, bool>> namen;  // (name, a directory)
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    ADD_FAILURE() << dir << ": " << std::strerror(errno);
    return;
  }
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    const bool verzeichnis = fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    namen.emplace_back(name, verzeichnis);
  }
  closedir(d);
  for (const auto& [name, verzeichnis] : namen) {
    if (verzeichnis)
      auflisten(dir + name + "/", l);
    else
      l.eintraege.emplace_back(dir, name);
  }
}

// Runs `lauf` in a forked child (to change its user, mounts or limits without
// touching the test process), the collector bound before the fork.
Kindbericht imKindGebunden(const std::function<std::string()>& lauf) {
  SammlerHost::getFiles();
  return test::imKind(lauf);
}

class GetFiles : public ::testing::Test {
 protected:
  Baum baum;
  SammlerHost host;
};

TEST_F(GetFiles, Auswahlregel) {
  const std::vector<std::pair<std::string, std::size_t>> dateien = {
      {"OLDFILE.BAK", 3}, {"README.TXT", 3},   {"X.BA", 3},        {"OLD", 3},        {"BACKUP", 3},
      {"a.bak", 3},       {"A.Bak", 3},        {"report.doc.BAK", 3}, {"notes.K; ", 3}, {".BAK", 3},
      {".hidden.old", 3}, {"ARCHIV.TMP", 3},   {"TMP", 3},         {"tmp", 3},        {"~WRL0001.TMP", 3},
      {"SETUP.EX_", 3},   {"leer.txt", 0},     {"null", 0},        {".leer", 0},      {"EMPTY.BAK", 0},
      {"x.b\xC3\xA4k", 3}, {"x.ab", 3},        {"x.abcd", 3},      {"y.", 3},         {"~ende ", 3},
  };
  for (const auto& [name, groesse] : dateien) baum.datei(name, groesse);
  baum.verzeichnis("sub.BAK");     // directories are walked, never selected
  baum.verzeichnis("leeres");
  baum.link("link.BAK", "README.TXT");
  baum.link("kaputt.old", "gibt-es-nicht");

  const std::set<std::string> backup = {"OLDFILE.BAK", "OLD",        "a.bak",     "A.Bak",      "report.doc.BAK",
                                        ".BAK",        ".hidden.old", "EMPTY.BAK", "link.BAK",   "kaputt.old"};
  struct Fall {
    const char* muster;
    std::set<std::string> erwartet;
  };
  const Fall faelle[] = {
      {"*.SIK; *.BAK; *.OLD", backup},
      {"*.*", {}},
      {"*.TMP", {"ARCHIV.TMP", "TMP", "tmp", "~WRL0001.TMP"}},
      {"*.bak", {}},  // the pattern is not folded
      {"?", {"~WRL0001.TMP", "SETUP.EX_", "~ende "}},
      {"*", {"leer.txt", "null", ".leer", "EMPTY.BAK"}},
      {"*.B\xC3\xA4K", {"x.b\xC3\xA4k"}},  // three characters, four bytes
      {"*.K; *.BAK", {"OLDFILE.BAK", "a.bak", "A.Bak", "report.doc.BAK", ".BAK", "EMPTY.BAK", "link.BAK"}},
      {"*.ABCD; *.AB", {}},
      {"", {}},
  };
  for (const Fall& f : faelle) {
    SammlerHost h;
    h.lauf(baum.wurzel(), f.muster);
    EXPECT_EQ(alsMenge(h.namen()), f.erwartet) << "pattern " << f.muster;
  }
}

TEST_F(GetFiles, NurDateienUndLinksWerdenAusgewaehlt) {
  // A FIFO and a socket have size 0 and names of every pattern's kind; only
  // the regular file and the link beside them may be selected.
  baum.verzeichnis("sub");
  for (const char* ort : {"", "sub/"}) {
    for (const char* name : {"rohr.BAK", "rohr~", "rohr"})
      ASSERT_EQ(mkfifo(baum.pfad(std::string(ort) + name).c_str(), 0644), 0) << name;
    for (const char* name : {"sock.BAK", "sock~", "sock"}) {
      const int s = socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(s, 0);
      sockaddr_un adresse{};
      adresse.sun_family = AF_UNIX;
      const std::string pfad = baum.pfad(std::string(ort) + name);
      ASSERT_LT(pfad.size(), sizeof adresse.sun_path);
      std::memcpy(adresse.sun_path, pfad.c_str(), pfad.size() + 1);
      ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0) << pfad;
      close(s);
    }
    baum.datei(std::string(ort) + "echt.BAK", 0);
    baum.datei(std::string(ort) + "echt~", 0);
    baum.link(std::string(ort) + "zeiger.BAK", "rohr.BAK");
  }
  struct Fall {
    const char* muster;
    std::set<std::string> erwartet;
  };
  const Fall faelle[] = {
      {"*", {"echt.BAK", "echt~"}},  // the link's own size is not 0
      {"*.BAK", {"echt.BAK", "zeiger.BAK"}},
      {"?", {"echt~"}},
  };
  for (const Fall& f : faelle) {
    SammlerHost h;
    h.lauf(baum.wurzel(), f.muster);
    const std::vector<std::string> gefunden = h.namen();
    const std::multiset<std::string> namen(gefunden.begin(), gefunden.end());
    std::multiset<std::string> erwartet;
    for (const std::string& n : f.erwartet) erwartet.insert({n, n});  // in the root and in sub/
    EXPECT_EQ(namen, erwartet) << "pattern " << f.muster;
  }
}

TEST_F(GetFiles, SatzInhaltUndSonderbareNamen) {
  baum.verzeichnis("ordner mit blank ");
  baum.verzeichnis("\xFF\xFE");
  baum.verzeichnis(".versteckt");
  const std::vector<std::string> dateien = {"mit blank.BAK", "zeile\numbruch.BAK", "\xE4rger.BAK",
                                            "ordner mit blank /a.BAK", "\xFF\xFE/b.bak", ".versteckt/c.BAK",
                                            "genau12.BAK"};
  std::size_t groesse = 1;
  for (const std::string& d : dateien) baum.datei(d, groesse++);
  baum.datei("leer.BAK", 0);
  // 9:05 on 1 February 1996, local time.
  std::tm tm{};
  tm.tm_year = 96, tm.tm_mon = 1, tm.tm_mday = 1, tm.tm_hour = 9, tm.tm_min = 5, tm.tm_sec = 30, tm.tm_isdst = -1;
  const timespec zeiten[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, baum.pfad("leer.BAK").c_str(), zeiten, 0), 0);

  uint64_t summe = 0;
  const int16_t n = host.lauf(baum.wurzel(), "*.BAK", 0, &summe);
  ASSERT_EQ(n, 8);
  std::map<std::string, Dateisatz> nachPfad;
  uint64_t erwarteteSumme = 0;
  for (const Dateisatz& d : host.saetze()) {
    nachPfad[d.vollerPfad()] = d;
    struct stat st {};
    ASSERT_EQ(lstat(d.vollerPfad().c_str(), &st), 0) << d.vollerPfad();  // the exact path exists
    EXPECT_EQ(d.Groesse, static_cast<uint64_t>(st.st_size));
    char datum[9], uhrzeit[6];
    std::tm lokal{};
    localtime_r(&st.st_mtime, &lokal);
    std::strftime(datum, sizeof datum, "%d.%m.%y", &lokal);
    std::snprintf(uhrzeit, sizeof uhrzeit, "%02d%c%02d", lokal.tm_hour, zeittrenner(), lokal.tm_min);
    EXPECT_EQ(d.Datum, datum);
    EXPECT_EQ(d.Uhrzeit, uhrzeit);
    erwarteteSumme += d.Groesse;
  }
  EXPECT_EQ(summe, erwarteteSumme);
  for (const std::string& d : dateien) {
    const std::string voll = baum.pfad(d);
    ASSERT_EQ(nachPfad.count(voll), 1u) << d;
    const Dateisatz& s = nachPfad[voll];
    EXPECT_EQ(s.Pfad + s.Name, voll);
    EXPECT_EQ(s.Pfad.back(), '/');
  }
  EXPECT_EQ(nachPfad[baum.pfad("ordner mit blank /a.BAK")].Pfad, baum.wurzel() + "/ordner mit blank /");
  EXPECT_EQ(nachPfad[baum.pfad("\xFF\xFE/b.bak")].Name, "b.bak");
  const Dateisatz& leer = nachPfad[baum.pfad("leer.BAK")];
  EXPECT_EQ(leer.Groesse, 0u);
  EXPECT_EQ(leer.Datum, "01.02.96");
  EXPECT_EQ(leer.Uhrzeit, std::string("09") + zeittrenner() + "05");
}

TEST_F(GetFiles, ReihenfolgeUndAnzeigen) {
  // Files before and after subdirectories, nested levels, empty directories.
  for (const char* d : {"d1", "d1/d11", "d1/d11/d111", "d2", "d3", "d3/leer", ".h"}) baum.verzeichnis(d);
  int i = 0;
  for (const char* d : {"", "d1/", "d1/d11/", "d1/d11/d111/", "d2/", "d3/", ".h/"})
    for (int k = 0; k < 4; ++k) baum.datei(std::string(d) + "f" + std::to_string(i++) + ".BAK", 1);
  baum.datei("d2/anders.txt", 1);

  Listing l;
  auflisten(baum.wurzel() + "/", l);
  std::vector<std::string> erwartet;
  for (const auto& [dir, name] : l.eintraege)
    if (name.ends_with(".BAK")) erwartet.push_back(dir + name);

  ASSERT_EQ(host.lauf(baum.wurzel() + "/", "*.BAK"), static_cast<int16_t>(erwartet.size()));
  std::vector<std::string> gefunden;
  for (const Dateisatz& d : host.saetze()) gefunden.push_back(d.vollerPfad());
  EXPECT_EQ(gefunden, erwartet);
  EXPECT_EQ(host.reihenfolge.size(), erwartet.size());
  for (std::size_t k = 0; k < host.reihenfolge.size(); ++k) EXPECT_EQ(host.reihenfolge[k], static_cast<int32_t>(k + 1));

  // The path display shows each directory once, on entering it, before its records.
  EXPECT_EQ(host.pfadAnzeige.texte, l.verzeichnisse);
  const std::vector<Dateisatz> saetze = host.saetze();
  std::set<std::string> gezeigt;
  std::size_t satz = 0;
  for (const std::string& e : host.ereignisse) {
    if (e.starts_with("P:")) gezeigt.insert(e.substr(2) + "/");
    if (e.starts_with("S:")) {
      ASSERT_LT(satz, saetze.size());
      EXPECT_EQ(gezeigt.count(saetze[satz++].Pfad), 1u) << saetze[satz - 1].Pfad;
    }
  }
  // The count display follows every store with the count in plain digits.
  std::vector<std::string> zahlen;
  for (std::size_t k = 1; k <= erwartet.size(); ++k) zahlen.push_back(std::to_string(k));
  EXPECT_EQ(host.zahlAnzeige.texte, zahlen);
}

TEST_F(GetFiles, StartverzeichnisFormen) {
  baum.verzeichnis("x");
  baum.datei("x/a.BAK", 1);
  baum.datei("b.BAK", 2);
  SammlerHost ohne, mit;
  ohne.lauf(baum.wurzel(), "*.BAK");
  mit.lauf(baum.wurzel() + "/", "*.BAK");
  EXPECT_EQ(ohne.saetze(), mit.saetze());
  EXPECT_EQ(ohne.saetze().size(), 2u);
  EXPECT_EQ(ohne.pfadAnzeige.texte, mit.pfadAnzeige.texte);
  EXPECT_EQ(ohne.pfadAnzeige.texte.front(), baum.wurzel());

  // An empty start directory is the root; with a full array only the display shows.
  SammlerHost wurzel;
  wurzel.oben = 2;
  EXPECT_EQ(wurzel.lauf("", "*", 3), 3);
  EXPECT_EQ(wurzel.pfadAnzeige.texte, std::vector<std::string>{"/"});
  EXPECT_TRUE(wurzel.elemente.empty());

  // A start directory that does not exist is shown and lists nothing.
  SammlerHost fehlt;
  uint64_t summe = 77;
  EXPECT_EQ(fehlt.lauf(baum.pfad("gibt-es-nicht"), "*.BAK", 4, &summe), 4);
  EXPECT_EQ(summe, 77u);
  EXPECT_EQ(fehlt.pfadAnzeige.texte, std::vector<std::string>{baum.pfad("gibt-es-nicht")});

  // A start directory beyond the platform's limit is not walked at all.
  SammlerHost zuLang;
  EXPECT_EQ(zuLang.lauf("/" + std::string(PATH_MAX, 'a'), "*", 0), 0);
  EXPECT_TRUE(zuLang.pfadAnzeige.texte.empty());
}

TEST_F(GetFiles, StartCountKapazitaetUndSumme) {
  struct Fall {
    const char* was;
    int16_t unten, oben, start;
    uint64_t summeVorher;
    std::vector<std::size_t> groessen;
    int16_t ergebnis;
    std::vector<int32_t> ks;
  };
  const Fall faelle[] = {
      {"total enters as 1000", 0, 1000, 0, 1000, {10, 20}, 2, {1, 2}},
      {"StartCount 5, three files", 0, 1000, 5, 0, {1, 2, 3}, 8, {6, 7, 8}},
      {"StartCount equals the capacity", 1, 3, 3, 500, {1, 2}, 3, {}},
      {"capacity stop", 1, 2, 0, 0, {1, 2, 4, 8, 16}, 2, {1, 2}},
      {"capacity stop behind StartCount", 0, 3, 2, 0, {1, 2, 4, 8, 16}, 4, {3, 4}},
      {"no elements", 5, 4, 0, 9, {1}, 0, {}},
      {"negative StartCount stores nothing", 0, 10, -1, 0, {1, 2}, -1, {}},
      {"largest array: the count stays 16-bit", -32768, 32767, 32766, 0, {1, 2, 4}, 32767, {32767}},
  };
  for (const Fall& f : faelle) {
    Baum b;
    for (std::size_t i = 0; i < f.groessen.size(); ++i) b.datei("f" + std::to_string(i) + ".BAK", f.groessen[i]);
    SammlerHost h;
    h.unten = f.unten;
    h.oben = f.oben;
    uint64_t summe = f.summeVorher;
    EXPECT_EQ(h.lauf(b.wurzel(), "*.BAK", f.start, &summe), f.ergebnis) << f.was;
    EXPECT_EQ(h.reihenfolge, f.ks) << f.was;
    uint64_t erwartet = f.summeVorher;
    for (const Dateisatz& d : h.saetze()) erwartet += d.Groesse;
    EXPECT_EQ(summe, erwartet) << f.was;
    if (f.groessen.size() == 2 && f.ergebnis == 2) {
      EXPECT_EQ(summe, 1030u) << f.was;
    }
    // The start directory is always shown, even when nothing can be stored.
    ASSERT_FALSE(h.pfadAnzeige.texte.empty()) << f.was;
    EXPECT_EQ(h.pfadAnzeige.texte.front(), b.wurzel()) << f.was;
  }
}

TEST_F(GetFiles, VolleListeBeendetDenGanzenLauf) {
  for (const char* d : {"a", "a/b", "c", "d"}) baum.verzeichnis(d);
  for (const char* f : {"a/1.BAK", "a/2.BAK", "a/b/3.BAK", "a/b/4.BAK", "c/5.BAK", "d/6.BAK", "7.BAK"})
    baum.datei(f, 1);
  host.oben = 2;  // capacity 3
  EXPECT_EQ(host.lauf(baum.wurzel(), "*.BAK"), 3);
  // Nothing is shown or stored after the third record.
  ASSERT_FALSE(host.ereignisse.empty());
  EXPECT_EQ(host.ereignisse.back(), "Z:3");
  EXPECT_EQ(host.ereignisse[host.ereignisse.size() - 2], "S:3");
  // A later call that starts full stores nothing.
  SammlerHost voll;
  voll.oben = 2;
  EXPECT_EQ(voll.lauf(baum.wurzel(), "*.BAK", 3), 3);
  EXPECT_TRUE(voll.elemente.empty());
}

TEST_F(GetFiles, AusgelasseneSaetzeBelegenKeinenPlatz) {
  // A host that leaves records out (the program's files of installed
  // packages): they take no element, add nothing to the total and do not
  // count towards the capacity stop, also in a big directory that readers
  // share.
  baum.verzeichnis("gross");
  for (int i = 0; i < 400; ++i)
    baum.datei("gross/" + std::to_string(i) + (i % 4 ? ".paket.BAK" : ".BAK"), static_cast<std::size_t>(i + 1));
  for (const char* leser : {"1", "4"}) {
    const Umgebungswert leserZahl("DUSTFILE_THREADS", leser);
    for (const int16_t oben : {int16_t{999}, int16_t{49}}) {  // room for all 100 kept; for 50
      SCOPED_TRACE(std::string(leser) + " readers, capacity " + std::to_string(oben + 1));
      SammlerHost h;
      h.oben = oben;
      h.nehmen = [](const DustRecord& r) {
        return std::string_view(r.name, r.name_len).find(".paket.") == std::string_view::npos;
      };
      uint64_t summe = 0;
      const int16_t erwartet = oben == 999 ? 100 : 50;
      EXPECT_EQ(h.lauf(baum.wurzel(), "*.BAK", 0, &summe), erwartet);
      std::vector<int32_t> ks(static_cast<std::size_t>(erwartet));
      for (std::size_t i = 0; i < ks.size(); ++i) ks[i] = static_cast<int32_t>(i + 1);
      EXPECT_EQ(h.reihenfolge, ks);
      uint64_t genommen = 0;
      for (const Dateisatz& d : h.saetze()) {
        EXPECT_EQ(d.Name.find(".paket."), std::string::npos) << d.Name;
        genommen += d.Groesse;
      }
      EXPECT_EQ(summe, genommen);
      EXPECT_GE(h.abgelehnt.size(), oben == 999 ? 300u : 147u);
      ASSERT_FALSE(h.zahlAnzeige.texte.empty());
      EXPECT_EQ(std::stoi(h.zahlAnzeige.texte.back()), erwartet);
    }
  }
}

TEST_F(GetFiles, SummeIst64Bit) {
  for (const char* name : {"gross1.BAK", "gross2.BAK"}) {
    const int fd = open(baum.pfad(name).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 3ll << 30), 0);  // sparse: 3 GiB without the disk space
    close(fd);
  }
  uint64_t summe = 1ull << 32;
  EXPECT_EQ(host.lauf(baum.wurzel(), "*.BAK", 0, &summe), 2);
  EXPECT_EQ(summe, (1ull << 32) + (6ull << 30));
  for (const Dateisatz& d : host.saetze()) EXPECT_EQ(d.Groesse, 3ull << 30);
}

TEST_F(GetFiles, SymbolischeLinksWerdenNichtVerfolgt) {
  baum.verzeichnis("echt");
  baum.datei("echt/drin.BAK", 5);
  baum.link("zeiger.BAK", "echt");        // link to a directory: an entry of its own
  baum.link("zeiger2", "echt");
  baum.link("echt/schleife", "..");       // loop back up
  baum.link("a", "b");
  baum.link("b", "a");                    // loop between two links
  baum.link("datei-link.BAK", "echt/drin.BAK");
  EXPECT_EQ(host.lauf(baum.wurzel(), "*.BAK"), 3);
  std::map<std::string, uint64_t> groessen;
  for (const Dateisatz& d : host.saetze()) groessen[d.vollerPfad()] = d.Groesse;
  const std::map<std::string, uint64_t> erwartet = {
      {baum.pfad("echt/drin.BAK"), 5},
      {baum.pfad("zeiger.BAK"), 4},               // the link's own size: "echt"
      {baum.pfad("datei-link.BAK"), 13},          // "echt/drin.BAK"
  };
  EXPECT_EQ(groessen, erwartet);
  // Only real directories were entered.
  EXPECT_EQ(alsMenge(host.pfadAnzeige.texte), (std::set<std::string>{baum.wurzel(), baum.pfad("echt")}));
}

TEST_F(GetFiles, UnlesbaresVerzeichnisWirdUebergangen) {
  baum.verzeichnis("gesperrt");
  baum.verzeichnis("offen");
  baum.datei("gesperrt/x.BAK", 1);
  baum.datei("offen/y.BAK", 1);
  ASSERT_EQ(chmod(baum.pfad("gesperrt").c_str(), 0), 0);
  // Root reads every directory: the walk runs in a child under an ordinary user then.
  const Kindbericht k = imKindGebunden([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    SammlerHost h;
    const int16_t n = h.lauf(baum.wurzel(), "*.BAK");
    std::string bericht = std::to_string(n) + "\n";
    for (const Dateisatz& d : h.saetze()) bericht += d.vollerPfad() + "\n";
    for (const std::string& p : h.pfadAnzeige.texte) bericht += "P" + p + "\n";
    return bericht;
  });
  ASSERT_EQ(k.code, 0);
  const std::string& bericht = k.text;
  EXPECT_EQ(bericht.substr(0, bericht.find('\n')), "1");
  EXPECT_NE(bericht.find(baum.pfad("offen/y.BAK") + "\n"), std::string::npos) << bericht;
  EXPECT_EQ(bericht.find("x.BAK"), std::string::npos) << bericht;
  // The unreadable directory is shown like any other, and the walk goes on.
  EXPECT_NE(bericht.find("P" + baum.pfad("gesperrt") + "\n"), std::string::npos) << bericht;
}

TEST_F(GetFiles, ZuLangeVerzeichnistexteWerdenNichtGelaufen) {
  // Nest directories of 200-byte names until the text passes the platform's limit.
  const std::string glied(200, 'v');
  int fd = open(baum.wurzel().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::size_t laenge = baum.wurzel().size() + 1;
  std::size_t erwartet = 0;
  for (int ebene = 0; ebene < 25; ++ebene) {
    const int datei = openat(fd, "t.BAK", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(datei, 0);
    close(datei);
    if (laenge + 5 <= PATH_MAX - 1) ++erwartet;
    ASSERT_EQ(mkdirat(fd, glied.c_str(), 0755), 0);
    const int unter = openat(fd, glied.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(unter, 0);
    close(fd);
    fd = unter;
    laenge += glied.size() + 1;
  }
  close(fd);
  ASSERT_GT(laenge, static_cast<std::size_t>(PATH_MAX));
  EXPECT_EQ(host.lauf(baum.wurzel(), "*.BAK"), static_cast<int16_t>(erwartet));
  for (const Dateisatz& d : host.saetze()) {
    EXPECT_LE(d.vollerPfad().size(), static_cast<std::size_t>(PATH_MAX - 1));
    EXPECT_EQ(d.Name, "t.BAK");
    EXPECT_EQ((d.Pfad.size() - baum.wurzel().size() - 1) % (glied.size() + 1), 0u);  // never cut
  }
  for (const std::string& p : host.pfadAnzeige.texte) EXPECT_LT(p.size(), static_cast<std::size_t>(PATH_MAX));
}

TEST_F(GetFiles, BleibtImEigenenDateisystem) {
  baum.verzeichnis("fremd");
  baum.datei("eigen.BAK", 1);
  const Kindbericht k = imKindGebunden([&] {
    // A file system of its own on "fremd", visible only in this child's mount namespace.
    if (!eigenerMountraum()) _exit(kKeinMountraum);
    if (mount("dustfile-test", baum.pfad("fremd").c_str(), "tmpfs", 0, nullptr) != 0) _exit(kKeinMountraum);
    const int fd = open(baum.pfad("fremd/x.BAK").c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) _exit(5);
    close(fd);
    SammlerHost h;
    h.lauf(baum.wurzel(), "*.BAK");
    std::string bericht;
    for (const Dateisatz& d : h.saetze()) bericht += d.vollerPfad() + "\n";
    for (const std::string& p : h.pfadAnzeige.texte) bericht += "P" + p + "\n";
    // The same walk started inside the other file system stays there.
    SammlerHost drin;
    drin.lauf(baum.pfad("fremd"), "*.BAK");
    for (const Dateisatz& d : drin.saetze()) bericht += "D" + d.vollerPfad() + "\n";
    return bericht;
  });
  if (k.code == kKeinMountraum) GTEST_SKIP() << "no mount namespace for a second file system";
  ASSERT_EQ(k.code, 0);
  const std::string& bericht = k.text;
  EXPECT_EQ(bericht, baum.pfad("eigen.BAK") + "\nP" + baum.wurzel() + "\nD" + baum.pfad("fremd/x.BAK") + "\n");
}

TEST_F(GetFiles, EinhaengungDesEigenenDateisystemsWirdNichtBetreten) {
  // A bind mount of the walk's own file system has its device, but it is a
  // mount point: the walk does not enter it (each file is found once, under
  // its own path), with reader threads as without.
  baum.verzeichnis("quelle");
  baum.datei("quelle/q.BAK", 1);
  baum.verzeichnis("ziel");
  baum.datei("z.BAK", 2);
  const Kindbericht k = imKindGebunden([&] {
    if (!eigenerMountraum()) _exit(kKeinMountraum);
    if (mount(baum.pfad("quelle").c_str(), baum.pfad("ziel").c_str(), nullptr, MS_BIND, nullptr) != 0)
      _exit(kKeinMountraum);
    std::string bericht;
    for (const char* leser : {"1", "4"}) {
      setenv("DUSTFILE_THREADS", leser, 1);
      SammlerHost h;
      h.lauf(baum.wurzel(), "*.BAK");
      for (const Dateisatz& d : h.saetze()) bericht += std::string(leser) + " " + d.vollerPfad() + "\n";
    }
    return bericht;
  });
  if (k.code == kKeinMountraum) GTEST_SKIP() << "no mount namespace for a bind mount";
  ASSERT_EQ(k.code, 0);
  // Both walks list the same files in the same order (whatever order the listing gives).
  const std::string& bericht = k.text;
  std::vector<std::string> eins, vier;
  std::size_t pos = 0;
  for (std::size_t nl; (nl = bericht.find('\n', pos)) != std::string::npos; pos = nl + 1) {
    const std::string zeile = bericht.substr(pos, nl - pos);
    (zeile[0] == '1' ? eins : vier).push_back(zeile.substr(2));
  }
  EXPECT_EQ(eins, vier);
  std::vector<std::string> sortiert = eins;
  std::sort(sortiert.begin(), sortiert.end());
  EXPECT_EQ(sortiert, (std::vector<std::string>{baum.pfad("quelle/q.BAK"), baum.pfad("z.BAK")}));
}

// 120 levels, each with three files, an empty directory and the next level.
void tiefenBaumBauen(const Baum& baum) {
  std::string ebene;
  for (int i = 0; i < 120; ++i) {
    for (const char* f : {"a.BAK", "b.BAK", "c.BAK"}) baum.datei(ebene + f, 1);
    baum.verzeichnis(ebene + "e");
    baum.verzeichnis(ebene + "d");
    ebene += "d/";
  }
}

// The reference listing of the tree's files and what the search finds, as
// texts of full paths in walk order.
std::string erwarteteDateien(const Baum& baum) {
  Listing l;
  auflisten(baum.wurzel() + "/", l);
  std::string erwartet;
  for (const auto& [dir, name] : l.eintraege) erwartet += dir + name + "\n";
  return erwartet;
}

std::string gefundeneDateien(const Baum& baum) {
  SammlerHost h;
  h.lauf(baum.wurzel(), "*.BAK");
  std::string bericht;
  for (const Dateisatz& d : h.saetze()) bericht += d.vollerPfad() + "\n";
  return bericht;
}

TEST_F(GetFiles, TiefeBaeumeUeberDieDateigrenzeHinaus) {
  tiefenBaumBauen(baum);
  const std::string erwartet = erwarteteDateien(baum);

  // Under a limit of 64 open files the walk must still reach the bottom, in order.
  const Kindbericht k = imKindGebunden([&] {
    struct rlimit grenze {};
    getrlimit(RLIMIT_NOFILE, &grenze);
    grenze.rlim_cur = std::min<rlim_t>(64, grenze.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &grenze) != 0) _exit(3);
    return gefundeneDateien(baum);
  });
  ASSERT_EQ(k.code, 0);
  const std::string& bericht = k.text;
  EXPECT_EQ(std::count(bericht.begin(), bericht.end(), '\n'), 360);
  EXPECT_EQ(bericht, erwartet);
}

TEST_F(GetFiles, TiefeBaeumeUnterKleinerHarterGrenze) {
  // The same tree in a process whose hard limit is as small as its soft one
  // (a login with `ulimit -n 64`, say): the reference and the search both
  // run under it, on one core and with readers.
  tiefenBaumBauen(baum);
  for (const rlim_t grenze : {16, 24, 32, 64}) {
    for (const char* leser : {"1", "15"}) {
      SCOPED_TRACE("limit " + std::to_string(grenze) + ", " + leser + " thread(s)");
      const Kindbericht k = imKindGebunden([&] {
        alarm(60);
        struct rlimit r {};
        getrlimit(RLIMIT_NOFILE, &r);
        r.rlim_cur = r.rlim_max = std::min(grenze, r.rlim_max);
        if (setrlimit(RLIMIT_NOFILE, &r) != 0) _exit(3);
        setenv("DUSTFILE_THREADS", leser, 1);
        const std::string erwartet = erwarteteDateien(baum);
        if (std::count(erwartet.begin(), erwartet.end(), '\n') != 360) return "reference: " + erwartet;
        const std::string bericht = gefundeneDateien(baum);
        return bericht == erwartet ? std::string() : "search:\n" + bericht;
      });
      ASSERT_EQ(k.code, 0) << k.text;
      EXPECT_EQ(k.text, "");
    }
  }
}

TEST_F(GetFiles, AbbruchZwischenDenAufrufen) {
  baum.datei("a.BAK", 1);
  baum.datei("b.BAK", 1);
  SammlerHost::cancelGetFiles()();
  EXPECT_EQ(host.lauf(baum.wurzel(), "*.BAK"), 2);
  // A cancel at the end of one call does not reach the next one either.
  host.beimText = [](Anzeige&, const std::string& t) {
    if (t == "2") SammlerHost::cancelGetFiles()();
  };
  SammlerHost zweiter;
  EXPECT_EQ(zweiter.lauf(baum.wurzel(), "*.BAK"), 2);
}

TEST_F(GetFiles, AbbruchWaehrendDesLaufs) {
  for (const char* d : {"a", "b", "c"}) baum.verzeichnis(d);
  for (const char* f : {"1.BAK", "2.BAK", "a/3.BAK", "a/4.BAK", "b/5.BAK", "c/6.BAK"}) baum.datei(f, 10);

  struct Fall {
    const char* was;
    std::function<bool(SammlerHost&, Anzeige&, const std::string&)> abbrechenBei;
  };
  const Fall faelle[] = {
      {"at the first record", [](SammlerHost& h, Anzeige& a, const std::string&) { return &a == &h.zahlAnzeige; }},
      {"on entering the second directory",
       [](SammlerHost& h, Anzeige& a, const std::string&) { return &a == &h.pfadAnzeige && h.pfadAnzeige.texte.size() == 2; }},
      {"on entering the start directory", [](SammlerHost&, Anzeige&, const std::string&) { return true; }},
  };
  for (bool ausThread : {false, true}) {
    for (const Fall& f : faelle) {
      SammlerHost h;
      bool abgebrochen = false;
      std::size_t ereignisseBeimAbbruch = 0;
      h.beimText = [&](Anzeige& a, const std::string& t) {
        if (abgebrochen || !f.abbrechenBei(h, a, t)) return;
        abgebrochen = true;
        ereignisseBeimAbbruch = h.ereignisse.size();
        // From another thread the request is as good as from the host's own work.
        if (ausThread)
          std::thread(SammlerHost::cancelGetFiles()).join();
        else
          SammlerHost::cancelGetFiles()();
      };
      uint64_t summe = 5;
      const int16_t n = h.lauf(baum.wurzel(), "*.BAK", 0, &summe);
      ASSERT_TRUE(abgebrochen) << f.was;
      EXPECT_EQ(h.ereignisse.size(), ereignisseBeimAbbruch) << f.was << ": nothing after the cancel";
      EXPECT_EQ(n, static_cast<int16_t>(h.elemente.size())) << f.was;
      EXPECT_EQ(summe, 5 + 10 * h.elemente.size()) << f.was;
      EXPECT_LT(h.elemente.size(), 6u) << f.was;
    }
  }
  // The request is erased by the next call.
  SammlerHost danach;
  EXPECT_EQ(danach.lauf(baum.wurzel(), "*.BAK"), 6);
}

TEST_F(GetFiles, ZweiterAufrufWaehrendEinesLaufsSpeichertNichts) {
  baum.verzeichnis("a");
  baum.datei("a/1.BAK", 1);
  baum.datei("2.BAK", 1);
  SammlerHost innen;
  int16_t innenErgebnis = 0;
  uint64_t innenSumme = 42;
  host.beimText = [&](Anzeige&, const std::string&) {
    if (innen.ereignisse.empty() && innenErgebnis == 0) innenErgebnis = innen.lauf(baum.wurzel(), "*.BAK", 7, &innenSumme);
  };
  EXPECT_EQ(host.lauf(baum.wurzel(), "*.BAK"), 2);
  EXPECT_EQ(innenErgebnis, 7);
  EXPECT_EQ(innenSumme, 42u);
  EXPECT_TRUE(innen.ereignisse.empty());
}

}  // namespace
}  // namespace dust::test
