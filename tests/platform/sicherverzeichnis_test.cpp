// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the directory part of a listed path on a real tree: links anywhere
// in it and "." or ".." components are refused, by openat2 and by the
// component-by-component walk alike.
#include "platform/sicherverzeichnis.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>

namespace dust {
namespace {

// Real tree in a temporary directory, which QTemporaryDir removes when the Baum goes out of scope.
// The constructor uses EXPECT because the ASSERT macros return from the function, which a
// constructor does not allow; a failed step is therefore reported, but the test runs on.
struct Baum {
  QTemporaryDir tmp;
  std::string basis;
  Baum() {
    basis = QFile::encodeName(tmp.path()).toStdString();
    // Parents come before their children, since mkdir creates only one level at a time.
    for (const char* v : {"/a", "/a/tree", "/a/tree/sub.orig", "/elsewhere", "/elsewhere/deeper"})
      EXPECT_EQ(::mkdir((basis + v).c_str(), 0755), 0) << v;
    const int fd = ::open((basis + "/a/tree/file.txt").c_str(), O_CREAT | O_WRONLY, 0644);
    EXPECT_GE(fd, 0);
    ::close(fd);
    // Both absolute links lead to directories that exist, so sub/deeper and hop/tree would open if
    // links were followed. A refusal is thus caused by the link and not by a missing target.
    EXPECT_EQ(::symlink((basis + "/elsewhere").c_str(), (basis + "/a/tree/sub").c_str()), 0);
    EXPECT_EQ(::symlink((basis + "/a").c_str(), (basis + "/hop").c_str()), 0);
    // Resolved from /a/tree, "../.." is the top of the tree, so up/elsewhere would reach the real
    // /elsewhere.
    EXPECT_EQ(::symlink("../..", (basis + "/a/tree/up").c_str()), 0);
  }
};

// Compares device and inode, which identify a directory whatever path led to it. The descriptor
// stays open and remains the caller's; a failing stat on either side counts as different.
bool gleichesVerzeichnis(int fd, const std::string& pfad) {
  struct stat a {}, b {};
  return ::fstat(fd, &a) == 0 && ::stat(pfad.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

TEST(SicherVerzeichnis, LinksUndPunkteImPfadWerdenAbgelehnt) {
  Baum b;
  ASSERT_TRUE(b.tmp.isValid());
  const std::string& B = b.basis;
  struct Fall {
    const char* was;
    std::string pfad;
    // Kept as a positive errno value; the function returns it negated, so ELOOP here means a
    // result of -ELOOP.
    int fehler;          // 0: opens
    std::string gleich;  // the directory it must be
  };
  const std::vector<Fall> faelle = {
      {"gewoehnlich", B + "/a/tree", 0, B + "/a/tree"},
      {"mit Schraegstrich", B + "/a/tree/", 0, B + "/a/tree"},
      // An empty component is malformed like "." or "..": a list file's
      // record may not name a directory other than the one it spells.
      {"doppelter Schraegstrich", B + "/a//tree", EINVAL, ""},
      {"doppelter Schraegstrich am Anfang", "/" + B + "/a/tree", EINVAL, ""},
      {"doppelter Schraegstrich am Ende", B + "/a/tree//", EINVAL, ""},
      {"nur zwei Schraegstriche", "//", EINVAL, ""},
      {"Wurzel", "/", 0, "/"},
      {"Link als letzte Komponente", B + "/a/tree/sub", ELOOP, ""},
      {"Link in der Mitte", B + "/a/tree/sub/deeper", ELOOP, ""},
      {"Link weiter oben", B + "/hop/tree", ELOOP, ""},
      {"relativer Link", B + "/a/tree/up/elsewhere", ELOOP, ""},
      {"Punktpunkt", B + "/a/tree/../../elsewhere", EINVAL, ""},
      {"Punkt", B + "/a/./tree", EINVAL, ""},
      {"Punktpunkt am Ende", B + "/a/tree/..", EINVAL, ""},
      {"relativ", "a/tree", ENOENT, ""},
      {"leer", "", ENOENT, ""},
      {"fehlt", B + "/a/nope", ENOENT, ""},
      {"Datei", B + "/a/tree/file.txt", ENOTDIR, ""},
      {"Name mit Punkten ist kein Punkt", B + "/a/tree/sub.orig", 0, B + "/a/tree/sub.orig"},
  };
  // One table serves both ways of resolving, so they must agree on the exact error and not just on
  // refusing.
  for (const Aufloesung art : {Aufloesung::Automatisch, Aufloesung::Schrittweise}) {
    for (const Fall& f : faelle) {
      SCOPED_TRACE(std::string(art == Aufloesung::Automatisch ? "openat2: " : "schrittweise: ") + f.was);
      const int fd = sicherVerzeichnisOeffnen(f.pfad, art);
      if (f.fehler == 0) {
        ASSERT_GE(fd, 0) << -fd;
        EXPECT_TRUE(gleichesVerzeichnis(fd, f.gleich));
        ::close(fd);
      } else {
        EXPECT_EQ(fd, -f.fehler);
      }
    }
  }
  // The explicit length 8 keeps the NUL and the "/tree" after it. Cut at the NUL, the path would
  // name the existing /a, so opening that instead of failing would show up here.
  const std::string mitNul = B + std::string("/a\0/tree", 8);
  EXPECT_EQ(sicherVerzeichnisOeffnen(mitNul), -ENOENT);
}

TEST(SicherVerzeichnis, OeffnerTeiltDenDeskriptorEinesVerzeichnisses) {
  Baum b;
  Verzeichnisoeffner o;
  const int eins = o.oeffnen(b.basis + "/a/tree");
  ASSERT_GE(eins, 0);
  EXPECT_EQ(o.oeffnen(b.basis + "/a/tree"), eins);
  const int zwei = o.oeffnen(b.basis + "/elsewhere");
  // Not compared with the first number: the kernel may hand out a closed descriptor's number
  // again, so only the directory behind it is checked.
  ASSERT_GE(zwei, 0);
  EXPECT_TRUE(gleichesVerzeichnis(zwei, b.basis + "/elsewhere"));
  EXPECT_EQ(o.oeffnen(b.basis + "/a/tree/sub"), -ELOOP);
  // A refused path leaves nothing open that a later one could reuse.
  const int drei = o.oeffnen(b.basis + "/a/tree");
  ASSERT_GE(drei, 0);
  EXPECT_TRUE(gleichesVerzeichnis(drei, b.basis + "/a/tree"));
}

TEST(SicherVerzeichnis, PfadZerlegen) {
  std::string v, n;
  ASSERT_TRUE(pfadZerlegen("/a/b/name.bak", v, n));
  EXPECT_EQ(v, "/a/b");
  EXPECT_EQ(n, "name.bak");
  ASSERT_TRUE(pfadZerlegen("/name", v, n));
  EXPECT_EQ(v, "/");
  EXPECT_EQ(n, "name");
  // v and n still hold "/" and "name" from the call before, so the empty n shows that the output
  // is overwritten even when nothing follows the last slash.
  ASSERT_TRUE(pfadZerlegen("/a/", v, n));
  EXPECT_EQ(v, "/a");
  EXPECT_EQ(n, "");
  EXPECT_FALSE(pfadZerlegen("name", v, n));
  EXPECT_FALSE(pfadZerlegen("", v, n));
}

}  // namespace
}  // namespace dust
