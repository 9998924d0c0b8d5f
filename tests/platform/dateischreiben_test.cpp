// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file whole, on real temporary trees; the full disk on a small
// file system of the test's own.
#include "platform/dateischreiben.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <set>

#include "tests/support/kindprozess.h"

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
  }
  QTemporaryDir tmp;
  std::string wurzel;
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
    b += std::to_string(dateiErsetzen(zu + "neu.txt", "neu", Ersetzen::AuchAmOrt));
    return b;
  });
  ::chmod(zu.c_str(), 0755);
  ASSERT_EQ(k.code, 0);
  EXPECT_EQ(k.text, std::to_string(EACCES) + " alter Inhalt, lang genug|0 neu|" + std::to_string(EACCES) +
                        " geschuetzt|" + std::to_string(EACCES));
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

}  // namespace
}  // namespace dust
