// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file whole, on real temporary trees; the full disk on a small
// file system of the test's own.
#include "platform/dateischreiben.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <set>

#include "tests/support/baum.h"
#include "tests/support/kindprozess.h"
#include "tests/support/umgebung.h"

namespace dust {
namespace {

std::string lies(const std::string& pfad) {
  std::string s;
  const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<fehlt>";
  char puffer[65536];
  for (ssize_t n; (n = ::read(fd, puffer, sizeof puffer)) > 0;) s.append(puffer, static_cast<std::size_t>(n));
  ::close(fd);
  return s;
}

bool schreibe(const std::string& pfad, const std::string& inhalt, mode_t modus = 0644) {
  const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, modus);
  if (fd < 0) return false;
  const bool ok = ::write(fd, inhalt.data(), inhalt.size()) == static_cast<ssize_t>(inhalt.size());
  return ::close(fd) == 0 && ok;
}

std::set<std::string> namenIn(const std::string& verzeichnis) {
  std::set<std::string> namen;
  if (DIR* d = ::opendir(verzeichnis.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) namen.insert(e->d_name);
    ::closedir(d);
  }
  return namen;
}

ino_t inode(const std::string& pfad) {
  struct stat st {};
  return ::stat(pfad.c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t rechte(const std::string& pfad) {
  struct stat st {};
  return ::stat(pfad.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class DateiErsetzen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    // Other users (and root without its rights) must reach into the tree.
    ASSERT_EQ(::chmod(tmp.path().toLocal8Bit().constData(), 0755), 0);
    wurzel = tmp.path().toLocal8Bit().toStdString() + "/";
    cache = wurzel + "cache";
    cacheVariable.emplace("XDG_CACHE_HOME", QByteArray::fromStdString(cache));
    setzeSchreibhaken(nullptr);
  }
  void TearDown() override {
    setzeSchreibhaken(nullptr);
    cacheVariable.reset();
  }
  // The copies and records in the cache directory.
  std::set<std::string> imCache() const { return namenIn(cache + "/dustbane"); }
  QTemporaryDir tmp;
  std::string wurzel, cache;
  std::optional<test::Umgebungsvariable> cacheVariable;
};

TEST_F(DateiErsetzen, NeuUndErsetztGanzOhneReste) {
  const std::string p = wurzel + "liste.txt";
  EXPECT_EQ(dateiErsetzen(p, "erster langer Inhalt\n"), 0);
  EXPECT_EQ(lies(p), "erster langer Inhalt\n");
  EXPECT_EQ(rechte(p), 0666 & ~[] {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
  }());
  // A shorter content leaves nothing of the longer one; the old file's rights stay.
  ASSERT_EQ(::chmod(p.c_str(), 0600), 0);
  EXPECT_EQ(dateiErsetzen(p, "kurz"), 0);
  EXPECT_EQ(lies(p), "kurz");
  EXPECT_EQ(rechte(p), 0600u);
  EXPECT_EQ(dateiErsetzen(p, ""), 0);
  EXPECT_EQ(lies(p), "");
  EXPECT_EQ(namenIn(wurzel), std::set<std::string>{"liste.txt"});
  // Root writing over another user's file leaves it that user's.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    EXPECT_EQ(dateiErsetzen(p, "von root"), 0);
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(lies(p), "von root");
  }
}

TEST_F(DateiErsetzen, EineVerknuepfungFuehrtZuIhremZiel) {
  ASSERT_EQ(::mkdir((wurzel + "ziel").c_str(), 0755), 0);
  ASSERT_TRUE(schreibe(wurzel + "ziel/datei.txt", "alt"));
  ASSERT_EQ(::symlink("ziel/datei.txt", (wurzel + "relativ").c_str()), 0);
  ASSERT_EQ(::symlink((wurzel + "relativ").c_str(), (wurzel + "kette").c_str()), 0);
  ASSERT_EQ(::symlink("ziel/neu.txt", (wurzel + "offen").c_str()), 0);
  EXPECT_EQ(dateiErsetzen(wurzel + "kette", "neu"), 0);
  EXPECT_EQ(lies(wurzel + "ziel/datei.txt"), "neu");
  struct stat st {};
  ASSERT_EQ(::lstat((wurzel + "kette").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // A dangling link names the file it creates.
  EXPECT_EQ(dateiErsetzen(wurzel + "offen", "angelegt"), 0);
  EXPECT_EQ(lies(wurzel + "ziel/neu.txt"), "angelegt");
  EXPECT_EQ(namenIn(wurzel + "ziel"), (std::set<std::string>{"datei.txt", "neu.txt"}));
}

TEST_F(DateiErsetzen, FehlerLassenAllesWieEsWar) {
  ASSERT_EQ(::mkdir((wurzel + "ordner").c_str(), 0755), 0);
  const struct {
    const char* was;
    std::string pfad;
    int fehler;
  } faelle[] = {
      {"fehlendes Verzeichnis", wurzel + "gibtsnicht/a.txt", ENOENT},
      {"Ziel ist ein Verzeichnis", wurzel + "ordner", EISDIR},
      {"Pfad endet mit /", wurzel + "neu/", EISDIR},
      {"leerer Pfad", "", ENOENT},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    EXPECT_EQ(dateiErsetzen(f.pfad, "x", Ersetzen::AuchAmOrt), f.fehler);
  }
  EXPECT_EQ(namenIn(wurzel), std::set<std::string>{"ordner"});
  EXPECT_TRUE(namenIn(wurzel + "ordner").empty());
}

// A directory the user may not write, with a file in it that he may: only
// the in-place rewrite reaches it. Runs without any capability, so that root
// meets the write protection too.
TEST_F(DateiErsetzen, SchreibgeschuetztesVerzeichnis) {
  const std::string zu = wurzel + "zu/";
  ASSERT_EQ(::mkdir(zu.c_str(), 0755), 0);
  ASSERT_TRUE(schreibe(zu + "offen.txt", "alter Inhalt, lang genug", 0666));
  ASSERT_TRUE(schreibe(zu + "fest.txt", "geschuetzt", 0444));
  ASSERT_EQ(::chmod(zu.c_str(), 0555), 0);
  const ino_t vorher = inode(zu + "offen.txt");
  const test::Kindbericht k = test::imKind([&] {
    if (!test::rechteAblegen()) _exit(3);
    std::string b;
    b += std::to_string(dateiErsetzen(zu + "offen.txt", "neu", Ersetzen::NurNeu)) + " ";
    b += lies(zu + "offen.txt") + "|";
    b += std::to_string(dateiErsetzen(zu + "offen.txt", "neu", Ersetzen::AuchAmOrt)) + " ";
    b += lies(zu + "offen.txt") + "|";
    b += std::to_string(dateiErsetzen(zu + "fest.txt", "neu", Ersetzen::AuchAmOrt)) + " ";
    b += lies(zu + "fest.txt") + "|";
    b += std::to_string(dateiErsetzen(zu + "neu.txt", "neu", Ersetzen::AuchAmOrt)) + "|";
    // The copy of the old content went again once the write was done.
    b += std::to_string(namenIn(cache + "/dustbane").size());
    return b;
  });
  ::chmod(zu.c_str(), 0755);
  ASSERT_EQ(k.code, 0);
  EXPECT_EQ(k.text, std::to_string(EACCES) + " alter Inhalt, lang genug|0 neu|" + std::to_string(EACCES) +
                        " geschuetzt|" + std::to_string(EACCES) + "|0");
  EXPECT_EQ(inode(zu + "offen.txt"), vorher);  // the same file, rewritten
  EXPECT_EQ(namenIn(zu), (std::set<std::string>{"fest.txt", "offen.txt"}));
}

// A full file system: nothing is written that does not fit, an old file
// stays whole, and the error is ENOSPC; what fits is written.
TEST_F(DateiErsetzen, VollePlatte) {
  const std::string platte = wurzel + "platte/";
  ASSERT_EQ(::mkdir(platte.c_str(), 0755), 0);
  const std::string alt(4096, 'a');
  const std::string gross(128 * 1024, 'n');
  const test::Kindbericht k = test::imKind([&] {
    if (!test::eigenerMountraum() || !test::kleinesDateisystem(platte, 256 * 1024)) _exit(test::kKeinMountraum);
    const std::string zu = platte + "zu/";
    if (::mkdir(zu.c_str(), 0755) != 0 || !schreibe(zu + "export.txt", alt, 0666) ||
        !schreibe(platte + "alt.txt", alt) || !schreibe(platte + "fueller", std::string(200 * 1024, 'f')) ||
        ::chmod(zu.c_str(), 0555) != 0)
      _exit(3);
    std::string b;
    b += std::to_string(dateiErsetzen(platte + "neu.txt", gross)) + " ";
    b += std::to_string(dateiErsetzen(platte + "alt.txt", gross)) + " ";
    b += (lies(platte + "alt.txt") == alt ? "ganz" : "kaputt") + std::string(" ");
    if (!test::rechteAblegen()) _exit(4);
    b += std::to_string(dateiErsetzen(zu + "export.txt", gross, Ersetzen::AuchAmOrt)) + " ";
    b += (lies(zu + "export.txt") == alt ? "ganz" : "kaputt") + std::string(" ");
    // What fits still goes, in place as well.
    b += std::to_string(dateiErsetzen(zu + "export.txt", std::string(8192, 'k'), Ersetzen::AuchAmOrt)) + " ";
    b += (lies(zu + "export.txt") == std::string(8192, 'k') ? "neu" : "falsch") + std::string(" ");
    for (const std::string& n : namenIn(platte)) b += n + ",";
    return b;
  });
  if (k.code == test::kKeinMountraum) GTEST_SKIP() << "no mount namespace for a small file system of our own";
  ASSERT_EQ(k.code, 0);
  const std::string voll = std::to_string(ENOSPC);
  EXPECT_EQ(k.text, voll + " " + voll + " ganz " + voll + " ganz 0 neu alt.txt,fueller,zu,");
}

// A sticky directory (as /tmp) lets nobody but the owner rename over
// another user's file: a writable one is rewritten in place.
TEST_F(DateiErsetzen, KlebrigesVerzeichnisSchreibtAmOrt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the files to another user";
  const std::string klebrig = wurzel + "klebrig/";
  ASSERT_EQ(::mkdir(klebrig.c_str(), 0755), 0);
  ASSERT_TRUE(schreibe(klebrig + "fremd.txt", "fremder alter Inhalt", 0666));
  ASSERT_EQ(::chmod((klebrig + "fremd.txt").c_str(), 0666), 0);
  ASSERT_EQ(::chown((klebrig + "fremd.txt").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(klebrig.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(klebrig.c_str(), 01777), 0);
  const ino_t vorher = inode(klebrig + "fremd.txt");
  const test::Kindbericht k = test::imKind([&] {
    if (!test::rechteAblegen()) _exit(3);
    return std::to_string(dateiErsetzen(klebrig + "fremd.txt", "neu", Ersetzen::NurNeu)) + " " +
           std::to_string(dateiErsetzen(klebrig + "fremd.txt", "neu", Ersetzen::AuchAmOrt));
  });
  ASSERT_EQ(k.code, 0);
  EXPECT_EQ(k.text, std::to_string(EPERM) + " 0");
  EXPECT_EQ(lies(klebrig + "fremd.txt"), "neu");
  EXPECT_EQ(inode(klebrig + "fremd.txt"), vorher);
  EXPECT_EQ(namenIn(klebrig), std::set<std::string>{"fremd.txt"});
  EXPECT_TRUE(imCache().empty());
}

// A device node, FIFO, socket or directory at the target (also reached
// through a link) is refused in both modes and stays what it was; nothing is
// opened or created.
TEST_F(DateiErsetzen, NurGewoehnlicheDateienWerdenErsetzt) {
  const std::string zu = wurzel + "zu/";
  ASSERT_EQ(::mkdir(zu.c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((wurzel + "pipe.txt").c_str(), 0666), 0);
  ASSERT_EQ(::mkfifo((zu + "pipe.txt").c_str(), 0666), 0);
  ASSERT_EQ(::mkdir((wurzel + "ordner.txt").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("pipe.txt", (wurzel + "zurpipe.txt").c_str()), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::mknod((wurzel + "null.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(::mknod((zu + "null.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  {
    // A socket bound to a name.
    int s = -1;
    ASSERT_NO_FATAL_FAILURE(test::sockelBinden(wurzel + "sock.txt", s));
    ::close(s);
  }
  ASSERT_EQ(::chmod(zu.c_str(), 0555), 0);
  const struct {
    std::string name;
    mode_t art;
    int fehler;
  } faelle[] = {
      {"pipe.txt", S_IFIFO, kKeineGewoehnlicheDatei},    {"zu/pipe.txt", S_IFIFO, kKeineGewoehnlicheDatei},
      {"zurpipe.txt", S_IFLNK, kKeineGewoehnlicheDatei}, {"sock.txt", S_IFSOCK, kKeineGewoehnlicheDatei},
      {"ordner.txt", S_IFDIR, EISDIR},                   {"null.txt", S_IFCHR, kKeineGewoehnlicheDatei},
      {"zu/null.txt", S_IFCHR, kKeineGewoehnlicheDatei},
  };
  for (const auto& f : faelle) {
    if (f.art == S_IFCHR && !root) continue;
    for (const Ersetzen art : {Ersetzen::NurNeu, Ersetzen::AuchAmOrt}) {
      SCOPED_TRACE(f.name);
      const test::Kindbericht k = test::imKind([&] {
        if (!test::rechteAblegen()) _exit(3);
        return std::to_string(dateiErsetzen(wurzel + f.name, "ueberschrieben", art));
      });
      EXPECT_EQ(k.text, std::to_string(f.fehler));
      // Also with every right: root must not replace a device either.
      EXPECT_EQ(dateiErsetzen(wurzel + f.name, "ueberschrieben", art), f.fehler);
      struct stat st {};
      ASSERT_EQ(::lstat((wurzel + f.name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, f.art);
    }
  }
  EXPECT_EQ(namenIn(wurzel).count("cache"), 0u);
  EXPECT_EQ(namenIn(zu).size(), root ? 2u : 1u);
  ::chmod(zu.c_str(), 0755);
}

// Temporary files that a kill left beside a target (no save holds their
// lock any more) go with the next save into that directory; one that a
// running save holds stays. A kill during a save leaves none at all.
TEST_F(DateiErsetzen, ResteEinesAbbruchsGehenBeimNaechstenSpeichern) {
  const std::string alt = wurzel + ".dustbane-4711-3-123456.tmp";
  const std::string gehalten = wurzel + ".dustbane-4712-0-1.tmp";
  ASSERT_TRUE(schreibe(alt, std::string(100000, 'r')));
  ASSERT_TRUE(schreibe(gehalten, "in Arbeit"));
  ASSERT_TRUE(schreibe(wurzel + ".dustbane-fremd.txt", "keiner von uns"));
  const int halter = ::open(gehalten.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(halter, 0);
  ASSERT_EQ(::flock(halter, LOCK_EX), 0);
  EXPECT_EQ(dateiErsetzen(wurzel + "liste.dlf", "neu"), 0);
  EXPECT_EQ(namenIn(wurzel),
            (std::set<std::string>{".dustbane-4712-0-1.tmp", ".dustbane-fremd.txt", "liste.dlf"}));
  ::close(halter);

  // A child killed in the middle of a big save.
  const std::string gross(256u << 20, 'g');
  for (int runde = 0; runde < 3; ++runde) {
    int rohr[2];
    ASSERT_EQ(::pipe(rohr), 0);
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
      ::close(rohr[0]);
      (void)!::write(rohr[1], "x", 1);
      dateiErsetzen(wurzel + "liste.dlf", gross);
      ::_exit(0);
    }
    ::close(rohr[1]);
    char c;
    ASSERT_EQ(::read(rohr[0], &c, 1), 1);
    ::close(rohr[0]);
    ::usleep(20000 * (runde + 1));
    ::kill(kind, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    const std::string jetzt = lies(wurzel + "liste.dlf");
    EXPECT_TRUE(jetzt == "neu" || jetzt == gross) << jetzt.size();
  }
  EXPECT_EQ(dateiErsetzen(wurzel + "liste.dlf", "danach"), 0);
  EXPECT_EQ(namenIn(wurzel), (std::set<std::string>{".dustbane-fremd.txt", "liste.dlf"}));
  EXPECT_EQ(lies(wurzel + "liste.dlf"), "danach");
}

// Files a file system of its own can hold: an image of `bytes`.
struct Abbild {
  const char* typ;
  std::size_t bytes;
};

// A full ext4 or btrfs: the old file stays whole whichever way the save
// goes. On btrfs a rewrite in place needs new space for every block (copy
// on write): a file system too full to empty the file fails before it
// changes, and one whose copy shares the old blocks fails after the file
// was emptied: the copy puts the old content back. With the copy
// on the same full file system, it shares the old blocks (btrfs) or cannot
// be made (ext4): either way nothing is lost.
TEST_F(DateiErsetzen, VolleAbbilderAusExt4UndBtrfs) {
  const std::string altInhalt = [] {
    std::string s;
    for (int i = 0; s.size() < (6u << 20); ++i) s += "alte Zeile " + std::to_string(i) + "\n";
    return s;
  }();
  const std::string gleichGross(altInhalt.size(), 'n');
  const std::string groesser(12u << 20, 'g');
  int gelaufen = 0;
  for (const Abbild a : {Abbild{"ext4", 32u << 20}, Abbild{"btrfs", 64u << 20}}) {
    for (const bool cacheAufDerPlatte : {false, true})
    for (const std::size_t luft : {std::size_t(0), std::size_t(5u << 20)}) {
      // With some room left, a write in place gets part-way before it fails.
      const std::string fall = std::string(a.typ) + (cacheAufDerPlatte ? "-c" : "") + (luft ? "-luft" : "");
      SCOPED_TRACE(fall);
      const std::string platte = wurzel + fall + "/";
      ASSERT_EQ(::mkdir(platte.c_str(), 0755), 0);
      const std::string abbild = wurzel + fall + ".img";
      const test::Kindbericht k = test::imKind([&] {
        if (!test::eigenerMountraum() || !test::abbildDateisystem(platte, abbild, a.typ, a.bytes))
          _exit(test::kKeinMountraum);
        if (cacheAufDerPlatte) ::setenv("XDG_CACHE_HOME", (platte + "cache").c_str(), 1);
        const std::string zu = platte + "zu/";
        if (::mkdir(zu.c_str(), 0755) != 0 || !schreibe(zu + "export.txt", altInhalt, 0666) ||
            ::chmod((zu + "export.txt").c_str(), 0666) != 0 || !schreibe(platte + "liste.dlf", altInhalt) ||
            (cacheAufDerPlatte && ::mkdir((platte + "cache").c_str(), 0777) != 0) ||
            !test::dateisystemFuellen(platte + "fueller", luft) || ::chmod(zu.c_str(), 0555) != 0)
          _exit(3);
        std::string b;
        auto pruefe = [&](const std::string& pfad) { b += lies(pfad) == altInhalt ? "ganz " : "KAPUTT "; };
        for (const std::string* neu : {&gleichGross, &groesser}) {
          b += std::to_string(dateiErsetzen(platte + "liste.dlf", *neu, Ersetzen::AuchAmOrt)) + " ";
          pruefe(platte + "liste.dlf");
        }
        if (!test::rechteAblegen()) _exit(4);
        for (const std::string* neu : {&gleichGross, &groesser}) {
          std::string geblieben;
          const int e = dateiErsetzen(zu + "export.txt", *neu, Ersetzen::AuchAmOrt, &geblieben);
          b += std::to_string(e) + " ";
          if (e == 0) b += lies(zu + "export.txt") == *neu ? "neu " : "FALSCH ";
          else pruefe(zu + "export.txt");
          b += geblieben.empty() ? "" : "GEBLIEBEN ";
          if (e == 0) break;  // the old content is gone by right
        }
        for (const std::string& n : namenIn(platte)) b += n + ",";
        b += "|";
        for (const std::string& n : namenIn(zu)) b += n + ",";
        b += "|";
        const std::string c = (cacheAufDerPlatte ? platte + "cache" : cache) + "/dustbane";
        for (const std::string& n : namenIn(c)) b += n + ",";
        return b;
      });
      if (k.code == test::kKeinMountraum) continue;
      ++gelaufen;
      ASSERT_EQ(k.code, 0) << k.text;
      const std::string voll = std::to_string(ENOSPC);
      // Beside the target there is no room for a new file, of either size.
      std::string erwartet = voll + " ganz " + voll + " ganz ";
      // In place: ext4 rewrites the blocks it has when the new content
      // needs no more; btrfs takes it in the blocks the emptied file gave
      // back, where it has room to empty the file and the copy shares none
      // of them; neither takes a bigger one.
      if (!cacheAufDerPlatte && (std::string(a.typ) == "ext4" || luft > 0)) erwartet += "0 neu ";
      else erwartet += voll + " ganz " + voll + " ganz ";
      erwartet += std::string(cacheAufDerPlatte ? "cache," : "") + "fueller,liste.dlf,lost+found,zu,|export.txt,|";
      if (std::string(a.typ) == "btrfs") {
        const std::size_t lf = erwartet.find("lost+found,");
        erwartet.erase(lf, std::strlen("lost+found,"));
      }
      EXPECT_EQ(k.text, erwartet);
    }
  }
  if (gelaufen == 0) GTEST_SKIP() << "no loop-mounted ext4 or btrfs image could be made (needs root and loop devices)";
}

// A kill in the middle of an in-place write: the next start finds the copy
// and its record and puts the old content back (modification time too);
// the target was damaged until then. A file that has been replaced since is
// left alone and the copy kept; a write another instance is still doing is
// not touched.
TEST_F(DateiErsetzen, UnterbrochenesSchreibenAmOrtWirdWiederhergestellt) {
  const std::string zu = wurzel + "zu/";
  ASSERT_EQ(::mkdir(zu.c_str(), 0755), 0);
  const std::string alt(200000, 'a');
  for (const char* n : {"export.txt", "ersetzt.txt", "laeuft.txt", "fertig.txt"}) {
    ASSERT_TRUE(schreibe(zu + n, alt, 0666));
    ASSERT_EQ(::chmod((zu + n).c_str(), 0666), 0);
    const timespec zeiten[2] = {{1000000000, 0}, {1000000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (zu + n).c_str(), zeiten, 0), 0);
  }
  ASSERT_EQ(::chmod(zu.c_str(), 0555), 0);
  // Half of the new content written, then killed.
  auto unterbrechen = [&](const std::string& name) {
    return test::imKind([&] {
      if (!test::rechteAblegen()) _exit(3);
      // As far as the write gets: emptied, then some pages of the new content.
      setzeSchreibhaken([](int fd, long long stand) {
        if (stand != 0) return;
        const std::string halb(12 * 4096, 'N');
        (void)!::pwrite(fd, halb.data(), halb.size(), 0);
        ::raise(SIGKILL);
      });
      dateiErsetzen(zu + name, std::string(300000, 'N'), Ersetzen::AuchAmOrt);
      return std::string("nicht unterbrochen");
    });
  };
  ASSERT_EQ(unterbrechen("export.txt").code, -1);
  ASSERT_EQ(unterbrechen("ersetzt.txt").code, -1);
  // Killed when the write was complete, before the copy went: the new
  // content is what the user asked for and stays.
  const test::Kindbericht fertig = test::imKind([&] {
    if (!test::rechteAblegen()) _exit(3);
    setzeSchreibhaken([](int fd, long long) {
      const std::string neu(300000, 'N');
      (void)!::pwrite(fd, neu.data(), neu.size(), 0);
      (void)!::fsync(fd);
      ::raise(SIGKILL);
    });
    dateiErsetzen(zu + "fertig.txt", std::string(300000, 'N'), Ersetzen::AuchAmOrt);
    return std::string("nicht unterbrochen");
  });
  ASSERT_EQ(fertig.code, -1);
  EXPECT_EQ(imCache().size(), 6u);  // three copies, three records
  EXPECT_NE(lies(zu + "export.txt"), alt);
  ::chmod(zu.c_str(), 0755);
  ASSERT_TRUE(schreibe(zu + "ersetzt.neu", "ein anderer"));
  ASSERT_EQ(::rename((zu + "ersetzt.neu").c_str(), (zu + "ersetzt.txt").c_str()), 0);

  // A save in progress meanwhile: its copy is locked.
  int rohr[2], weiter[2];
  ASSERT_EQ(::pipe(rohr), 0);
  ASSERT_EQ(::pipe(weiter), 0);
  const pid_t laeufer = ::fork();
  ASSERT_GE(laeufer, 0);
  static int sMelden, sWarten;
  if (laeufer == 0) {
    sMelden = rohr[1];
    sWarten = weiter[0];
    setzeSchreibhaken([](int, long long stand) {
      if (stand != -1) return;
      char c = 'x';
      (void)!::write(sMelden, &c, 1);
      (void)!::read(sWarten, &c, 1);
    });
    ::chmod(zu.c_str(), 0555);
    if (!test::rechteAblegen()) ::_exit(3);
    ::_exit(dateiErsetzen(zu + "laeuft.txt", "fertig", Ersetzen::AuchAmOrt));
  }
  char c;
  ASSERT_EQ(::read(rohr[0], &c, 1), 1);
  EXPECT_EQ(imCache().size(), 8u);

  const std::vector<Wiederherstellung> w = unterbrocheneSchreibvorgaengeWiederherstellen();
  ASSERT_EQ(w.size(), 2u);
  // Sorted by the copies' names, which start with the writer's pid: either order.
  const Wiederherstellung& zurueck = w[0].pfad == zu + "export.txt" ? w[0] : w[1];
  const Wiederherstellung& anders = w[0].pfad == zu + "export.txt" ? w[1] : w[0];
  EXPECT_EQ(zurueck.pfad, zu + "export.txt");
  EXPECT_EQ(zurueck.fehler, 0);
  EXPECT_EQ(zurueck.belassen, Wiederherstellung::Belassen::Nein);
  EXPECT_TRUE(zurueck.kopie.empty());
  EXPECT_EQ(lies(zu + "export.txt"), alt);
  struct stat st {};
  ASSERT_EQ(::stat((zu + "export.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
  EXPECT_EQ(anders.pfad, zu + "ersetzt.txt");
  EXPECT_EQ(anders.belassen, Wiederherstellung::Belassen::Ersetzt);
  EXPECT_EQ(lies(zu + "ersetzt.txt"), "ein anderer");
  ASSERT_FALSE(anders.kopie.empty());
  EXPECT_EQ(lies(anders.kopie), alt);
  EXPECT_EQ(anders.kopie.substr(0, cache.size()), cache);
  EXPECT_EQ(lies(zu + "fertig.txt"), std::string(300000, 'N'));

  // The running save goes on and ends as if nothing happened.
  ASSERT_EQ(::write(weiter[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(laeufer, &status, 0), laeufer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(lies(zu + "laeuft.txt"), "fertig");
  for (int fd : {rohr[0], rohr[1], weiter[0], weiter[1]}) ::close(fd);
  // Only the kept copy is left, and a second start finds nothing to do.
  EXPECT_EQ(imCache().size(), 1u);
  EXPECT_TRUE(unterbrocheneSchreibvorgaengeWiederherstellen().empty());
  ::chmod(zu.c_str(), 0755);
}

// A record without a complete copy (killed while the copy was made) is
// dropped: the target was never touched. Damaged or foreign records too.
TEST_F(DateiErsetzen, UnvollstaendigeSicherungenWerdenVerworfen) {
  const std::string c = cache + "/dustbane/";
  ASSERT_EQ(::mkdir(cache.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(c.c_str(), 0700), 0);
  ASSERT_TRUE(schreibe(wurzel + "ziel.txt", "unberuehrt"));
  ASSERT_TRUE(schreibe(c + "1-0-0.sicherung", "halbe Kopie"));
  ASSERT_TRUE(schreibe(c + "1-0-0.ziel.neu", "Dustbane-Sicherung 1\nGer"));
  ASSERT_TRUE(schreibe(c + "2-0-0.ziel", "Dustbane-Sicherung 1\nPfad=" + wurzel + "ziel.txt\n"));
  ASSERT_TRUE(schreibe(c + "3-0-0.sicherung", "kaputter Eintrag"));
  ASSERT_TRUE(schreibe(c + "3-0-0.ziel", "irgendwas\nPfad=" + wurzel + "ziel.txt\n"));
  EXPECT_TRUE(unterbrocheneSchreibvorgaengeWiederherstellen().empty());
  EXPECT_EQ(lies(wurzel + "ziel.txt"), "unberuehrt");
  EXPECT_TRUE(imCache().empty());
}

// A write in place that stops part-way (here at the file size limit, as a
// disk that fills would): the part already written goes back to the old
// bytes, the file to its old length.
TEST_F(DateiErsetzen, AmOrtAbgebrochenesSchreibenSetztZurueck) {
  const std::string zu = wurzel + "zu/";
  ASSERT_EQ(::mkdir(zu.c_str(), 0755), 0);
  std::string alt;
  for (int i = 0; alt.size() < (1u << 20); ++i) alt += "Zeile " + std::to_string(i) + "\n";
  ASSERT_TRUE(schreibe(zu + "export.txt", alt, 0666));
  ASSERT_EQ(::chmod((zu + "export.txt").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(zu.c_str(), 0555), 0);
  const test::Kindbericht k = test::imKind([&] {
    if (!test::rechteAblegen()) _exit(3);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit grenze{3u << 19, 3u << 19};
    if (::setrlimit(RLIMIT_FSIZE, &grenze) != 0) _exit(4);
    std::string geblieben;
    const int e = dateiErsetzen(zu + "export.txt", std::string(2u << 20, 'N'), Ersetzen::AuchAmOrt, &geblieben);
    return std::to_string(e) + (geblieben.empty() ? "" : " geblieben");
  });
  ::chmod(zu.c_str(), 0755);
  ASSERT_EQ(k.code, 0);
  EXPECT_EQ(k.text, std::to_string(EFBIG));
  EXPECT_TRUE(lies(zu + "export.txt") == alt);
  EXPECT_TRUE(imCache().empty());
}


// The modification time the tests give the files they write over.
constexpr timespec kAlteZeit{1000000000, 123456789};

void alteZeitGeben(const std::string& pfad) {
  const timespec zeiten[2] = {kAlteZeit, kAlteZeit};
  ASSERT_EQ(::utimensat(AT_FDCWD, pfad.c_str(), zeiten, 0), 0);
}

bool hatAlteZeit(const std::string& pfad) {
  struct stat st {};
  return ::stat(pfad.c_str(), &st) == 0 && st.st_mtim.tv_sec == kAlteZeit.tv_sec &&
         st.st_mtim.tv_nsec == kAlteZeit.tv_nsec;
}

// Where the write of a child is killed: at this stage of the write hook.
long long sAbbruchBei = -1;

// In a child without rights: an in-place save of `neu` to `pfad`, killed
// once the write has got to `bei` (-1: before the target changes, 0: once it
// is emptied, else after the piece that reaches so many bytes). The child's
// exit code: -1 when it was killed.
int amOrtAbbrechen(const std::string& pfad, const std::string& neu, long long bei) {
  return test::imKind([&] {
           if (!test::rechteAblegen()) _exit(3);
           sAbbruchBei = bei;
           setzeSchreibhaken([](int, long long stand) {
             if (stand == sAbbruchBei || (sAbbruchBei > 0 && stand >= sAbbruchBei)) ::raise(SIGKILL);
           });
           dateiErsetzen(pfad, neu, Ersetzen::AuchAmOrt);
           return std::string("nicht unterbrochen");
         })
      .code;
}

const Wiederherstellung* berichtZu(const std::vector<Wiederherstellung>& w, const std::string& pfad) {
  for (const Wiederherstellung& b : w)
    if (b.pfad == pfad) return &b;
  return nullptr;
}

// A killed in-place write is put back at the next start only while the file
// holds what the write left in it; whatever was written into it since (into
// the same file, as `cp` does) stays, and so does the copy, which the report
// names. A later successful save of the file retires the old copy, in place
// or through a new file.
TEST_F(DateiErsetzen, NachEinemAbbruchBleibtNeuererInhalt) {
  const std::string zu = wurzel + "zu/";
  ASSERT_EQ(::mkdir(zu.c_str(), 0755), 0);
  const std::string alt(300000, 'a');
  // Three pieces of the write; the kill after the first.
  const std::string neu((20u << 20) + 123, 'N');
  const long long erstesStueck = 8 << 20;
  using B = Wiederherstellung::Belassen;
  struct Fall {
    const char* name;
    long long abbruch;
    std::function<void(const std::string&)> danach;  // what happens to the file after the kill
    B belassen;
    std::string bleibt;  // the content then, "" for the old one
  };
  auto hineinschreiben = [](const std::string& inhalt, int flags) {
    return [=](const std::string& p) {
      const int fd = ::open(p.c_str(), O_WRONLY | flags | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, inhalt.data(), inhalt.size()), static_cast<ssize_t>(inhalt.size()));
      ::close(fd);
    };
  };
  auto imKindGespeichert = [&](const std::string& inhalt, Ersetzen art) {
    return [=](const std::string& p) {
      const test::Kindbericht k = test::imKind([&] {
        if (art == Ersetzen::AuchAmOrt && !test::rechteAblegen()) _exit(3);
        return std::to_string(dateiErsetzen(p, inhalt, art));
      });
      ASSERT_EQ(k.text, "0");
    };
  };
  const Fall faelle[] = {
      {"mitten.txt", erstesStueck, nullptr, B::Nein, ""},
      {"geleert.txt", 0, nullptr, B::Nein, ""},
      {"unberuehrt.txt", -1, nullptr, B::Nein, ""},
      {"kopiert.txt", erstesStueck, hineinschreiben("von cp", O_TRUNC), B::Veraendert, "von cp"},
      {"leer-kopiert.txt", 0, hineinschreiben("in die leere Datei", O_TRUNC), B::Veraendert, "in die leere Datei"},
      {"angehaengt.txt", erstesStueck, hineinschreiben("+", O_APPEND), B::Veraendert, neu.substr(0, 8 << 20) + "+"},
      {"gespeichert.txt", erstesStueck, imKindGespeichert("spaeter gespeichert", Ersetzen::AuchAmOrt), B::Nein,
       "spaeter gespeichert"},
      {"ersetzt.txt", erstesStueck, imKindGespeichert("durch eine neue Datei", Ersetzen::NurNeu), B::Nein,
       "durch eine neue Datei"},
  };
  for (const Fall& f : faelle) {
    ASSERT_TRUE(schreibe(zu + f.name, alt, 0666));
    ASSERT_EQ(::chmod((zu + f.name).c_str(), 0666), 0);
    alteZeitGeben(zu + f.name);
  }
  ASSERT_EQ(::chmod(zu.c_str(), 0555), 0);
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    ASSERT_EQ(amOrtAbbrechen(zu + f.name, neu, f.abbruch), -1);
    const std::string jetzt = lies(zu + f.name);
    if (f.abbruch >= 0) {
      EXPECT_TRUE(jetzt == neu.substr(0, static_cast<std::size_t>(f.abbruch))) << jetzt.size();
    }
  }
  EXPECT_EQ(imCache().size(), 2 * std::size(faelle));
  for (const Fall& f : faelle) {
    if (!f.danach) continue;
    SCOPED_TRACE(f.name);
    if (std::string(f.name) == "ersetzt.txt") {
      ASSERT_EQ(::chmod(zu.c_str(), 0755), 0);
    }
    f.danach(zu + f.name);
    ASSERT_EQ(::chmod(zu.c_str(), 0555), 0);
  }
  // The later saves took their own copies with them, and the older ones.
  EXPECT_EQ(imCache().size(), 2 * (std::size(faelle) - 2));

  const std::vector<Wiederherstellung> w = unterbrocheneSchreibvorgaengeWiederherstellen();
  ::chmod(zu.c_str(), 0755);
  std::size_t behalten = 0;
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const Wiederherstellung* b = berichtZu(w, zu + f.name);
    const std::string jetzt = lies(zu + f.name);
    if (f.bleibt.empty()) {
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->fehler, 0);
      EXPECT_EQ(b->belassen, B::Nein);
      EXPECT_TRUE(b->kopie.empty());
      EXPECT_TRUE(jetzt == alt) << jetzt.size();
      EXPECT_TRUE(hatAlteZeit(zu + f.name));
    } else if (f.belassen == B::Nein) {
      EXPECT_EQ(b, nullptr);  // nothing left to put back
      EXPECT_TRUE(jetzt == f.bleibt) << jetzt.size();
    } else {
      ++behalten;
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->fehler, 0);
      EXPECT_EQ(b->belassen, f.belassen);
      EXPECT_TRUE(jetzt == f.bleibt) << jetzt.size();
      ASSERT_EQ(b->kopie.substr(0, cache.size()), cache);
      EXPECT_TRUE(lies(b->kopie) == alt);
    }
  }
  EXPECT_EQ(w.size(), 3 + behalten);
  // The kept copies stay, without records; a second start finds nothing.
  EXPECT_EQ(imCache().size(), behalten);
  EXPECT_TRUE(unterbrocheneSchreibvorgaengeWiederherstellen().empty());
}

// Records of the first format, as an older version left them: they cannot
// tell what the interrupted write left in the file, so the file is left as
// it is and the copy kept (unless the file is the old content or the whole
// new one). One that names its file relative to a working directory long
// gone is kept too, and so is one of a newer version.
TEST_F(DateiErsetzen, AlteEintraegeLassenDieDateiInRuhe) {
  const std::string c = cache + "/dustbane/";
  ASSERT_EQ(::mkdir(cache.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(c.c_str(), 0700), 0);
  auto fnv = [](const std::string& s) {
    uint64_t h = 14695981039346656037ull;
    for (const char z : s) h = (h ^ static_cast<unsigned char>(z)) * 1099511628211ull;
    return h;
  };
  const std::string alt = "alter Inhalt", neu = "neuer Inhalt, ganz";
  using B = Wiederherstellung::Belassen;
  const struct {
    const char* name;
    std::string jetzt;  // the file's content now
    bool relativ;
    B belassen;
    std::string danach;  // "-": no report
  } faelle[] = {
      {"geaendert.txt", "NEUER Inhalt, halb Inhalt", false, B::Ungeprueft, "NEUER Inhalt, halb Inhalt"},
      {"fertig.txt", neu, false, B::Nein, "-"},
      {"alt.txt", alt, false, B::Nein, alt},
      {"relativ.txt", "irgendwas", true, B::Ungeprueft, "irgendwas"},
      {"zukunft.txt", "was auch immer", false, B::Ungeprueft, "was auch immer"},
  };
  int nr = 1;
  for (const auto& f : faelle) {
    const std::string p = wurzel + f.name;
    ASSERT_TRUE(schreibe(p, f.jetzt));
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    const std::string basis = c + std::to_string(nr++) + "-0-0";
    ASSERT_TRUE(schreibe(basis + ".sicherung", alt, 0600));
    const std::string kopf =
        std::string(f.name) == "zukunft.txt" ? "Dustbane-Sicherung 7\nNeu=anders\n" : "Dustbane-Sicherung 1\n";
    ASSERT_TRUE(schreibe(basis + ".ziel", kopf + "Geraet=" + std::to_string(st.st_dev) +
                                              "\nInode=" + std::to_string(st.st_ino) +
                                              "\nZeit=1000000000.123456789\nNeu=" + std::to_string(neu.size()) +
                                              " " + std::to_string(fnv(neu)) + "\nPfad=" +
                                              (f.relativ ? std::string(f.name) : p) + "\n",
                         0600));
  }
  const std::vector<Wiederherstellung> w = unterbrocheneSchreibvorgaengeWiederherstellen();
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const Wiederherstellung* b = berichtZu(w, f.relativ ? std::string(f.name) : wurzel + f.name);
    EXPECT_EQ(lies(wurzel + f.name), f.danach == "-" ? f.jetzt : f.danach);
    if (f.danach == "-") {
      EXPECT_EQ(b, nullptr);
      continue;
    }
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->fehler, 0);
    EXPECT_EQ(b->belassen, f.belassen);
    if (f.belassen == B::Nein) EXPECT_TRUE(hatAlteZeit(wurzel + f.name));
    else EXPECT_EQ(lies(b->kopie), alt);
  }
  EXPECT_EQ(w.size(), 4u);
  EXPECT_EQ(imCache().size(), 3u);  // the kept copies
}

// A relative path is made absolute first: the record names the file, and
// the next start (from anywhere) puts it back.
TEST_F(DateiErsetzen, RelativerPfadWirdAbsolut) {
  const std::string zu = wurzel + "zu/";
  ASSERT_EQ(::mkdir(zu.c_str(), 0755), 0);
  ASSERT_TRUE(schreibe(zu + "liste.dlf", "alter Inhalt", 0666));
  ASSERT_EQ(::chmod((zu + "liste.dlf").c_str(), 0666), 0);
  alteZeitGeben(zu + "liste.dlf");
  ASSERT_EQ(::chmod(zu.c_str(), 0555), 0);
  const test::Kindbericht k = test::imKind([&] {
    if (::chdir((zu + "..").c_str()) != 0) _exit(3);
    return std::to_string(amOrtAbbrechen("./zu/../zu/liste.dlf", std::string(100000, 'N'), 0));
  });
  ASSERT_EQ(k.text, "-1");
  EXPECT_EQ(lies(zu + "liste.dlf"), "");
  const std::vector<Wiederherstellung> w = unterbrocheneSchreibvorgaengeWiederherstellen();
  ::chmod(zu.c_str(), 0755);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].pfad, zu + "liste.dlf");
  EXPECT_EQ(w[0].fehler, 0);
  EXPECT_EQ(lies(zu + "liste.dlf"), "alter Inhalt");
  EXPECT_TRUE(hatAlteZeit(zu + "liste.dlf"));
  EXPECT_TRUE(imCache().empty());
  // Beside the target too, and with no working directory it is refused.
  const test::Kindbericht ohne = test::imKind([&] {
    const std::string weg = wurzel + "weg";
    if (::chdir(zu.c_str()) != 0) _exit(3);
    std::string b = std::to_string(dateiErsetzen("neben.txt", "daneben")) + " ";
    if (::mkdir(weg.c_str(), 0755) != 0 || ::chdir(weg.c_str()) != 0 || ::rmdir(weg.c_str()) != 0) _exit(4);
    return b + std::to_string(dateiErsetzen("neben.txt", "nirgends"));
  });
  EXPECT_EQ(ohne.text, "0 " + std::to_string(ENOENT));
  EXPECT_EQ(lies(zu + "neben.txt"), "daneben");
}

// A failed in-place save leaves the file as it was, its modification time
// included, wherever it fails: at the reservation (a full disk), at the copy
// (no cache directory), in the middle of the write (the file size limit).
TEST_F(DateiErsetzen, FehlgeschlagenesSchreibenAmOrtBehaeltDieZeit) {
  const std::string platte = wurzel + "platte/";
  ASSERT_EQ(::mkdir(platte.c_str(), 0755), 0);
  const std::string alt(64 * 1024, 'a');
  const struct {
    const char* was;
    std::size_t neu;
    int fehler;
  } faelle[] = {
      {"voll", 1u << 20, ENOSPC},
      {"ohne Sicherung", 32 * 1024, EACCES},
      {"Dateigrenze", 512 * 1024, EFBIG},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    const test::Kindbericht k = test::imKind([&] {
      if (!test::eigenerMountraum() || !test::kleinesDateisystem(platte, 512 * 1024)) _exit(test::kKeinMountraum);
      const std::string zu = platte + "zu/";
      if (::mkdir(zu.c_str(), 0755) != 0 || !schreibe(zu + "export.txt", alt, 0666) ||
          ::chmod((zu + "export.txt").c_str(), 0666) != 0 || ::chmod(zu.c_str(), 0555) != 0)
        _exit(3);
      alteZeitGeben(zu + "export.txt");
      if (std::string(f.was) == "ohne Sicherung") {
        if (::mkdir((platte + "cache").c_str(), 0555) != 0) _exit(3);
        ::setenv("XDG_CACHE_HOME", (platte + "cache").c_str(), 1);
      }
      if (std::string(f.was) == "Dateigrenze") {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit grenze{256 * 1024, 256 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &grenze) != 0) _exit(4);
      }
      if (!test::rechteAblegen()) _exit(5);
      std::string geblieben;
      const int e = dateiErsetzen(zu + "export.txt", std::string(f.neu, 'N'), Ersetzen::AuchAmOrt, &geblieben);
      return std::to_string(e) + (lies(zu + "export.txt") == alt ? " ganz" : " KAPUTT") +
             (hatAlteZeit(zu + "export.txt") ? " Zeit" : " NEUE ZEIT") + (geblieben.empty() ? "" : " GEBLIEBEN");
    });
    if (k.code == test::kKeinMountraum) GTEST_SKIP() << "no mount namespace for a small file system of our own";
    ASSERT_EQ(k.code, 0);
    EXPECT_EQ(k.text, std::to_string(f.fehler) + " ganz Zeit");
  }
  EXPECT_TRUE(imCache().empty());
}

// Two in-place saves of one file at once, in two processes on one core: the
// second waits for the first, both succeed, and the file holds one of the
// two contents whole, never a splice.
TEST_F(DateiErsetzen, ZweiSpeicherungenAmOrtZugleich) {
  const std::string zu = wurzel + "zu/";
  ASSERT_EQ(::mkdir(zu.c_str(), 0755), 0);
  ASSERT_TRUE(schreibe(zu + "liste.dlf", "alt", 0666));
  ASSERT_EQ(::chmod((zu + "liste.dlf").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(zu.c_str(), 0555), 0);
  const std::size_t groesse = 24u << 20;
  for (int runde = 0; runde < 4; ++runde) {
    SCOPED_TRACE(runde);
    int start[2], fertig[2];
    ASSERT_EQ(::pipe(start), 0);
    ASSERT_EQ(::pipe(fertig), 0);
    pid_t kinder[2];
    for (int i = 0; i < 2; ++i) {
      kinder[i] = ::fork();
      ASSERT_GE(kinder[i], 0);
      if (kinder[i] == 0) {
        cpu_set_t kern;
        CPU_ZERO(&kern);
        CPU_SET(0, &kern);
        (void)::sched_setaffinity(0, sizeof kern, &kern);
        if (!test::rechteAblegen()) ::_exit(3);
        const std::string inhalt(groesse + static_cast<std::size_t>(i) * 4099, static_cast<char>('A' + i));
        char c;
        ::close(start[1]);
        (void)!::read(start[0], &c, 1);  // both start together
        const int e = dateiErsetzen(zu + "liste.dlf", inhalt, Ersetzen::AuchAmOrt);
        ::_exit(e == 0 ? 0 : 10);
      }
    }
    ::close(start[0]);
    ::close(start[1]);  // the start signal: both reads end
    for (const pid_t kind : kinder) {
      int status = 0;
      ASSERT_EQ(::waitpid(kind, &status, 0), kind);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ::close(fertig[0]);
    ::close(fertig[1]);
    const std::string jetzt = lies(zu + "liste.dlf");
    EXPECT_TRUE(jetzt == std::string(groesse, 'A') || jetzt == std::string(groesse + 4099, 'B'))
        << jetzt.size() << " bytes, " << std::count(jetzt.begin(), jetzt.end(), 'A') << " of A";
  }
  ::chmod(zu.c_str(), 0755);
  EXPECT_TRUE(imCache().empty());
}

// A nearly full btrfs (80 MB file, about 30 MB free, 60 MB new content):
// its old blocks are released before the new content goes in, so that the
// new content fits where the copy lies elsewhere; where the copy shares the
// old blocks (the cache on the same file system) nothing is freed, the
// write fails with ENOSPC and the old content is back whole. A write killed
// on such a disk is put back at the next start the same way, when the old
// content fits only into the blocks the part-written new one holds.
TEST_F(DateiErsetzen, FastVolleBtrfsGibtDenAltenPlatzFrei) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to loop-mount a btrfs image";
  const std::string altInhalt = [] {
    std::string s;
    for (int i = 0; s.size() < (80u << 20); ++i) s += "alte Zeile " + std::to_string(i) + "\n";
    return s;
  }();
  const std::string neu(60u << 20, 'n');
  const struct {
    const char* fall;
    bool cacheAufDerPlatte;
    bool abbrechen;
    std::string erwartet;
  } faelle[] = {
      {"Kopie anderswo", false, false, "0 neu |"},
      {"Kopie geteilt", true, false, std::to_string(ENOSPC) + " ganz Zeit |"},
      {"abgebrochen", false, true, "abgebrochen 0 ganz Zeit |"},
  };
  int gelaufen = 0;
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.fall);
    const std::string platte = wurzel + "btrfs/";
    ::mkdir(platte.c_str(), 0755);
    const std::string abbild = wurzel + "btrfs.img";
    const test::Kindbericht k = test::imKind([&] {
      if (!test::eigenerMountraum() || !test::abbildDateisystem(platte, abbild, "btrfs", 192u << 20))
        _exit(test::kKeinMountraum);
      if (f.cacheAufDerPlatte) ::setenv("XDG_CACHE_HOME", (platte + "cache").c_str(), 1);
      const std::string zu = platte + "zu/", ziel = zu + "export.txt";
      if (::mkdir(zu.c_str(), 0755) != 0 || !schreibe(ziel, altInhalt, 0666) || ::chmod(ziel.c_str(), 0666) != 0 ||
          (f.cacheAufDerPlatte && ::mkdir((platte + "cache").c_str(), 0777) != 0) ||
          !test::dateisystemFuellen(platte + "fueller", 30u << 20) || ::chmod(zu.c_str(), 0555) != 0)
        _exit(3);
      alteZeitGeben(ziel);
      ::sync();
      std::string b;
      if (f.abbrechen) {
        b += amOrtAbbrechen(ziel, neu, 48 << 20) == -1 ? "abgebrochen " : "NICHT ABGEBROCHEN ";
        // Fuller still: the old content fits only into the blocks of the
        // part-written new one.
        if (!test::dateisystemFuellen(platte + "fueller2", 40u << 20)) _exit(5);
        const std::vector<Wiederherstellung> w = unterbrocheneSchreibvorgaengeWiederherstellen();
        b += w.size() == 1 ? std::to_string(w[0].fehler) + " " : std::to_string(w.size()) + " BERICHTE ";
      } else {
        const test::Kindbericht s = test::imKind([&] {
          if (!test::rechteAblegen()) _exit(4);
          return std::to_string(dateiErsetzen(ziel, neu, Ersetzen::AuchAmOrt)) + " ";
        });
        b += s.text;
      }
      const std::string jetzt = lies(ziel);
      if (jetzt == neu) b += "neu ";
      else b += std::string(jetzt == altInhalt ? "ganz " : "KAPUTT ") + (hatAlteZeit(ziel) ? "Zeit " : "NEUE ZEIT ");
      b += "|";
      for (const std::string& n : namenIn((f.cacheAufDerPlatte ? platte + "cache" : cache) + "/dustbane")) b += n + ",";
      return b;
    });
    ::unlink(abbild.c_str());
    if (k.code == test::kKeinMountraum) continue;
    ++gelaufen;
    ASSERT_EQ(k.code, 0) << k.text;
    EXPECT_EQ(k.text, f.erwartet);
  }
  if (gelaufen == 0) GTEST_SKIP() << "no loop-mounted btrfs image could be made (needs loop devices and btrfs-progs)";
}


// Killed at any moment of a big in-place write (kill -9 from outside, in
// the middle of a system call): the next start leaves the file either as
// it was or with the whole new content, never damaged, and no copy behind.
TEST_F(DateiErsetzen, KillMittenImSchreibenAmOrt) {
  const std::string zu = wurzel + "zu/";
  ASSERT_EQ(::mkdir(zu.c_str(), 0755), 0);
  const std::string alt = [] {
    std::string s;
    for (int i = 0; s.size() < (6u << 20); ++i) s += "alte Zeile " + std::to_string(i) + "\n";
    return s;
  }();
  const std::string neu((40u << 20) + 777, 'N');
  ASSERT_TRUE(schreibe(zu + "liste.dlf", alt, 0666));
  ASSERT_EQ(::chmod((zu + "liste.dlf").c_str(), 0666), 0);
  alteZeitGeben(zu + "liste.dlf");
  ASSERT_EQ(::chmod(zu.c_str(), 0555), 0);
  int alteGeblieben = 0, neueGeblieben = 0, mittendrin = 0;
  for (int runde = 0; runde < 8; ++runde) {
    SCOPED_TRACE(runde);
    int rohr[2];
    ASSERT_EQ(::pipe(rohr), 0);
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
      ::close(rohr[0]);
      if (!test::rechteAblegen()) ::_exit(3);
      (void)!::write(rohr[1], "x", 1);
      ::_exit(dateiErsetzen(zu + "liste.dlf", neu, Ersetzen::AuchAmOrt));
    }
    ::close(rohr[1]);
    char c;
    ASSERT_EQ(::read(rohr[0], &c, 1), 1);
    ::close(rohr[0]);
    ::usleep(static_cast<useconds_t>(3000 + 9000 * runde));
    ::kill(kind, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    const std::string vorher = lies(zu + "liste.dlf");
    if (vorher != alt && vorher != neu) ++mittendrin;
    for (const Wiederherstellung& w : unterbrocheneSchreibvorgaengeWiederherstellen()) {
      EXPECT_EQ(w.fehler, 0);
      EXPECT_EQ(w.belassen, Wiederherstellung::Belassen::Nein);
    }
    const std::string jetzt = lies(zu + "liste.dlf");
    if (jetzt == alt) {
      ++alteGeblieben;
      EXPECT_TRUE(hatAlteZeit(zu + "liste.dlf"));
    } else if (jetzt == neu) {
      ++neueGeblieben;
      // The next round starts from the old content again.
      ::chmod(zu.c_str(), 0755);
      ASSERT_EQ(dateiErsetzen(zu + "liste.dlf", alt), 0);
      ASSERT_EQ(::chmod((zu + "liste.dlf").c_str(), 0666), 0);
      alteZeitGeben(zu + "liste.dlf");
      ::chmod(zu.c_str(), 0555);
    } else {
      ADD_FAILURE() << "damaged: " << jetzt.size() << " bytes";
    }
    EXPECT_TRUE(imCache().empty());
  }
  ::chmod(zu.c_str(), 0755);
  std::printf("killed in-place writes: %d put back (%d of them part-written), %d complete\n", alteGeblieben,
              mittendrin, neueGeblieben);
}

}  // namespace
}  // namespace dust
