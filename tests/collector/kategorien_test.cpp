// SPDX-License-Identifier: GPL-3.0-or-later
// The collector's patterns of version 2 ("::"): large, old and all files,
// links that point nowhere, empty directories; with the kind and identity of
// every record. Real trees through the library loaded by name.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <set>

#include "tests/collector/sammlerhost.h"
#include "tests/support/bibliotheken.h"
#include "tests/support/kindprozess.h"

namespace dust::test {
namespace {

// A tree whose files and directories are made with every directory above them.
class Pfadbaum : public Baum {
 public:
  void verzeichnis(const std::string& relativ) const {
    for (std::size_t i = relativ.find('/'); i != std::string::npos; i = relativ.find('/', i + 1))
      mkdir(pfad(relativ.substr(0, i)).c_str(), 0755);
    struct stat st;
    if (stat(pfad(relativ).c_str(), &st) != 0) Baum::verzeichnis(relativ);
  }
  void datei(const std::string& relativ, std::size_t groesse = 1) const {
    if (const std::size_t i = relativ.rfind('/'); i != std::string::npos) verzeichnis(relativ.substr(0, i));
    Baum::datei(relativ, groesse);
  }
  void link(const std::string& relativ, const std::string& ziel) const {
    if (const std::size_t i = relativ.rfind('/'); i != std::string::npos) verzeichnis(relativ.substr(0, i));
    Baum::link(relativ, ziel);
  }
};

class Kategorien : public ::testing::Test {
 protected:
  Pfadbaum baum;

  // Sets the last write of a file (not following a link) to `tage` days ago.
  void alter(const std::string& relativ, double tage) const {
    const timespec t[2] = {{std::time(nullptr), 0},
                           {static_cast<time_t>(static_cast<double>(std::time(nullptr)) - tage * 86400.0), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, baum.pfad(relativ).c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << relativ;
  }
  // The full paths relative to the root, in record order.
  std::vector<std::string> relativ(const SammlerHost& h) const {
    std::vector<std::string> r;
    for (const Dateisatz& d : h.saetze()) r.push_back(d.vollerPfad().substr(baum.wurzel().size() + 1));
    return r;
  }
  std::set<std::string> menge(const SammlerHost& h) const {
    const std::vector<std::string> r = relativ(h);
    return {r.begin(), r.end()};
  }
};

// Each record names what the walk's own status saw: device, inode and the
// exact time of the entry itself (a link's own), and its kind.
void kennungPruefen(const Dateisatz& d, Satzart art) {
  struct stat st;
  ASSERT_EQ(lstat(d.vollerPfad().c_str(), &st), 0) << d.vollerPfad();
  EXPECT_EQ(d.Art, art) << d.vollerPfad();
  ASSERT_TRUE(d.Kennung.has_value());
  EXPECT_EQ(d.Kennung->Geraet, static_cast<uint64_t>(st.st_dev)) << d.vollerPfad();
  EXPECT_EQ(d.Kennung->Inode, static_cast<uint64_t>(st.st_ino)) << d.vollerPfad();
  EXPECT_EQ(d.Kennung->AenderungNs, int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec) << d.vollerPfad();
  EXPECT_EQ(d.Groesse, static_cast<uint64_t>(st.st_size)) << d.vollerPfad();
}

TEST_F(Kategorien, DieBibliothekNenntIhreVersion) {
  EXPECT_EQ(geladeneDustfile().version(), DUSTFILE_VERSION);
}

// Size, age and "every file" by the status: regular files only (a link to a
// large or old file is none of them, nor is a socket or a FIFO), with the
// bounds included; in every sub-tree.
TEST_F(Kategorien, GrosseAlteUndAlleDateien) {
  baum.datei("gross.bin", 3 * 1024 * 1024);
  baum.datei("genau.bin", 2 * 1024 * 1024);
  baum.datei("knapp.bin", 2 * 1024 * 1024 - 1);
  baum.datei("tief/unten/gross.iso", 5 * 1024 * 1024);
  baum.datei("alt.txt", 1);
  baum.datei("tief/fast.txt", 1);
  baum.datei("neu.txt", 1);
  baum.link("zeiger", "gross.bin");
  ASSERT_EQ(mkfifo(baum.pfad("rohr").c_str(), 0600), 0);
  baum.verzeichnis("altes-verzeichnis");
  ASSERT_NO_FATAL_FAILURE(alter("alt.txt", 400));
  ASSERT_NO_FATAL_FAILURE(alter("tief/fast.txt", 364.9));
  ASSERT_NO_FATAL_FAILURE(alter("zeiger", 999));
  ASSERT_NO_FATAL_FAILURE(alter("altes-verzeichnis", 999));
  for (const char* f : {"gross.bin", "genau.bin", "knapp.bin", "tief/unten/gross.iso", "neu.txt", "rohr"})
    ASSERT_NO_FATAL_FAILURE(alter(f, 365 - 0.01));
  ASSERT_NO_FATAL_FAILURE(alter("tief/unten/gross.iso", 366));

  const struct {
    const char* muster;
    std::set<std::string> erwartet;
  } faelle[] = {
      {"::GROSS 2097152", {"gross.bin", "genau.bin", "tief/unten/gross.iso"}},
      {"::GROSS 0", {"gross.bin", "genau.bin", "knapp.bin", "tief/unten/gross.iso", "alt.txt", "tief/fast.txt", "neu.txt"}},
      {"::ALT 365", {"alt.txt", "tief/unten/gross.iso"}},
      {"::ALT 366", {"alt.txt", "tief/unten/gross.iso"}},  // 366 days old counts as 366
      {"::ALT 367", {"alt.txt"}},
      {"::ALT 364", {"gross.bin", "genau.bin", "knapp.bin", "tief/unten/gross.iso", "alt.txt", "tief/fast.txt", "neu.txt"}},
      {"::ALT 99999999", {}},
      {"::ALLE", {"gross.bin", "genau.bin", "knapp.bin", "tief/unten/gross.iso", "alt.txt", "tief/fast.txt", "neu.txt"}},
      // Patterns it does not know select nothing, whatever the tree holds.
      {"::GROSS", {}},
      {"::GROSS x", {}},
      {"::GROSS 5 ", {}},
      {"::ALT -3", {}},
      {"::UNBEKANNT", {}},
  };
  for (const auto& f : faelle) {
    for (const char* leser : {"1", "4"}) {
      SCOPED_TRACE(std::string(f.muster) + " mit " + leser + " Lesern");
      Umgebungswert faeden("DUSTFILE_THREADS", leser);
      SammlerHost h;
      uint64_t summe = 0;
      const int16_t n = h.lauf(baum.wurzel(), f.muster, 0, &summe);
      EXPECT_EQ(menge(h), f.erwartet);
      EXPECT_EQ(n, static_cast<int16_t>(f.erwartet.size()));
      uint64_t erwartet = 0;
      for (const Dateisatz& d : h.saetze()) {
        kennungPruefen(d, Satzart::Datei);
        erwartet += d.Groesse;
      }
      EXPECT_EQ(summe, erwartet);
    }
  }
}

// Links whose target does not exist when the list is made: also through a
// link to a link, a loop, and a path through a file; a link to anything
// that exists is not one, nor is a link whose target appears later listed
// by a later search.
TEST_F(Kategorien, DefekteVerknuepfungen) {
  baum.datei("da.txt", 3);
  baum.verzeichnis("ordner");
  baum.link("weg", "fehlt.txt");
  baum.link("zum-weg", "weg");                // a link to a link that points nowhere
  baum.link("gut", "da.txt");
  baum.link("zum-gut", "gut");                // a link to a link to a file
  baum.link("zum-ordner", "ordner");
  baum.link("schleife-a", "schleife-b");
  baum.link("schleife-b", "schleife-a");
  baum.link("durch-datei", "da.txt/x");       // through a file
  baum.link("ordner/hoch", "../kommt-noch");  // relative to its own directory
  baum.link("absolut", baum.pfad("ordner"));
  baum.datei("weg.txt", 1);                   // a file is no link, whatever its name

  const std::set<std::string> zuerst = {"weg", "zum-weg", "schleife-a", "schleife-b", "durch-datei", "ordner/hoch"};
  for (const char* leser : {"1", "4"}) {
    SCOPED_TRACE(std::string(leser) + " Leser");
    Umgebungswert faeden("DUSTFILE_THREADS", leser);
    SammlerHost h;
    h.lauf(baum.wurzel(), "::DEFEKT");
    EXPECT_EQ(menge(h), zuerst);
    for (const Dateisatz& d : h.saetze()) kennungPruefen(d, Satzart::Verknuepfung);
  }

  // The targets appear after the search: the next search lists them no more.
  baum.datei("fehlt.txt", 1);
  baum.datei("kommt-noch", 1);
  SammlerHost danach;
  danach.lauf(baum.wurzel(), "::DEFEKT");
  EXPECT_EQ(menge(danach), (std::set<std::string>{"schleife-a", "schleife-b", "durch-datei"}));
}

// Empty directories, also those with only empty directories below them,
// each after every one below it; never the start directory, a directory with
// any entry (a hidden file, a socket, a link, a FIFO), lost+found at the top,
// or one that could not be read.
TEST_F(Kategorien, LeereVerzeichnisseDieTiefstenZuerst) {
  baum.verzeichnis("leer");
  baum.verzeichnis("kette/b/c/d");
  baum.verzeichnis("kette/b/c2");
  baum.verzeichnis("voll/leer-drin");
  baum.datei("voll/.versteckt", 0);
  baum.verzeichnis("mit-link");
  baum.link("mit-link/l", "nirgends");
  baum.verzeichnis("mit-rohr");
  ASSERT_EQ(mkfifo(baum.pfad("mit-rohr/r").c_str(), 0600), 0);
  baum.verzeichnis("lost+found");
  baum.verzeichnis("tiefer/lost+found");  // only the one at the top is the file system's

  const std::vector<std::string> kette = {"kette/b/c/d", "kette/b/c", "kette/b/c2", "kette/b", "kette"};
  for (const char* leser : {"1", "4"}) {
    SCOPED_TRACE(std::string(leser) + " Leser");
    Umgebungswert faeden("DUSTFILE_THREADS", leser);
    SammlerHost h;
    h.lauf(baum.wurzel(), "::LEER");
    const std::vector<std::string> r = relativ(h);
    EXPECT_EQ(std::set<std::string>(r.begin(), r.end()),
              (std::set<std::string>{"leer", "kette/b/c/d", "kette/b/c", "kette/b/c2", "kette/b", "kette",
                                     "voll/leer-drin", "tiefer/lost+found", "tiefer"}));
    // Every directory after all below it.
    for (std::size_t i = 0; i < r.size(); ++i)
      for (std::size_t j = i + 1; j < r.size(); ++j)
        EXPECT_NE(r[j].rfind(r[i] + "/", 0), 0u) << r[i] << " before " << r[j];
    for (const Dateisatz& d : h.saetze()) {
      EXPECT_EQ(d.Pfad.back(), '/');
      EXPECT_EQ(d.Name.find('/'), std::string::npos);
      kennungPruefen(d, Satzart::Verzeichnis);
    }
  }

  // A start directory that is empty itself lists nothing.
  SammlerHost leer;
  EXPECT_EQ(leer.lauf(baum.pfad("leer"), "::LEER"), 0);
}

// A directory the host leaves out (a package's) stays, and so does every
// directory above it; the capacity ends the walk as for files.
TEST_F(Kategorien, LeereVerzeichnisseDieDerHostAuslaesst) {
  baum.verzeichnis("oben/paket");
  baum.verzeichnis("oben/frei");
  baum.verzeichnis("a/b");
  SammlerHost h;
  h.nehmen = [](const DustRecord& r) { return std::string(r.name, r.name_len) != "paket"; };
  h.lauf(baum.wurzel(), "::LEER");
  EXPECT_EQ(menge(h), (std::set<std::string>{"oben/frei", "a/b", "a"}));
  EXPECT_EQ(h.abgelehnt, std::vector<std::string>{"paket"});

  SammlerHost klein;
  klein.oben = 0;  // one element
  EXPECT_EQ(klein.lauf(baum.wurzel(), "::LEER"), 1);
}

// A directory that cannot be read is not known to be empty: neither it nor
// its parent is listed (as root only without the capabilities).
TEST_F(Kategorien, UnlesbaresVerzeichnisIstNichtLeer) {
  baum.verzeichnis("zu/innen");
  baum.verzeichnis("auf");
  ASSERT_EQ(chmod(baum.pfad("zu/innen").c_str(), 0), 0);
  const Kindbericht k = imKind([&] {
    if (!rechteAblegen()) _exit(kKeinMountraum);
    SammlerHost h;
    h.lauf(baum.wurzel(), "::LEER");
    std::string bericht;
    for (const Dateisatz& d : h.saetze()) bericht += d.vollerPfad().substr(baum.wurzel().size() + 1) + "\n";
    return bericht;
  });
  chmod(baum.pfad("zu/innen").c_str(), 0755);
  if (k.code == kKeinMountraum) GTEST_SKIP() << "the capabilities could not be dropped";
  ASSERT_EQ(k.code, 0);
  EXPECT_EQ(k.text, "auf\n");
}

// A mount point is never listed, even an empty file system's, and the
// directory that holds it is not empty.
TEST_F(Kategorien, EinhaengepunktIstNieLeer) {
  baum.verzeichnis("halter/punkt");
  baum.verzeichnis("daneben");
  const Kindbericht k = imKind([&] {
    if (!eigenerMountraum()) _exit(kKeinMountraum);
    if (mount("dustfile-test", baum.pfad("halter/punkt").c_str(), "tmpfs", 0, nullptr) != 0) _exit(kKeinMountraum);
    std::string bericht;
    for (const char* leser : {"1", "4"}) {
      setenv("DUSTFILE_THREADS", leser, 1);
      SammlerHost h;
      h.lauf(baum.wurzel(), "::LEER");
      for (const Dateisatz& d : h.saetze())
        bericht += std::string(leser) + " " + d.vollerPfad().substr(baum.wurzel().size() + 1) + "\n";
    }
    return bericht;
  });
  if (k.code == kKeinMountraum) GTEST_SKIP() << "no mount namespace for a second file system";
  ASSERT_EQ(k.code, 0);
  EXPECT_EQ(k.text, "1 daneben\n4 daneben\n");
}

// On btrfs and ext4 alike (a directory's own size differs: 0 or a block):
// empty directories are found, a btrfs subvolume (a file system of its own
// to the walk) is not, nor is the directory that holds it.
TEST_F(Kategorien, LeereVerzeichnisseAufBtrfsUndExt4) {
  for (const char* typ : {"btrfs", "ext4"}) {
    SCOPED_TRACE(typ);
    Pfadbaum platte;
    const Kindbericht k = imKind([&] {
      const std::string wurzel = platte.pfad("platte");
      mkdir(wurzel.c_str(), 0755);
      if (!eigenerMountraum() || !abbildDateisystem(wurzel, platte.pfad("abbild"), typ, 192u << 20))
        _exit(kKeinMountraum);
      mkdir((wurzel + "/a").c_str(), 0755);
      mkdir((wurzel + "/a/b").c_str(), 0755);
      mkdir((wurzel + "/mit-volumen").c_str(), 0755);
      if (std::string(typ) == "btrfs" &&
          std::system(("btrfs -q subvolume create '" + wurzel + "/mit-volumen/vol' >/dev/null 2>&1").c_str()) != 0)
        _exit(kKeinMountraum);
      SammlerHost h;
      h.lauf(wurzel, "::LEER");
      std::string bericht;
      for (const Dateisatz& d : h.saetze()) {
        struct stat st;
        if (lstat(d.vollerPfad().c_str(), &st) != 0 || d.Groesse != static_cast<uint64_t>(st.st_size)) _exit(6);
        bericht += d.vollerPfad().substr(wurzel.size() + 1) + "\n";
      }
      return bericht;
    });
    if (k.code == kKeinMountraum) GTEST_SKIP() << "no " << typ << " image in a mount namespace";
    ASSERT_EQ(k.code, 0);
    // ext4's own lost+found is never listed; the subvolume's holder only on
    // ext4 (nothing in it there). "a/b" comes before "a".
    std::vector<std::string> zeilen;
    for (std::size_t pos = 0, nl; (nl = k.text.find('\n', pos)) != std::string::npos; pos = nl + 1)
      zeilen.push_back(k.text.substr(pos, nl - pos));
    EXPECT_LT(std::find(zeilen.begin(), zeilen.end(), "a/b"), std::find(zeilen.begin(), zeilen.end(), "a"));
    std::sort(zeilen.begin(), zeilen.end());
    const std::vector<std::string> erwartet =
        std::string(typ) == "btrfs" ? std::vector<std::string>{"a", "a/b"}
                                    : std::vector<std::string>{"a", "a/b", "mit-volumen"};
    EXPECT_EQ(zeilen, erwartet);
  }
}

// The classic patterns carry kind and identity too: a link selected by its
// name is a file of the list (its own identity), as before.
TEST_F(Kategorien, KlassischeMusterMitKennung) {
  baum.datei("a.BAK", 4);
  baum.link("b.BAK", "a.BAK");
  SammlerHost h;
  h.lauf(baum.wurzel(), "*.BAK");
  ASSERT_EQ(h.saetze().size(), 2u);
  for (const Dateisatz& d : h.saetze()) kennungPruefen(d, Satzart::Datei);
}

}  // namespace
}  // namespace dust::test
