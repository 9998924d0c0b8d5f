// SPDX-License-Identifier: GPL-3.0-or-later
// The comparison of duplicate files on real temporary trees: which groups a
// tree shape gives, files that change while read, cancel.
#include "duplicates/doppelte.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/testhaken.h"
#include "tests/duplicates/testdateien.h"
#include "tests/support/baum.h"
#include "tests/support/kindprozess.h"

namespace dust::doppelt {
namespace {

using testdaten::inhalt;
using testdaten::schreiben;

using Namen = std::vector<std::string>;         // one member's names, relative, sorted
using Gruppenbild = std::vector<Namen>;         // one group's members, sorted
using Ergebnisbild = std::vector<Gruppenbild>;  // all groups, sorted

void anhaengen(const std::string& pfad, const std::string& text) {
  const int fd = ::open(pfad.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0) << pfad;
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

// Every regular file below `verzeichnis` (a path ending in '/'), as a walk
// gives them: no links followed, names as bytes. `anzeige` is the prefix
// under which the directory counts (another path to the same place).
void sammeln(Kandidaten& k, const std::string& verzeichnis, int fd = -1) {
  const uint32_t v = k.verzeichnisHinzufuegen(verzeichnis, fd);
  const int lesefd = fd >= 0 ? ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : ::open(verzeichnis.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(lesefd, 0) << verzeichnis;
  DIR* d = ::fdopendir(lesefd);
  std::vector<std::string> unter;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    ASSERT_EQ(::fstatat(lesefd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW), 0);
    if (S_ISDIR(st.st_mode)) {
      unter.push_back(name);
    } else {
      k.dateiHinzufuegen(v, name);
    }
  }
  ::closedir(d);
  std::sort(unter.begin(), unter.end());
  for (const std::string& u : unter) {
    int ufd = -1;
    if (fd >= 0) ufd = ::openat(fd, u.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // The descriptor stays open for the test's run (a few per test).
    sammeln(k, verzeichnis + u + "/", ufd);
  }
}

struct Lauf {
  Ergebnisbild bild;
  Bilanz bilanz;
  std::vector<Gruppe> gruppen;
};

Ergebnisbild abbilden(const Kandidaten& k, const std::vector<Gruppe>& gruppen, const std::string& wurzel) {
  Ergebnisbild bild;
  for (const Gruppe& g : gruppen) {
    Gruppenbild gb;
    for (const Mitglied& m : g.mitglieder) {
      Namen n;
      for (uint32_t i : m.namen) {
        std::string p = k.pfad(i);
        n.push_back(p.rfind(wurzel + "/", 0) == 0 ? p.substr(wurzel.size() + 1) : p);
      }
      std::sort(n.begin(), n.end());
      gb.push_back(n);
    }
    std::sort(gb.begin(), gb.end());
    bild.push_back(gb);
  }
  std::sort(bild.begin(), bild.end());
  return bild;
}

Lauf vergleiche(const Kandidaten& k, const std::string& wurzel, Optionen o = {}) {
  Lauf l;
  std::mutex m;
  l.bilanz = vergleichen(k, o, [&](Gruppe&& g) {
    std::lock_guard<std::mutex> sperre(m);
    l.gruppen.push_back(std::move(g));
  });
  l.bild = abbilden(k, l.gruppen, wurzel);
  return l;
}

struct Form {
  const char* name;
  std::function<void(const test::Baum&)> bauen;
  Ergebnisbild erwartet;
  // Adds the tree a second time under another path ("zwei/"), through a descriptor.
  bool zweimal = false;
};

const std::size_t B = kBlock;

std::vector<Form> formen() {
  return {
      {"plain copies, three of one, two of another, an original alone",
       [](const test::Baum& b) {
         b.verzeichnis("a");
         b.verzeichnis("b");
         schreiben(b.pfad("a/foto.jpg"), inhalt(5000, 1));
         schreiben(b.pfad("b/foto.jpg"), inhalt(5000, 1));
         schreiben(b.pfad("b/kopie von foto.jpg"), inhalt(5000, 1));
         schreiben(b.pfad("a/brief.txt"), inhalt(300, 2));
         schreiben(b.pfad("brief.txt"), inhalt(300, 2));
         schreiben(b.pfad("allein"), inhalt(777, 3));
       },
       {{{"a/brief.txt"}, {"brief.txt"}}, {{"a/foto.jpg"}, {"b/foto.jpg"}, {"b/kopie von foto.jpg"}}}},
      {"same size, different content",
       [](const test::Baum& b) {
         schreiben(b.pfad("x"), inhalt(4096, 4));
         schreiben(b.pfad("y"), inhalt(4096, 5));
         std::string z = inhalt(4096, 4);
         z[4095] ^= 1;
         schreiben(b.pfad("z"), z);
       },
       {}},
      {"same first and last block, a different middle",
       [](const test::Baum& b) {
         const std::string a = inhalt(3 * B + 17, 6);
         std::string c = a;
         c[B + B / 2] ^= 0x40;
         schreiben(b.pfad("original"), a);
         schreiben(b.pfad("attrappe"), c);
         schreiben(b.pfad("kopie"), a);
       },
       {{{"kopie"}, {"original"}}}},
      {"hard links are one member",
       [](const test::Baum& b) {
         schreiben(b.pfad("a"), inhalt(9000, 7));
         ASSERT_EQ(::link(b.pfad("a").c_str(), b.pfad("a-link").c_str()), 0);
         schreiben(b.pfad("kopie"), inhalt(9000, 7));
         schreiben(b.pfad("nur"), inhalt(8000, 8));
         ASSERT_EQ(::link(b.pfad("nur").c_str(), b.pfad("nur-link").c_str()), 0);
       },
       {{{"a", "a-link"}, {"kopie"}}}},
      {"names with odd bytes",
       [](const test::Baum& b) {
         schreiben(b.pfad("zeile\numbruch"), inhalt(2000, 9));
         schreiben(b.pfad("kein \xff\xfe utf-8"), inhalt(2000, 9));
         schreiben(b.pfad(" blank am ende "), inhalt(2000, 9));
       },
       {{{" blank am ende "}, {"kein \xff\xfe utf-8"}, {"zeile\numbruch"}}}},
      {"a directory reached twice: one file there is one member",
       [](const test::Baum& b) {
         b.verzeichnis("d");
         schreiben(b.pfad("d/einzig"), inhalt(1234, 10));
         schreiben(b.pfad("d/f"), inhalt(4321, 11));
         schreiben(b.pfad("d/g"), inhalt(4321, 11));
       },
       {{{"d/f", "zwei/d/f"}, {"d/g", "zwei/d/g"}}},
       true},
      {"empty files are left out",
       [](const test::Baum& b) {
         b.datei("leer1", 0);
         b.datei("leer2", 0);
         b.verzeichnis("u");
         b.datei("u/leer3", 0);
       },
       {}},
      {"large files of many blocks, one differing in the last byte only",
       [](const test::Baum& b) {
         const std::string a = inhalt(10 * B + 5, 12);
         std::string c = a;
         c.back() ^= 1;
         schreiben(b.pfad("gross1"), a);
         schreiben(b.pfad("gross2"), a);
         schreiben(b.pfad("gross3"), c);
         // Exactly two blocks: read whole in the first pass.
         schreiben(b.pfad("zwei1"), inhalt(2 * B, 13));
         schreiben(b.pfad("zwei2"), inhalt(2 * B, 13));
         // One byte more than two blocks: the start and end blocks overlap none.
         schreiben(b.pfad("mehr1"), inhalt(2 * B + 1, 14));
         schreiben(b.pfad("mehr2"), inhalt(2 * B + 1, 14));
       },
       {{{"gross1"}, {"gross2"}}, {{"mehr1"}, {"mehr2"}}, {{"zwei1"}, {"zwei2"}}}},
      {"links and special files are no candidates",
       [](const test::Baum& b) {
         schreiben(b.pfad("ziel"), inhalt(600, 15));
         b.link("verweis", "ziel");
         b.link("verweis2", "ziel");
         ASSERT_EQ(::mkfifo(b.pfad("fifo").c_str(), 0644), 0);
       },
       {}},
  };
}

TEST(Doppelte, FormenGebenIhreGruppen) {
  for (const Form& f : formen()) {
    for (const Reihenfolge r : {Reihenfolge::Inode, Reihenfolge::Physisch, Reihenfolge::Eingabe}) {
      for (const int leser : {1, 4}) {
        for (const std::size_t gemerkt : {std::size_t{16384}, std::size_t{0}}) {
          SCOPED_TRACE(testing::Message() << f.name << ", order " << static_cast<int>(r) << ", readers " << leser
                                          << ", states kept " << gemerkt);
          test::Baum b;
          ASSERT_NO_FATAL_FAILURE(f.bauen(b));
          Kandidaten k;
          ASSERT_NO_FATAL_FAILURE(sammeln(k, b.wurzel() + "/"));
          int zweitFd = -1;
          if (f.zweimal) {
            // The same tree under a second path, as a bind mount shows it.
            zweitFd = ::open(b.wurzel().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(zweitFd, 0);
            ASSERT_NO_FATAL_FAILURE(sammeln(k, b.wurzel() + "/zwei/", zweitFd));
          }
          Optionen o;
          o.reihenfolge = r;
          o.leser = leser;
          o.gemerktHoechstens = gemerkt;
          const Lauf l = vergleiche(k, b.wurzel(), o);
          EXPECT_EQ(l.bild, f.erwartet);
          EXPECT_FALSE(l.bilanz.abgebrochen);
          EXPECT_EQ(l.bilanz.gruppen, f.erwartet.size());
          EXPECT_EQ(l.bilanz.veraendert + l.bilanz.unlesbar, 0u);
          uint64_t frei = 0;
          for (const Gruppe& g : l.gruppen) frei += g.frei();
          EXPECT_EQ(l.bilanz.frei, frei);
          if (zweitFd >= 0) ::close(zweitFd);
        }
      }
    }
  }
}

TEST(Doppelte, DerselbePfadZweimalIstEinName) {
  test::Baum b;
  schreiben(b.pfad("f"), inhalt(100, 20));
  schreiben(b.pfad("g"), inhalt(100, 20));
  Kandidaten k;
  sammeln(k, b.wurzel() + "/");
  sammeln(k, b.wurzel() + "/");
  const Lauf l = vergleiche(k, b.wurzel());
  EXPECT_EQ(l.bild, (Ergebnisbild{{{"f"}, {"g"}}}));
  // Nothing but the same file twice: no group at all.
  test::Baum c;
  schreiben(c.pfad("f"), inhalt(100, 20));
  Kandidaten k2;
  sammeln(k2, c.wurzel() + "/");
  sammeln(k2, c.wurzel() + "/");
  EXPECT_TRUE(vergleiche(k2, c.wurzel()).bild.empty());
}

// A file that changes between the walk and its read, or while it is read,
// leaves its group; the others stay grouped.
TEST(Doppelte, VeraenderteDateienFallenHeraus) {
  struct Fall {
    const char* name;
    std::size_t groesse;
    std::function<void(const test::Baum&)> vorher;  // after the walk, before the run
    bool wachsen;                                   // grows between two blocks of its read
  };
  const std::vector<Fall> faelle = {
      {"grows while read (small file, first pass)", 2 * B, nullptr, true},
      {"grows while read (large file, whole read)", 6 * B + 3, nullptr, true},
      {"rewritten after the walk", 5000,
       [](const test::Baum& b) {
         struct timespec t[2] = {{0, UTIME_OMIT}, {12345, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, b.pfad("c").c_str(), t, 0), 0);
       },
       false},
      {"swapped for a link after the walk", 5000,
       [](const test::Baum& b) {
         ASSERT_EQ(::unlink(b.pfad("c").c_str()), 0);
         b.link("c", "a");
       },
       false},
      {"removed after the walk", 5000, [](const test::Baum& b) { ASSERT_EQ(::unlink(b.pfad("c").c_str()), 0); }, false},
      {"another file under its name after the walk", 5000,
       [](const test::Baum& b) {
         ASSERT_EQ(::unlink(b.pfad("c").c_str()), 0);
         schreiben(b.pfad("c"), inhalt(5000, 30));
       },
       false},
  };
  for (const Fall& f : faelle) {
    for (const int leser : {1, 3}) {
      SCOPED_TRACE(testing::Message() << f.name << ", readers " << leser);
      dust::testhakenZuruecksetzen();
      test::Baum b;
      for (const char* n : {"a", "b", "c"}) schreiben(b.pfad(n), inhalt(f.groesse, 31));
      Kandidaten k;
      sammeln(k, b.wurzel() + "/");
      if (f.vorher) {
        ASSERT_NO_FATAL_FAILURE(f.vorher(b));
      }
      std::atomic<int> gewachsen{0};
      if (f.wachsen) {
        const std::string ziel = b.pfad("c");
        setzeBlockhaken([&, ziel](const std::string& pfad, uint64_t) {
          if (pfad == ziel && gewachsen.fetch_add(1) == 0) anhaengen(ziel, "mehr");
        });
      }
      Optionen o;
      o.leser = leser;
      const Lauf l = vergleiche(k, b.wurzel(), o);
      EXPECT_EQ(l.bild, (Ergebnisbild{{{"a"}, {"b"}}}));
      EXPECT_EQ(l.bilanz.veraendert, 1u);
      if (f.wachsen) {
        EXPECT_GE(gewachsen.load(), 1);
      }
    }
  }
  // Only two copies, one of them changed: no group is left.
  dust::testhakenZuruecksetzen();
  test::Baum b;
  schreiben(b.pfad("a"), inhalt(3 * B, 32));
  schreiben(b.pfad("b"), inhalt(3 * B, 32));
  Kandidaten k;
  sammeln(k, b.wurzel() + "/");
  const std::string ziel = b.pfad("b");
  bool einmal = false;
  setzeBlockhaken([&](const std::string& pfad, uint64_t) {
    if (pfad == ziel && !einmal) {
      einmal = true;
      anhaengen(ziel, "x");
    }
  });
  Optionen o;
  o.leser = 1;
  EXPECT_TRUE(vergleiche(k, b.wurzel(), o).bild.empty());
}

// A directory above a member swapped for a link after the walk (to the very
// directory, renamed: the same inode behind it) drops the member: it is read
// only through the path the walk saw, with no link in any component.
TEST(Doppelte, VerzeichnisDurchVerweisErsetztFaelltHeraus) {
  for (const int leser : {1, 3}) {
    SCOPED_TRACE(testing::Message() << "readers " << leser);
    test::Baum b;
    b.verzeichnis("d");
    b.verzeichnis("d/e");
    for (const char* n : {"a", "b", "d/e/c", "d/e/c2"}) schreiben(b.pfad(n), inhalt(3000, 41));
    Kandidaten k;
    sammeln(k, b.wurzel() + "/");
    ASSERT_EQ(::rename(b.pfad("d").c_str(), b.pfad("d2").c_str()), 0);
    b.link("d", b.pfad("d2"));
    Optionen o;
    o.leser = leser;
    const Lauf l = vergleiche(k, b.wurzel(), o);
    EXPECT_EQ(l.bild, (Ergebnisbild{{{"a"}, {"b"}}}));
    EXPECT_EQ(l.bilanz.veraendert, 2u);
  }
}

// Cancel keeps the groups confirmed before it, and only whole groups.
TEST(Doppelte, AbbruchBehaeltBestaetigteGruppen) {
  test::Baum b;
  for (int i = 0; i < 40; ++i) {
    schreiben(b.pfad("k" + std::to_string(i) + "a"), inhalt(100 + i, 40 + i));
    schreiben(b.pfad("k" + std::to_string(i) + "b"), inhalt(100 + i, 40 + i));
  }
  schreiben(b.pfad("gross-a"), inhalt(8 * B, 99));
  schreiben(b.pfad("gross-b"), inhalt(8 * B, 99));
  Kandidaten k;
  sammeln(k, b.wurzel() + "/");

  // Cancelled from the callback after the third group.
  {
    std::atomic<bool> abbruch{false};
    Optionen o;
    o.leser = 1;
    o.abbruch = &abbruch;
    std::vector<Gruppe> gruppen;
    const Bilanz bil = vergleichen(k, o, [&](Gruppe&& g) {
      gruppen.push_back(std::move(g));
      if (gruppen.size() == 3) abbruch = true;
    });
    EXPECT_TRUE(bil.abgebrochen);
    EXPECT_EQ(bil.gruppen, 3u);
    ASSERT_EQ(gruppen.size(), 3u);
    for (const Gruppe& g : gruppen) {
      ASSERT_EQ(g.mitglieder.size(), 2u);
      const std::string a = k.dateien[g.mitglieder[0].namen[0]].name, c = k.dateien[g.mitglieder[1].namen[0]].name;
      EXPECT_EQ(a.substr(0, a.size() - 1), c.substr(0, c.size() - 1));
    }
  }
  // Cancelled between two blocks of the large pair, after the small groups
  // were confirmed: they stay, the pair is not given.
  {
    std::atomic<bool> abbruch{false};
    std::atomic<int> bloecke{0};
    setzeBlockhaken([&](const std::string& pfad, uint64_t offset) {
      if (pfad.find("gross-") != std::string::npos && offset > 2 * B) {
        ++bloecke;
        abbruch = true;
      }
    });
    Optionen o;
    o.leser = 2;
    o.abbruch = &abbruch;
    Fortschritt fortschritt;
    o.fortschritt = &fortschritt;
    const Lauf l = vergleiche(k, b.wurzel(), o);
    EXPECT_TRUE(l.bilanz.abgebrochen);
    EXPECT_EQ(l.bilanz.gruppen, 40u);
    EXPECT_EQ(l.bild.size(), 40u);
    EXPECT_GE(bloecke.load(), 1);
    EXPECT_EQ(fortschritt.phase.load(), static_cast<int>(Phase::Fertig));
  }
}

// The counters say which phase runs and how far it is, as the run goes.
TEST(Doppelte, FortschrittZaehltDiePhasen) {
  test::Baum b;
  for (int i = 0; i < 5; ++i) {
    schreiben(b.pfad("klein" + std::to_string(i)), inhalt(1000, 50));
    schreiben(b.pfad("gross" + std::to_string(i)), inhalt(4 * B, 51));
  }
  schreiben(b.pfad("unpaarig"), inhalt(999, 52));
  Kandidaten k;
  sammeln(k, b.wurzel() + "/");
  Fortschritt f;
  Optionen o;
  o.fortschritt = &f;
  o.leser = 1;
  std::vector<std::pair<int, uint64_t>> gesehen;  // phase, total at each group
  const Bilanz bil = vergleichen(k, o, [&](Gruppe&& g) {
    gesehen.emplace_back(f.phase.load(), f.gesamt.load());
    EXPECT_LE(f.erledigt.load(), f.gesamt.load());
    EXPECT_EQ(g.mitglieder.size(), 5u);
  });
  EXPECT_EQ(bil.gruppen, 2u);
  EXPECT_EQ(bil.frei, 4u * 1000 + 4u * 4 * B);
  ASSERT_EQ(gesehen.size(), 2u);
  // The small group is confirmed in the first pass over all ten candidates,
  // the large one in the whole read of its five.
  EXPECT_EQ(gesehen[0], std::make_pair(static_cast<int>(Phase::AnfangUndEnde), uint64_t{10}));
  EXPECT_EQ(gesehen[1], std::make_pair(static_cast<int>(Phase::Inhalt), uint64_t{5}));
  EXPECT_EQ(f.phase.load(), static_cast<int>(Phase::Fertig));
  // Every byte read once: the whole read goes on from the state after the
  // start block and has the end block's checksum from the first pass.
  EXPECT_EQ(f.bytes.load(), 5u * 1000 + 5u * 4 * B);
  // Without the states kept, the whole read starts again at the start.
  Fortschritt f2;
  o.fortschritt = &f2;
  o.gemerktHoechstens = 4;
  EXPECT_EQ(vergleichen(k, o, [](Gruppe&&) {}).gruppen, 2u);
  EXPECT_EQ(f2.bytes.load(), 5u * 1000 + 5u * 2 * B + 5u * 3 * B);
}

// Reading changes no access time where the owner may ask for that.
TEST(Doppelte, LesenLaesstDieZugriffszeit) {
  test::Baum b;
  schreiben(b.pfad("a"), inhalt(3000, 60));
  schreiben(b.pfad("b"), inhalt(3000, 60));
  struct timespec alt[2] = {{1000, 0}, {2000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, b.pfad("a").c_str(), alt, 0), 0);
  Kandidaten k;
  sammeln(k, b.wurzel() + "/");
  EXPECT_EQ(vergleiche(k, b.wurzel()).bild.size(), 1u);
  struct stat st {};
  ASSERT_EQ(::stat(b.pfad("a").c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000);
}

// With few descriptors left the readers are fewer and wait for one: no file
// is dropped for want of a descriptor.
TEST(Doppelte, WenigeDeskriptoren) {
  test::Baum b;
  for (int v = 0; v < 4; ++v) {
    b.verzeichnis("v" + std::to_string(v));
    for (int i = 0; i < 6; ++i)
      schreiben(b.pfad("v" + std::to_string(v) + "/f" + std::to_string(i)), inhalt(3000 + i, 70 + i));
  }
  Kandidaten k;
  sammeln(k, b.wurzel() + "/");
  long offen = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++offen;
  struct rlimit alt {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &alt), 0);
  for (const long mehr : {3L, 6L, 12L}) {
    SCOPED_TRACE(mehr);
    struct rlimit neu = alt;
    neu.rlim_cur = static_cast<rlim_t>(offen + mehr);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &neu), 0);
    Optionen o;
    o.leser = 8;
    const Lauf l = vergleiche(k, b.wurzel(), o);
    ::setrlimit(RLIMIT_NOFILE, &alt);
    EXPECT_EQ(l.bild.size(), 6u);
    EXPECT_EQ(l.bilanz.unlesbar, 0u);
  }
}

// A directory reached twice through a bind mount: one inode under two paths
// is one member, never a copy of itself.
TEST(Doppelte, BindMountIstKeineKopie) {
  test::Baum b;
  b.verzeichnis("d");
  b.verzeichnis("bind");
  schreiben(b.pfad("d/f"), inhalt(4000, 80));
  schreiben(b.pfad("d/g"), inhalt(4000, 80));
  schreiben(b.pfad("d/einzig"), inhalt(5000, 81));
  const test::Kindbericht r = test::imKind([&]() -> std::string {
    if (!test::eigenerMountraum() || ::mount(b.pfad("d").c_str(), b.pfad("bind").c_str(), nullptr, MS_BIND, nullptr))
      ::_exit(test::kKeinMountraum);
    Kandidaten k;
    sammeln(k, b.wurzel() + "/");
    std::string text;
    for (const Gruppenbild& g : vergleiche(k, b.wurzel()).bild) {
      for (const Namen& m : g) {
        for (const std::string& n : m) text += n + ",";
        text += ";";
      }
      text += "\n";
    }
    return text;
  });
  if (r.code == test::kKeinMountraum) GTEST_SKIP() << "no mount namespace here";
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.text, "bind/f,d/f,;bind/g,d/g,;\n");
}

// A file that cannot be read (no right to) leaves its group and is counted;
// the readable copies stay a group.
TEST(Doppelte, UnlesbareDateiFaelltHeraus) {
  test::Baum b;
  for (const char* n : {"a", "b", "c"}) schreiben(b.pfad(n), inhalt(6000, 90));
  ASSERT_EQ(::chmod(b.pfad("c").c_str(), 0), 0);
  const test::Kindbericht r = test::imKind([&]() -> std::string {
    if (!test::rechteAblegen()) ::_exit(test::kKeinMountraum);
    Kandidaten k;
    sammeln(k, b.wurzel() + "/");
    const Lauf l = vergleiche(k, b.wurzel());
    return std::to_string(l.bild.size()) + " " + std::to_string(l.bilanz.unlesbar) + " " +
           std::to_string(l.bilanz.veraendert) + (l.bild.size() == 1 && l.bild[0].size() == 2 ? " a+b" : "");
  });
  if (r.code == test::kKeinMountraum) GTEST_SKIP() << "cannot drop the capabilities here";
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.text, "1 1 0 a+b");
  ::chmod(b.pfad("c").c_str(), 0644);
}

// On btrfs (a loop image): copies that share their extents (reflinks) are
// still two files, a snapshot-like copy is found in physical order as well.
TEST(Doppelte, BtrfsGeteilteAusdehnungen) {
  test::Baum b;
  const std::string platte = b.pfad("btrfs/"), abbild = b.pfad("btrfs.img");
  ::mkdir(platte.c_str(), 0755);
  const test::Kindbericht r = test::imKind([&]() -> std::string {
    if (!test::eigenerMountraum() || !test::abbildDateisystem(platte, abbild, "btrfs", 192u << 20))
      ::_exit(test::kKeinMountraum);
    schreiben(platte + "a", inhalt(5 * B + 9, 100));
    schreiben(platte + "b", inhalt(5 * B + 9, 100));
    schreiben(platte + "andere", inhalt(5 * B + 9, 101));
    // A reflink copy: the same extents, its own inode.
    const int von = ::open((platte + "a").c_str(), O_RDONLY | O_CLOEXEC);
    const int nach = ::open((platte + "geteilt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (von < 0 || nach < 0 || ::ioctl(nach, FICLONE, von) != 0) ::_exit(3);
    ::close(von);
    ::close(nach);
    ::sync();
    std::string text;
    for (const Reihenfolge o : {Reihenfolge::Inode, Reihenfolge::Physisch}) {
      Kandidaten k;
      sammeln(k, platte);
      Optionen opt;
      opt.reihenfolge = o;
      for (const Gruppenbild& g : vergleiche(k, platte.substr(0, platte.size() - 1), opt).bild) {
        for (const Namen& m : g) text += m.front() + ",";
        text += ";";
      }
      text += "|";
    }
    return text;
  });
  if (r.code == test::kKeinMountraum) GTEST_SKIP() << "no btrfs loop image here";
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.text, "a,b,geteilt,;|a,b,geteilt,;|");
}

// Candidates of a walk that knows the time to the second only: the same
// groups, and a file changed after the walk still leaves its group.
TEST(Doppelte, ZeitNurInSekunden) {
  test::Baum b;
  for (const char* n : {"a", "b", "c", "d"}) schreiben(b.pfad(n), inhalt(3 * B, 110));
  Kandidaten k;
  sammeln(k, b.wurzel() + "/");
  for (Datei& d : k.dateien) d.mtimeNsek = kNsekUnbekannt;
  struct timespec t[2] = {{0, UTIME_OMIT}, {777, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, b.pfad("d").c_str(), t, 0), 0);
  // Touched between the two passes: to the nanosecond, within the same second.
  const std::string ziel = b.pfad("c");
  setzeBlockhaken([&](const std::string& pfad, uint64_t) {
    struct stat st {};
    if (pfad != ziel || ::stat(ziel.c_str(), &st) != 0) return;
    struct timespec neu[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec, (st.st_mtim.tv_nsec + 1) % 1000000000}};
    ::utimensat(AT_FDCWD, ziel.c_str(), neu, 0);
  });
  Optionen o;
  o.leser = 1;
  const Lauf l = vergleiche(k, b.wurzel(), o);
  EXPECT_EQ(l.bild, (Ergebnisbild{{{"a"}, {"b"}}}));
  EXPECT_EQ(l.bilanz.veraendert, 2u);
  for (const Gruppe& g : l.gruppen)
    for (const Mitglied& m : g.mitglieder) EXPECT_NE(m.mtimeNsek, kNsekUnbekannt);
}

}  // namespace
}  // namespace dust::doppelt
