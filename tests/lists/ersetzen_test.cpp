// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a duplicate by a shared copy (a btrfs loop image) or by a hard
// link renamed over it: the space freed, both names and their contents
// intact, every refusal, and the rename under kill -9.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <dirent.h>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "app/lists/ersetzen.h"
#include "tests/support/dateiinhalt.h"
#include "tests/support/kindprozess.h"

namespace dust {
namespace {

using test::lies;

// Runs ersetzen() on small files made for each test and compares inodes, contents and the reported
// result. A test writes a duplicate and a kept file, records both as a search would have seen
// them, may then disturb one, and passes the duplicate's record first and the kept one's second.
// Tests that need another file system do their work in a child process, which reports back as text
// or exits with kKeinMountraum so that the parent skips. The kill test forks by itself and uses
// the link hook to stop the child at a known point.
void schreibe(const std::string& pfad, const std::string& inhalt) {
  std::ofstream f(pfad, std::ios::binary | std::ios::trunc);
  f << inhalt;
}

// The record the search would have made of `pfad` now.
doppelt::Aufzeichnung aufzeichnen(const std::string& pfad) {
  struct stat st {};
  // lstat describes the name itself, so a symbolic link is recorded as the link and not as its
  // target.
  EXPECT_EQ(::lstat(pfad.c_str(), &st), 0) << pfad;
  doppelt::Aufzeichnung a;
  const std::size_t s = pfad.rfind('/');
  // The directory keeps its final slash: "/tmp/x/d" becomes "/tmp/x/" and "d".
  a.verzeichnis = pfad.substr(0, s + 1);
  a.name = pfad.substr(s + 1);
  a.groesse = uint64_t(st.st_size);
  a.geraet = uint64_t(st.st_dev);
  a.inode = uint64_t(st.st_ino);
  a.mtimeSek = st.st_mtim.tv_sec;
  a.mtimeNsek = uint32_t(st.st_mtim.tv_nsec);
  return a;
}

// A missing name gives 0, which matches no inode the tests compare it with. Two equal numbers mean
// the same file only within one file system.
ino_t inode(const std::string& pfad) {
  struct stat st {};
  return ::lstat(pfad.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The generator's sequence is fixed by the C++ standard, so the same seed gives the same bytes on
// every run and a failure can be repeated.
std::string inhalt(std::size_t n, unsigned saat) {
  std::mt19937 z(saat);
  std::string s(n, '\0');
  for (char& c : s) c = char(z());
  return s;
}

class Ersetzen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    basis_ = tmp_.path().toStdString();
  }
  // Clears the link hook, so that one set by a test does not act in the next.
  void TearDown() override { setzeLinkhaken({}); }
  std::string pfad(const std::string& name) const { return basis_ + "/" + name; }
  QTemporaryDir tmp_;
  std::string basis_;
};

TEST_F(Ersetzen, HarterLinkErsetztDasDuplikatUndLaesstBeideNamen) {
  const std::string text = inhalt(300000, 1);
  schreibe(pfad("behalten"), text);
  ::mkdir(pfad("unter").c_str(), 0755);
  schreibe(pfad("unter/duplikat"), text);
  const doppelt::Aufzeichnung d = aufzeichnen(pfad("unter/duplikat")), b = aufzeichnen(pfad("behalten"));
  const Ersatzergebnis e = ersetzen(d, b, Ersatzart::HarterLink);
  ASSERT_EQ(e.befund, Ersatzbefund::Ersetzt);
  // A hard link has no file of its own: the duplicate's name now leads to the kept file's inode,
  // and the result reports that same number.
  EXPECT_EQ(inode(pfad("unter/duplikat")), inode(pfad("behalten")));
  EXPECT_EQ(e.inode, uint64_t(inode(pfad("behalten"))));
  EXPECT_EQ(lies(pfad("unter/duplikat")), text);
  EXPECT_EQ(lies(pfad("behalten")), text);
  // No temporary name is left behind.
  EXPECT_EQ(::access(pfad("unter").c_str(), F_OK), 0);
  int namen = 0;
  for (const char* n : {"unter"}) {
    (void)n;
    DIR* v = ::opendir(pfad("unter").c_str());
    while (dirent* x = ::readdir(v)) namen += x->d_name[0] != '.';
    ::closedir(v);
  }
  EXPECT_EQ(namen, 1);
}

TEST_F(Ersetzen, VerweigerungenLassenDasDuplikatUnberuehrt) {
  struct Fall {
    const char* name;
    std::function<void(const std::string& dup, const std::string& beh)> danach;  // after the search
    Ersatzart art;
    Ersatzbefund befund;
  };
  // Each case changes the files after they were recorded. A changed mode is answered with
  // AndererBesitz, not Veraendert. A copy that has become a second link to the duplicate counts as
  // no copy, since both names already share one inode.
  const Fall faelle[] = {
      {"anderer Modus", [](const std::string& dup, const std::string&) { ::chmod(dup.c_str(), 0600); },
       Ersatzart::HarterLink, Ersatzbefund::AndererBesitz},
      {"Kopie verändert",
       [](const std::string&, const std::string& beh) {
         // Opened for reading and writing, the file is not truncated: one byte at offset 1000
         // changes while the size stays 200000, so the size alone cannot show the difference.
         std::fstream f(beh, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(1000);
         f.put('!');
       },
       Ersatzart::HarterLink, Ersatzbefund::AndererInhalt},
      {"Kopie entfernt", [](const std::string&, const std::string& beh) { ::unlink(beh.c_str()); },
       Ersatzart::HarterLink, Ersatzbefund::KeineKopie},
      {"Kopie ist ein Link auf das Duplikat",
       [](const std::string& dup, const std::string& beh) {
         ::unlink(beh.c_str());
         ::link(dup.c_str(), beh.c_str());
       },
       Ersatzart::HarterLink, Ersatzbefund::KeineKopie},
      {"Duplikat verändert",
       [](const std::string& dup, const std::string&) {
         // Appending one byte makes the file 200001 bytes long, which no longer agrees with its
         // record.
         std::ofstream f(dup, std::ios::binary | std::ios::app);
         f << "x";
       },
       Ersatzart::HarterLink, Ersatzbefund::Veraendert},
      {"Duplikat durch einen symbolischen Link ersetzt",
       [](const std::string& dup, const std::string& beh) {
         ::unlink(dup.c_str());
         ::symlink(beh.c_str(), dup.c_str());
       },
       Ersatzart::HarterLink, Ersatzbefund::Veraendert},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const std::string text = inhalt(200000, 2);
    const std::string dup = pfad("d"), beh = pfad("b");
    ::unlink(dup.c_str());
    ::unlink(beh.c_str());
    // Both names are unlinked before this, because an earlier case may leave them as links to one
    // file, and writing would then go through to the other name.
    schreibe(dup, text);
    schreibe(beh, text);
    ::chmod(dup.c_str(), 0644);
    ::chmod(beh.c_str(), 0644);
    const doppelt::Aufzeichnung d = aufzeichnen(dup), b = aufzeichnen(beh);
    f.danach(dup, beh);
    // Taken after the disturbance, because one case puts a symbolic link in the duplicate's place.
    // What must stay is the name as ersetzen() found it.
    struct stat vorher {};
    ::lstat(dup.c_str(), &vorher);
    EXPECT_EQ(ersetzen(d, b, f.art).befund, f.befund);
    struct stat nachher {};
    ASSERT_EQ(::lstat(dup.c_str(), &nachher), 0);
    EXPECT_EQ(nachher.st_ino, vorher.st_ino) << "the duplicate's name still names what it named";
  }
}

TEST_F(Ersetzen, AndererBesitzOderModusWirdVerweigert) {
  const std::string text = inhalt(5000, 3);
  schreibe(pfad("d"), text);
  schreibe(pfad("b"), text);
  ::chmod(pfad("d").c_str(), 0644);
  ::chmod(pfad("b").c_str(), 0600);
  // The contents are equal here, so the mode alone causes the refusal. Hard links share one inode
  // and with it one owner and one mode.
  EXPECT_EQ(ersetzen(aufzeichnen(pfad("d")), aufzeichnen(pfad("b")), Ersatzart::HarterLink).befund,
            Ersatzbefund::AndererBesitz);
  // Giving a file to another owner needs root, so this half is left out for an ordinary user. The
  // modes are made equal first, which leaves the owner as the only difference.
  if (::geteuid() == 0) {
    ::chmod(pfad("b").c_str(), 0644);
    ASSERT_EQ(::chown(pfad("b").c_str(), 12345, 12345), 0);
    EXPECT_EQ(ersetzen(aufzeichnen(pfad("d")), aufzeichnen(pfad("b")), Ersatzart::HarterLink).befund,
              Ersatzbefund::AndererBesitz);
  }
  EXPECT_NE(inode(pfad("d")), inode(pfad("b")));
}

TEST_F(Ersetzen, HarterLinkNurAufDemselbenDateisystem) {
  const std::string text = inhalt(5000, 4);
  schreibe(pfad("d"), text);
  const test::Kindbericht k = test::imKind([&]() -> std::string {
    ::mkdir(pfad("zweites").c_str(), 0755);
    // A failed setup ends the child with the agreed code, which the parent turns into a skip and
    // not a failure.
    if (!test::eigenerMountraum() || !test::kleinesDateisystem(pfad("zweites"), 1 << 20)) _exit(test::kKeinMountraum);
    schreibe(pfad("zweites/b"), text);
    ::chmod(pfad("zweites/b").c_str(), 0644);
    ::chmod(pfad("d").c_str(), 0644);
    // The result crosses the process border as the decimal number of the enum value, and the
    // parent compares it in the same form.
    return std::to_string(int(ersetzen(aufzeichnen(pfad("d")), aufzeichnen(pfad("zweites/b")), Ersatzart::HarterLink)
                                  .befund));
  });
  if (k.code == test::kKeinMountraum) GTEST_SKIP() << "no mount namespace for a second file system";
  ASSERT_EQ(k.code, 0);
  EXPECT_EQ(k.text, std::to_string(int(Ersatzbefund::AnderesDateisystem)));
}

// kill -9 at the worst moment, and at random ones: the duplicate's name
// names the old file or the kept one, never nothing.
TEST_F(Ersetzen, UmbenennenUnterKill9) {
  const std::string text = inhalt(64 * 1024, 5);
  schreibe(pfad("b"), text);
  ::chmod(pfad("b").c_str(), 0644);
  const ino_t behalten = inode(pfad("b"));
  // Held between the link and the rename, then killed.
  {
    schreibe(pfad("d"), text);
    ::chmod(pfad("d").c_str(), 0644);
    const ino_t alt = inode(pfad("d"));
    int rohr[2];
    ASSERT_EQ(::pipe(rohr), 0);
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
      ::close(rohr[0]);
      // The child writes one byte and then stays in the hook. The parent's read therefore returns
      // once the link exists and the rename has not yet happened, and the kill lands between them.
      setzeLinkhaken([&](const std::string&) {
        (void)!::write(rohr[1], "x", 1);
        // pause() returns after a handled signal, so the loop keeps the child here until it is
        // killed.
        for (;;) ::pause();
      });
      ersetzen(aufzeichnen(pfad("d")), aufzeichnen(pfad("b")), Ersatzart::HarterLink);
      // Reached only if the hook did not hold the child. _exit skips the destructors, so the
      // child's copy of the fixture does not remove the directory the parent still uses.
      _exit(3);
    }
    ::close(rohr[1]);
    // The parent has closed its own write end by now. If the child ends without writing, read
    // returns 0 and the test fails instead of hanging.
    char c = 0;
    ASSERT_EQ(::read(rohr[0], &c, 1), 1) << "the child reached the point between link and rename";
    ::kill(kind, SIGKILL);
    int status = 0;
    ::waitpid(kind, &status, 0);
    ::close(rohr[0]);
    EXPECT_EQ(inode(pfad("d")), alt) << "killed before the rename: the old file";
    EXPECT_EQ(lies(pfad("d")), text);
    // Only a stray link under the temporary name may be left: a further name of the kept file.
    DIR* v = ::opendir(basis_.c_str());
    int streuner = 0;
    while (dirent* x = ::readdir(v))
      if (std::string(x->d_name).rfind(".dustbane-link-", 0) == 0) {
        ++streuner;
        EXPECT_EQ(inode(pfad(x->d_name)), behalten);
        ::unlink(pfad(x->d_name).c_str());
      }
    ::closedir(v);
    EXPECT_EQ(streuner, 1);
  }
  // Killed at random moments while a watcher looks at the name all the time.
  std::mt19937 z(7);
  // The child runs without the hook here, so the kill can fall before, during or after the
  // replacement.
  for (int runde = 0; runde < 40; ++runde) {
    ::unlink(pfad("d").c_str());
    // After a round in which the rename went through, "d" is a link to "b". Without the unlink
    // before it, this write would truncate the kept file, and the old and the kept inode would be
    // the same.
    schreibe(pfad("d"), text);
    ::chmod(pfad("d").c_str(), 0644);
    const ino_t alt = inode(pfad("d"));
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
      ersetzen(aufzeichnen(pfad("d")), aufzeichnen(pfad("b")), Ersatzart::HarterLink);
      _exit(0);
    }
    // The delay is between 0 and 2999 microseconds. The seed repeats the delays from run to run,
    // but not how far the child gets in that time.
    const auto ende = std::chrono::steady_clock::now() + std::chrono::microseconds(z() % 3000);
    while (std::chrono::steady_clock::now() < ende) {
      const ino_t jetzt = inode(pfad("d"));
      ASSERT_TRUE(jetzt == alt || jetzt == behalten) << "round " << runde << ": the name named nothing";
    }
    ::kill(kind, SIGKILL);
    ::waitpid(kind, nullptr, 0);
    // Looked at again after waitpid, when the child can no longer change the name.
    const ino_t jetzt = inode(pfad("d"));
    ASSERT_TRUE(jetzt == alt || jetzt == behalten) << "round " << runde;
    EXPECT_EQ(lies(pfad("d")), text);
    DIR* v = ::opendir(basis_.c_str());
    // A killed child may leave its temporary link or not, so leftovers are removed here without
    // being counted.
    while (dirent* x = ::readdir(v))
      if (std::string(x->d_name).rfind(".dustbane-link-", 0) == 0) ::unlink(pfad(x->d_name).c_str());
    ::closedir(v);
  }
  EXPECT_EQ(lies(pfad("b")), text);
}

// On btrfs: the kernel shares the extents; df shows the space freed, both
// names keep their own file and content.
TEST_F(Ersetzen, GeteilteKopieAufBtrfs) {
  const test::Kindbericht k = test::imKind([&]() -> std::string {
    const std::string ort = pfad("btrfs");
    ::mkdir(ort.c_str(), 0755);
    if (!test::eigenerMountraum() || !test::abbildDateisystem(ort, pfad("abbild"), "btrfs", 512u << 20))
      _exit(test::kKeinMountraum);
    // 12345 bytes are three blocks of 4096 and 57 bytes more, so the end of the file lies inside a
    // block.
    const std::string text = inhalt((48u << 20) + 12345, 6);  // an end that is no whole block
    const std::string a = ort + "/a", b = ort + "/unter/b";
    ::mkdir((ort + "/unter").c_str(), 0755);
    schreibe(a, text);
    schreibe(b, text);
    ::sync();
    // The sync before this writes out both copies, so the first reading of free space already
    // counts them.
    struct statvfs vorher {};
    ::statvfs(ort.c_str(), &vorher);
    std::ostringstream bericht;
    bericht << "moeglich=" << teilenMoeglich(aufzeichnen(b), aufzeichnen(a)) << " ";
    const Ersatzergebnis e = ersetzen(aufzeichnen(b), aufzeichnen(a), Ersatzart::Teilen);
    ::sync();
    // btrfs frees the blocks of the old extents at its next commit.
    const int fd = ::open(ort.c_str(), O_RDONLY | O_DIRECTORY);
    ::syncfs(fd);
    ::close(fd);
    struct statvfs nachher {};
    ::statvfs(ort.c_str(), &nachher);
    // f_bavail counts units of f_frsize and is unsigned. Converting to double before subtracting
    // keeps the result right even if the free space shrank.
    const double frei = (double(nachher.f_bavail) - double(vorher.f_bavail)) * double(nachher.f_frsize);
    // Truth values are printed as 0 or 1, so the parent can read every entry as a number. Unlike a
    // hard link, sharing must leave two different inodes.
    bericht << "befund=" << int(e.befund) << " geteilt=" << e.geteilt << " freiMB=" << int(frei / (1 << 20))
            << " inhaltA=" << (lies(a) == text) << " inhaltB=" << (lies(b) == text)
            << " eigene=" << (inode(a) != inode(b));
    // A change through one name leaves the other as it was.
    {
      // Changes one byte in place through b. Reading a again shows whether the write reached only
      // b's own data.
      std::fstream f(b, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(10);
      f.put('!');
    }
    bericht << " getrennt=" << (lies(a) == text);
    return bericht.str();
  });
  if (k.code == test::kKeinMountraum) GTEST_SKIP() << "no btrfs loop image here (loop devices, btrfs-progs or root missing)";
  ASSERT_EQ(k.code, 0) << k.text;
  std::istringstream s(k.text);
  std::map<std::string, long long> w;
  std::string teil;
  // Splits the report at blanks and each part at its equals sign: "befund=0" would become the key
  // "befund" with the value 0.
  while (s >> teil) {
    const auto g = teil.find('=');
    w[teil.substr(0, g)] = std::stoll(teil.substr(g + 1));
  }
  // A key absent from the report reads as 0 through the map, so an entry expected to be 1 fails if
  // it was not written.
  EXPECT_EQ(w["moeglich"], 1) << k.text;
  EXPECT_EQ(w["befund"], int(Ersatzbefund::Ersetzt)) << k.text;
  // The full length of 50343993 bytes must be reported as shared, including the partial block at
  // the end.
  EXPECT_EQ(w["geteilt"], (48 << 20) + 12345) << k.text;
  // One copy takes a little over 48 MiB. The lower bound of 40 leaves room for what the file
  // system itself uses between the two readings.
  EXPECT_GE(w["freiMB"], 40) << "df shows the space of one copy freed: " << k.text;
  EXPECT_EQ(w["inhaltA"], 1);
  EXPECT_EQ(w["inhaltB"], 1);
  EXPECT_EQ(w["eigene"], 1);
  EXPECT_EQ(w["getrennt"], 1) << "a write through one name does not show through the other";
}

// A file system without shared extents says so before anything is done.
TEST_F(Ersetzen, OhneGeteilteBloeckeNichtTeilbar) {
  const test::Kindbericht k = test::imKind([&]() -> std::string {
    const std::string ort = pfad("ext4");
    ::mkdir(ort.c_str(), 0755);
    if (!test::eigenerMountraum() || !test::abbildDateisystem(ort, pfad("abbild4"), "ext4", 64u << 20))
      _exit(test::kKeinMountraum);
    const std::string text = inhalt(100000, 8);
    schreibe(ort + "/a", text);
    schreibe(ort + "/b", text);
    const doppelt::Aufzeichnung a = aufzeichnen(ort + "/a"), b = aufzeichnen(ort + "/b");
    // The request is made even though teilenMoeglich was asked first, so both must refuse. The
    // last number is 1 when the two names still have separate inodes.
    return std::to_string(teilenMoeglich(b, a)) + " " + std::to_string(int(ersetzen(b, a, Ersatzart::Teilen).befund)) +
           " " + std::to_string(inode(ort + "/a") != inode(ort + "/b"));
  });
  if (k.code == test::kKeinMountraum) GTEST_SKIP() << "no ext4 loop image here";
  ASSERT_EQ(k.code, 0);
  EXPECT_EQ(k.text, "0 " + std::to_string(int(Ersatzbefund::NichtTeilbar)) + " 1");
}

}  // namespace
}  // namespace dust
