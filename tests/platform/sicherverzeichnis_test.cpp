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
#include <climits>

#include "tests/support/baum.h"

namespace dust {
namespace {

// Runs the directory opener against real trees on disk and compares what it returns with what the
// kernel says about the same place. A success is a descriptor of zero or more, and a refusal is a
// negated errno, so one int carries both. The first two tests send the same paths through each way
// of resolving and expect the same answers; the later ones cover the opener that hands out a
// descriptor again and the splitting of a path into directory and name. The fixture lays out links
// whose targets exist, so a followed link would open instead of failing.
struct Baum {
  QTemporaryDir tmp;
  std::string basis;
  Baum() {
    basis = QFile::encodeName(tmp.path()).toStdString();
    // Parents come before their children, because mkdir creates one level at a time.
    for (const char* v : {"/a", "/a/tree", "/a/tree/sub.orig", "/elsewhere", "/elsewhere/deeper"})
      EXPECT_EQ(::mkdir((basis + v).c_str(), 0755), 0) << v;
    const int fd = ::open((basis + "/a/tree/file.txt").c_str(), O_CREAT | O_WRONLY, 0644);
    EXPECT_GE(fd, 0);
    ::close(fd);
    // Since /elsewhere/deeper exists, following this link would make /a/tree/sub/deeper open;
    // ELOOP therefore proves a refusal and not a missing target.
    EXPECT_EQ(::symlink((basis + "/elsewhere").c_str(), (basis + "/a/tree/sub").c_str()), 0);
    EXPECT_EQ(::symlink((basis + "/a").c_str(), (basis + "/hop").c_str()), 0);
    // A relative target counts from the link's own directory, /a/tree, so "../.." is the base and
    // up/elsewhere names a real directory.
    EXPECT_EQ(::symlink("../..", (basis + "/a/tree/up").c_str()), 0);
  }
};

// Device and inode together identify a directory, however its path is spelled; a failing stat
// counts as not the same.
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
    int fehler;          // 0: opens
    // Read only for rows with fehler 0; the refused rows leave it empty.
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
  for (const Aufloesung art : {Aufloesung::Automatisch, Aufloesung::Schrittweise}) {
    for (const Fall& f : faelle) {
      SCOPED_TRACE(std::string(art == Aufloesung::Automatisch ? "openat2: " : "schrittweise: ") + f.was);
      const int fd = sicherVerzeichnisOeffnen(f.pfad, art);
      if (f.fehler == 0) {
        // On failure the negated result prints the errno.
        ASSERT_GE(fd, 0) << -fd;
        EXPECT_TRUE(gleichesVerzeichnis(fd, f.gleich));
        ::close(fd);
      } else {
        EXPECT_EQ(fd, -f.fehler);
      }
    }
  }
  // The explicit length of 8 keeps the NUL and the "/tree" after it. Cut at the NUL, the text
  // would name the existing /a and open, so -ENOENT shows that the whole string is looked at.
  const std::string mitNul = B + std::string("/a\0/tree", 8);
  EXPECT_EQ(sicherVerzeichnisOeffnen(mitNul), -ENOENT);
}

// A directory deeper than PATH_MAX opens by every way: openat2 cannot take
// the text and hands over to the component walk, as on a kernel without
// openat2 (ENOSYS); the rules hold down there as well.
TEST(SicherVerzeichnis, UeberPathMaxUndOhneOpenat2) {
  test::Baum b;
  const std::string oben = b.tief("", 12);
  ASSERT_FALSE(oben.empty());
  // The link points at its own directory, so going through it would still reach the deep directory
  // if links were followed.
  b.link(oben + "/link", ".");
  const std::string unten = b.tief(oben, 12);
  ASSERT_FALSE(unten.empty());
  const std::string tief = b.pfad(unten);
  // Without this length the case would not reach the handover it is meant to test.
  ASSERT_GT(tief.size(), static_cast<std::size_t>(PATH_MAX));
  const std::size_t schnitt = tief.rfind('/');
  // Puts the extra component between the upper and the lower half: with X as the upper part, X/d
  // becomes X/link/d, and X/./d below.
  const std::string ueberLink = b.pfad(oben) + "/link" + tief.substr(b.pfad(oben).size());
  const std::string mitPunkt = b.pfad(oben) + "/." + tief.substr(b.pfad(oben).size());
  struct Weg {
    const char* was;
    Aufloesung art;
    bool ohneOpenat2;
  };
  for (const Weg& w : {Weg{"openat2", Aufloesung::Automatisch, false}, Weg{"ohne openat2", Aufloesung::Automatisch, true},
                       Weg{"schrittweise", Aufloesung::Schrittweise, false}}) {
    SCOPED_TRACE(w.was);
    // Set anew in each round, so that no round runs with the previous one's setting.
    setzeOhneOpenat2(w.ohneOpenat2);
    const int fd = sicherVerzeichnisOeffnen(tief + "/", w.art);
    ASSERT_GE(fd, 0) << -fd;
    // The full text is too long for a plain stat, so the expected inode comes from the parent's
    // descriptor and the last name alone.
    const int eltern = sicherVerzeichnisOeffnen(tief.substr(0, schnitt), w.art);
    ASSERT_GE(eltern, 0) << -eltern;
    struct stat a {}, c {};
    ASSERT_EQ(::fstat(fd, &a), 0);
    ASSERT_EQ(::fstatat(eltern, tief.c_str() + schnitt + 1, &c, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(a.st_dev, c.st_dev);
    EXPECT_EQ(a.st_ino, c.st_ino);
    ::close(fd);
    ::close(eltern);
    EXPECT_EQ(sicherVerzeichnisOeffnen(ueberLink, w.art), -ELOOP);
    EXPECT_EQ(sicherVerzeichnisOeffnen(mitPunkt, w.art), -EINVAL);
    EXPECT_EQ(sicherVerzeichnisOeffnen(tief + "/fehlt", w.art), -ENOENT);
  }
  setzeOhneOpenat2(false);
}

TEST(SicherVerzeichnis, OeffnerTeiltDenDeskriptorEinesVerzeichnisses) {
  Baum b;
  Verzeichnisoeffner o;
  const int eins = o.oeffnen(b.basis + "/a/tree");
  ASSERT_GE(eins, 0);
  // The same number comes back while the opener still holds the directory; the test closes none of
  // these descriptors itself.
  EXPECT_EQ(o.oeffnen(b.basis + "/a/tree"), eins);
  const int zwei = o.oeffnen(b.basis + "/elsewhere");
  ASSERT_GE(zwei, 0);
  EXPECT_TRUE(gleichesVerzeichnis(zwei, b.basis + "/elsewhere"));
  EXPECT_EQ(o.oeffnen(b.basis + "/a/tree/sub"), -ELOOP);
  // A refused path leaves nothing open that a later one could reuse.
  const int drei = o.oeffnen(b.basis + "/a/tree");
  ASSERT_GE(drei, 0);
  // Compared by inode, since the kernel reuses closed descriptor numbers and a number alone would
  // prove nothing.
  EXPECT_TRUE(gleichesVerzeichnis(drei, b.basis + "/a/tree"));
}

TEST(SicherVerzeichnis, PfadZerlegen) {
  std::string v, n;
  ASSERT_TRUE(pfadZerlegen("/a/b/name.bak", v, n));
  EXPECT_EQ(v, "/a/b");
  EXPECT_EQ(n, "name.bak");
  // Directly under the root the directory part keeps its slash instead of becoming empty.
  ASSERT_TRUE(pfadZerlegen("/name", v, n));
  EXPECT_EQ(v, "/");
  EXPECT_EQ(n, "name");
  // A trailing slash gives an empty name and still counts as success, so callers must check the
  // name themselves.
  ASSERT_TRUE(pfadZerlegen("/a/", v, n));
  EXPECT_EQ(v, "/a");
  EXPECT_EQ(n, "");
  // Without any slash there is no directory part to split off, and the result is false.
  EXPECT_FALSE(pfadZerlegen("name", v, n));
  EXPECT_FALSE(pfadZerlegen("", v, n));
}

}  // namespace
}  // namespace dust
