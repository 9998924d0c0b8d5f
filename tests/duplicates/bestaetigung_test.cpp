// SPDX-License-Identifier: GPL-3.0-or-later
// The check before a file of a duplicate group is removed: only while a
// separate copy with the same content still exists.
#include "duplicates/bestaetigung.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "duplicates/doppelte.h"
#include "tests/duplicates/testdateien.h"
#include "tests/support/baum.h"

namespace dust::doppelt {
namespace {

using testdaten::inhalt;
using testdaten::schreiben;

// Takes the record the search would have made, so it must run before the tree is changed. `verz`
// is empty or ends in '/', because the name is appended directly: "d/" and "f" give
// "<wurzel>/d/f". lstat records a link as itself, not its target. If it fails, the expectation is
// reported but the record still comes back, with zeros from `st`.
Aufzeichnung aufzeichnen(const test::Baum& b, const std::string& verz, const std::string& name) {
  Aufzeichnung a;
  a.verzeichnis = b.wurzel() + "/" + verz;
  a.name = name;
  struct stat st {};
  EXPECT_EQ(::lstat((a.verzeichnis + name).c_str(), &st), 0) << name;
  a.groesse = static_cast<uint64_t>(st.st_size);
  a.geraet = st.st_dev;
  a.inode = st.st_ino;
  a.mtimeSek = st.st_mtim.tv_sec;
  a.mtimeNsek = static_cast<uint32_t>(st.st_mtim.tv_nsec);
  return a;
}

TEST(Kopiepruefung, NurMitEinerEchtenKopie) {
  // Three whole blocks and a tail of 11 bytes, so a change to the last byte lies in a partial
  // block.
  const std::size_t groesse = 3 * kBlock + 11;
  struct Fall {
    const char* name;
    // After the search: what happened to the tree (x is to be removed, y and z are its group).
    std::function<void(const test::Baum&)> danach;
    Befund befund;
    // Index into `andere`, 0 for y and 1 for z; compared only when the finding is Bestaetigt, so
    // the 0 in the other cases has no meaning.
    std::size_t kopie;
  };
  const std::vector<Fall> faelle = {
      {"a copy as searched", [](const test::Baum&) {}, Befund::Bestaetigt, 0},
      {"the first copy removed, the second still there",
       [](const test::Baum& b) { ASSERT_EQ(::unlink(b.pfad("y").c_str()), 0); }, Befund::Bestaetigt, 1},
      {"both copies removed",
       [](const test::Baum& b) {
         ASSERT_EQ(::unlink(b.pfad("y").c_str()), 0);
         ASSERT_EQ(::unlink(b.pfad("z").c_str()), 0);
       },
       Befund::KeineKopie, 0},
      {"both copies changed in their last byte",
       [&](const test::Baum& b) {
         std::string t = inhalt(groesse, 1);
         // The size stays the same, so only the bytes can tell these files from x.
         t.back() ^= 1;
         schreiben(b.pfad("y"), t);
         schreiben(b.pfad("z"), t);
       },
       Befund::AndererInhalt, 0},
      {"both copies now hard links of the file itself",
       [](const test::Baum& b) {
         for (const char* n : {"y", "z"}) {
           // The name must be free first: link() fails with EEXIST on an existing one.
           ASSERT_EQ(::unlink(b.pfad(n).c_str()), 0);
           ASSERT_EQ(::link(b.pfad("x").c_str(), b.pfad(n).c_str()), 0);
         }
       },
       Befund::KeineKopie, 0},
      {"both copies now links to the file",
       [](const test::Baum& b) {
         for (const char* n : {"y", "z"}) {
           ASSERT_EQ(::unlink(b.pfad(n).c_str()), 0);
           b.link(n, "x");
         }
       },
       Befund::KeineKopie, 0},
      {"a copy grown by a byte",
       [&](const test::Baum& b) {
         schreiben(b.pfad("y"), inhalt(groesse, 1) + "!");
         // With z left in place the check could still confirm through it, and the grown y would
         // decide nothing.
         ASSERT_EQ(::unlink(b.pfad("z").c_str()), 0);
       },
       Befund::AndererInhalt, 0},
      {"the file itself changed since the search",
       [&](const test::Baum& b) { schreiben(b.pfad("x"), inhalt(groesse, 2)); }, Befund::Veraendert, 0},
      {"the file itself removed", [](const test::Baum& b) { ASSERT_EQ(::unlink(b.pfad("x").c_str()), 0); },
       Befund::Veraendert, 0},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    test::Baum b;
    for (const char* n : {"x", "y", "z"}) schreiben(b.pfad(n), inhalt(groesse, 1));
    // All three records are taken before `danach` runs, so they describe the tree as searched and
    // not as changed.
    const Aufzeichnung x = aufzeichnen(b, "", "x");
    const std::vector<Aufzeichnung> andere = {aufzeichnen(b, "", "y"), aufzeichnen(b, "", "z")};
    // A failed ASSERT inside the lambda only leaves the lambda; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(f.danach(b));
    const Pruefung p = kopieBestaetigen(x, andere);
    EXPECT_EQ(p.befund, f.befund);
    if (f.befund == Befund::Bestaetigt) {
      EXPECT_EQ(p.kopie, f.kopie);
    }
  }
}

// The same directory searched twice, or a hard link: one file under two
// names is never a copy of itself.
TEST(Kopiepruefung, EineDateiUnterZweiNamen) {
  test::Baum b;
  b.verzeichnis("d");
  schreiben(b.pfad("d/f"), inhalt(1000, 3));
  ASSERT_EQ(::link(b.pfad("d/f").c_str(), b.pfad("hart").c_str()), 0);
  const Aufzeichnung f = aufzeichnen(b, "d/", "f");
  EXPECT_EQ(kopieBestaetigen(f, {f}).befund, Befund::KeineKopie);
  // Another path this time, but the same device and inode as `f`.
  EXPECT_EQ(kopieBestaetigen(f, {aufzeichnen(b, "", "hart")}).befund, Befund::KeineKopie);
  // A directory on the way swapped for a link: the copy is not reached through it.
  schreiben(b.pfad("kopie"), inhalt(1000, 3));
  b.verzeichnis("echt");
  schreiben(b.pfad("echt/k"), inhalt(1000, 3));
  const Aufzeichnung k = aufzeichnen(b, "echt/", "k");
  // Keeps size, inode and times of `k`; only the directory will differ, so the refusal can't come
  // from a mismatch in those.
  Aufzeichnung ueberLink = k;
  b.link("umweg", "echt");
  ueberLink.verzeichnis = b.pfad("umweg/");
  EXPECT_EQ(kopieBestaetigen(f, {ueberLink}).befund, Befund::KeineKopie);
  // A refused candidate doesn't end the search: `k`, second in the list, still confirms.
  EXPECT_EQ(kopieBestaetigen(f, {ueberLink, k}).befund, Befund::Bestaetigt);
}

TEST(Kopiepruefung, Abbruch) {
  test::Baum b;
  schreiben(b.pfad("x"), inhalt(4 * kBlock, 4));
  schreiben(b.pfad("y"), inhalt(4 * kBlock, 4));
  // Set before the call, so the cancel has to win although y is a full copy of x.
  std::atomic<bool> abbruch{true};
  EXPECT_EQ(kopieBestaetigen(aufzeichnen(b, "", "x"), {aufzeichnen(b, "", "y")}, &abbruch).befund, Befund::Abgebrochen);
}

}  // namespace
}  // namespace dust::doppelt
