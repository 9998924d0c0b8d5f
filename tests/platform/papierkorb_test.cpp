// SPDX-License-Identifier: GPL-3.0-or-later
// Moving files into the desktop's trash on real trees: the home trash under
// XDG_DATA_HOME, the .trashinfo record, unique names, links, and the trash
// of another file system (a tmpfs of its own in a child's mount namespace).
#include "platform/papierkorb.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>

#include "platform/sicherverzeichnis.h"
#include "tests/support/dateiinhalt.h"
#include "tests/support/kindprozess.h"
#include "tests/support/umgebung.h"

namespace dust {
namespace {

using test::lies;

bool schreibe(const std::string& pfad, const std::string& inhalt) {
  std::ofstream f(pfad, std::ios::binary);
  f << inhalt;
  return bool(f);
}

bool da(const std::string& pfad) {
  struct stat st {};
  return ::lstat(pfad.c_str(), &st) == 0;
}

mode_t art(const std::string& pfad) {
  struct stat st {};
  return ::lstat(pfad.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Moves verzeichnis/name as the delete run does: through the safely opened directory.
Papierkorbergebnis verschiebe(Papierkorb& korb, const std::string& verzeichnis, const std::string& name) {
  const int fd = sicherVerzeichnisOeffnen(verzeichnis);
  if (fd < 0) return {-fd, false};
  struct stat st {};
  Papierkorbergebnis e{0, false};
  if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) e = {errno, false};
  else e = korb.verschieben(fd, verzeichnis, name, st);
  ::close(fd);
  return e;
}

void pruefeInfo(const std::string& info, const std::string& pfad) {
  static const std::regex form(
      "\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(info, m, form)) << info;
  EXPECT_EQ(m[1].str(), pfad);
}

class MitDatenverzeichnis : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    basis = QFile::encodeName(tmp.path()).toStdString();
    daten = basis + "/daten";
    datenVariable.emplace("XDG_DATA_HOME", QByteArray::fromStdString(daten));
    ASSERT_EQ(::mkdir((basis + "/baum").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((basis + "/baum/sub").c_str(), 0755), 0);
  }
  void TearDown() override { datenVariable.reset(); }
  QTemporaryDir tmp;
  std::string basis, daten;
  std::optional<test::Umgebungsvariable> datenVariable;
};

TEST(Trashinfo, PfadWirdProzentKodiert) {
  EXPECT_EQ(trashinfoPfad("/home/anna/a.bak"), "/home/anna/a.bak");
  EXPECT_EQ(trashinfoPfad("/tmp/a b%c.bak"), "/tmp/a%20b%25c.bak");
  EXPECT_EQ(trashinfoPfad("/x/\xC3\xA4~-_."), "/x/%C3%A4~-_.");
  EXPECT_EQ(trashinfoPfad("/n\nl#?&="), "/n%0Al%23%3F%26%3D");
  EXPECT_EQ(trashinfoPfad("rel/pfad"), "rel/pfad");
}

TEST_F(MitDatenverzeichnis, HeimkorbNimmtDateienUndLinks) {
  const std::string v = basis + "/baum/sub/";
  ASSERT_TRUE(schreibe(v + "a b%.tmp", "eins"));
  ASSERT_TRUE(schreibe(basis + "/baum/a b%.tmp", "zwei"));
  ASSERT_TRUE(schreibe(basis + "/baum/ziel.txt", "ziel"));
  ASSERT_EQ(::symlink((basis + "/baum/ziel.txt").c_str(), (v + "link.bak").c_str()), 0);

  Papierkorb korb;
  EXPECT_EQ(korb.heimkorb(), daten + "/Trash");
  EXPECT_EQ(verschiebe(korb, v, "a b%.tmp").fehlernummer, 0);
  EXPECT_EQ(verschiebe(korb, basis + "/baum", "a b%.tmp").fehlernummer, 0);
  EXPECT_EQ(verschiebe(korb, v, "link.bak").fehlernummer, 0);

  const std::string t = daten + "/Trash/";
  EXPECT_FALSE(da(v + "a b%.tmp"));
  EXPECT_FALSE(da(basis + "/baum/a b%.tmp"));
  EXPECT_EQ(lies(t + "files/a b%.tmp"), "eins");
  EXPECT_EQ(lies(t + "files/a b%.2.tmp"), "zwei");
  pruefeInfo(lies(t + "info/a b%.tmp.trashinfo"), trashinfoPfad(basis) + "/baum/sub/a%20b%25.tmp");
  pruefeInfo(lies(t + "info/a b%.2.tmp.trashinfo"), trashinfoPfad(basis) + "/baum/a%20b%25.tmp");
  // The link went as the link; its target stays where it was.
  EXPECT_EQ(art(t + "files/link.bak"), S_IFLNK);
  EXPECT_EQ(lies(basis + "/baum/ziel.txt"), "ziel");
  pruefeInfo(lies(t + "info/link.bak.trashinfo"), trashinfoPfad(basis) + "/baum/sub/link.bak");
  struct stat st {};
  ASSERT_EQ(::stat((t + "files").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A name in files/ without its info (left by another program) is never overwritten.
TEST_F(MitDatenverzeichnis, VorhandenerNameImKorbBleibt) {
  const std::string t = daten + "/Trash/";
  ASSERT_EQ(::mkdir(daten.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(t.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((t + "files").c_str(), 0700), 0);
  ASSERT_TRUE(schreibe(t + "files/x.bak", "alt"));
  ASSERT_TRUE(schreibe(basis + "/baum/x.bak", "neu"));
  Papierkorb korb;
  EXPECT_EQ(verschiebe(korb, basis + "/baum", "x.bak").fehlernummer, 0);
  EXPECT_EQ(lies(t + "files/x.bak"), "alt");
  EXPECT_EQ(lies(t + "files/x.2.bak"), "neu");
  EXPECT_FALSE(da(t + "info/x.bak.trashinfo"));
  EXPECT_TRUE(da(t + "info/x.2.bak.trashinfo"));
}

TEST_F(MitDatenverzeichnis, UnbrauchbarerHeimkorbIstKeinKorb) {
  ASSERT_EQ(::mkdir(daten.c_str(), 0700), 0);
  ASSERT_TRUE(schreibe(daten + "/Trash", "keine Ablage"));
  ASSERT_TRUE(schreibe(basis + "/baum/x.bak", "bleibt"));
  Papierkorb korb;
  const Papierkorbergebnis e = verschiebe(korb, basis + "/baum", "x.bak");
  EXPECT_EQ(e.fehlernummer, ENOTDIR);
  EXPECT_TRUE(e.keinKorb);
  EXPECT_EQ(lies(basis + "/baum/x.bak"), "bleibt");
}

// Runs `lauf` in a child with a tmpfs of its own mounted on `punkt`; its
// result is the child's exit code, 77 when no mount namespace is available.
int mitFremdemDateisystem(const std::string& punkt, const std::function<int()>& lauf) {
  const pid_t kind = ::fork();
  if (kind < 0) return -1;
  if (kind == 0) {
    if (::unshare(CLONE_NEWNS) != 0) {
      const std::string uid = std::to_string(::getuid()), gid = std::to_string(::getgid());
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
      auto setze = [](const char* datei, const std::string& text) {
        const int fd = ::open(datei, O_WRONLY);
        const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) ::close(fd);
        return ok;
      };
      if (!setze("/proc/self/setgroups", "deny") || !setze("/proc/self/uid_map", "0 " + uid + " 1") ||
          !setze("/proc/self/gid_map", "0 " + gid + " 1"))
        ::_exit(77);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
    if (::mount("dustbane-test", punkt.c_str(), "tmpfs", 0, nullptr) != 0) ::_exit(77);
    ::_exit(lauf());
  }
  int status = 0;
  if (::waitpid(kind, &status, 0) != kind || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Files of another file system go to its own trash, with a Path= relative to
// its top directory; a prepared .Trash with the sticky bit comes first; no
// usable trash leaves the file where it is.
TEST_F(MitDatenverzeichnis, AnderesDateisystemHatSeinenEigenenKorb) {
  const std::string fremd = basis + "/fremd";
  ASSERT_EQ(::mkdir(fremd.c_str(), 0755), 0);
  const int code = mitFremdemDateisystem(fremd, [&]() -> int {
    const std::string uid = std::to_string(::geteuid());
    if (::mkdir((fremd + "/sub").c_str(), 0755) != 0) return 10;
    for (const char* n : {"a.tmp", "b.tmp", "c.tmp", "d.tmp"})
      if (!schreibe(fremd + "/sub/" + n, n)) return 11;
    {
      Papierkorb korb;
      if (verschiebe(korb, fremd + "/sub/", "a.tmp").fehlernummer != 0) return 20;
      const std::string t = fremd + "/.Trash-" + uid + "/";
      if (da(fremd + "/sub/a.tmp") || lies(t + "files/a.tmp") != "a.tmp") return 21;
      if (lies(t + "info/a.tmp.trashinfo").find("\nPath=sub/a.tmp\n") == std::string::npos) return 22;
      if (da(daten + "/Trash/files/a.tmp")) return 23;
    }
    {
      if (::mkdir((fremd + "/.Trash").c_str(), 01777) != 0 || ::chmod((fremd + "/.Trash").c_str(), 01777) != 0)
        return 30;
      Papierkorb korb;
      if (verschiebe(korb, fremd + "/sub", "b.tmp").fehlernummer != 0) return 31;
      if (lies(fremd + "/.Trash/" + uid + "/files/b.tmp") != "b.tmp") return 32;
      if (lies(fremd + "/.Trash/" + uid + "/info/b.tmp.trashinfo").find("\nPath=sub/b.tmp\n") == std::string::npos)
        return 33;
    }
    {
      // Without the sticky bit .Trash is not to be trusted: .Trash-$uid again.
      if (::chmod((fremd + "/.Trash").c_str(), 0777) != 0) return 40;
      Papierkorb korb;
      if (verschiebe(korb, fremd + "/sub", "c.tmp").fehlernummer != 0) return 41;
      if (lies(fremd + "/.Trash-" + uid + "/files/c.tmp") != "c.tmp") return 42;
    }
    {
      // .Trash-$uid a link to elsewhere: no trash here, the file stays.
      if (::rename((fremd + "/.Trash-" + uid).c_str(), (fremd + "/alt").c_str()) != 0) return 50;
      if (::symlink((fremd + "/alt").c_str(), (fremd + "/.Trash-" + uid).c_str()) != 0) return 51;
      Papierkorb korb;
      const Papierkorbergebnis e = verschiebe(korb, fremd + "/sub", "d.tmp");
      if (e.fehlernummer != ELOOP || !e.keinKorb) return 52;
      if (lies(fremd + "/sub/d.tmp") != "d.tmp" || da(fremd + "/alt/files/d.tmp")) return 53;
    }
    return 0;
  });
  if (code == 77) GTEST_SKIP() << "no mount namespace for a second file system";
  EXPECT_EQ(code, 0);
}

// The trash name: a number goes before the extension, which stays last; a
// name that would not leave room for ".trashinfo" is shortened, never
// inside a UTF-8 character.
TEST(Korbname, EndungBleibtZuletztUndLangeNamenWerdenKuerzer) {
  const struct {
    std::string name;
    int nummer;
    std::string erwartet;
  } faelle[] = {
      {"Datei.qqz", 1, "Datei.qqz"},   {"Datei.qqz", 2, "Datei.2.qqz"}, {"a.tar.gz", 3, "a.tar.3.gz"},
      {".profile", 2, ".profile.2"},   {"ohne", 2, "ohne.2"},           {"punkt.", 2, "punkt.2."},
      {"x." + std::string(40, 'e'), 2, "x." + std::string(40, 'e') + ".2"},
  };
  for (const auto& f : faelle) EXPECT_EQ(korbname(f.name, f.nummer), f.erwartet) << f.name;

  const std::string lang = std::string(250, 'a') + ".bak";  // 254 bytes: a valid name
  for (const int nummer : {1, 2, 12345}) {
    const std::string k = korbname(lang, nummer);
    EXPECT_LE(k.size() + std::strlen(".trashinfo"), 255u);
    const std::string ende = (nummer == 1 ? "" : "." + std::to_string(nummer)) + ".bak";
    EXPECT_EQ(k.substr(k.size() - ende.size()), ende);
    EXPECT_EQ(k.substr(0, 200), lang.substr(0, 200));
  }
  std::string umlaute(201, 'a');
  for (int i = 0; i < 25; ++i) umlaute += "\xC3\xA4";  // ä
  umlaute += ".txt";
  const std::string k = korbname(umlaute, 1);
  EXPECT_LE(k.size(), 245u);
  EXPECT_EQ(k.substr(k.size() - 4), ".txt");
  // Whole characters only: the byte before ".txt" ends one.
  EXPECT_TRUE(QString::fromUtf8(QByteArray::fromStdString(k)).toUtf8().toStdString() == k);
}

// Names of 246 bytes and more, up to the longest a file system allows, go
// to the trash under a shorter unique name; the record keeps the full one.
TEST_F(MitDatenverzeichnis, LangeNamenKommenInDenKorb) {
  const std::string v = basis + "/baum/";
  const std::string a = std::string(246, 'x') + ".tmp", b = std::string(240, 'x') + std::string(11, 'y') + ".tmp";
  ASSERT_TRUE(schreibe(v + a, "a"));
  ASSERT_TRUE(schreibe(v + b, "b"));
  Papierkorb korb;
  EXPECT_EQ(verschiebe(korb, v, a).fehlernummer, 0);
  EXPECT_EQ(verschiebe(korb, v, b).fehlernummer, 0);
  EXPECT_FALSE(da(v + a));
  EXPECT_FALSE(da(v + b));
  const std::string t = daten + "/Trash/";
  const std::string ka = korbname(a, 1), kb = korbname(b, 1) == ka ? korbname(b, 2) : korbname(b, 1);
  EXPECT_NE(ka, kb);
  EXPECT_EQ(lies(t + "files/" + ka), "a");
  EXPECT_EQ(lies(t + "files/" + kb), "b");
  pruefeInfo(lies(t + "info/" + ka + ".trashinfo"), trashinfoPfad(v + a));
  pruefeInfo(lies(t + "info/" + kb + ".trashinfo"), trashinfoPfad(v + b));
}

// Between the check and the move the file was swapped for a directory
// with contents, or a FIFO: what was moved goes back, with an error, and
// the trash holds nothing of it.
TEST_F(MitDatenverzeichnis, AusgetauschterEintragGehtZurueck) {
  const std::string v = basis + "/baum/";
  for (const bool ordner : {true, false}) {
    SCOPED_TRACE(ordner ? "Verzeichnis" : "FIFO");
    ASSERT_TRUE(schreibe(v + "x.bak", "datei"));
    const int fd = sicherVerzeichnisOeffnen(v);
    ASSERT_GE(fd, 0);
    struct stat geprueft {};
    ASSERT_EQ(::fstatat(fd, "x.bak", &geprueft, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_EQ(::rename((v + "x.bak").c_str(), (v + "weg.bak").c_str()), 0);
    if (ordner) {
      ASSERT_EQ(::mkdir((v + "x.bak").c_str(), 0755), 0);
      ASSERT_TRUE(schreibe(v + "x.bak/inhalt", "wichtig"));
    } else {
      ASSERT_EQ(::mkfifo((v + "x.bak").c_str(), 0644), 0);
    }
    Papierkorb korb;
    const Papierkorbergebnis e = korb.verschieben(fd, v, "x.bak", geprueft);
    ::close(fd);
    EXPECT_TRUE(e.ausgetauscht);
    EXPECT_EQ(e.fehlernummer, EAGAIN);
    EXPECT_FALSE(e.keinKorb);
    EXPECT_EQ(art(v + "x.bak"), ordner ? S_IFDIR : S_IFIFO);
    if (ordner) {
      EXPECT_EQ(lies(v + "x.bak/inhalt"), "wichtig");
    }
    EXPECT_EQ(lies(v + "weg.bak"), "datei");
    EXPECT_FALSE(da(daten + "/Trash/files/x.bak"));
    EXPECT_FALSE(da(daten + "/Trash/info/x.bak.trashinfo"));
    ASSERT_EQ(std::system(("rm -rf '" + v + "x.bak' '" + v + "weg.bak'").c_str()), 0);
  }
}

// A directory with an empty component would give a Path= that puts the
// file back elsewhere: refused before anything is moved.
TEST_F(MitDatenverzeichnis, LeereKomponenteKommtNichtInPath) {
  ASSERT_TRUE(schreibe(basis + "/baum/x.bak", "bleibt"));
  const int fd = sicherVerzeichnisOeffnen(basis + "/baum");
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(::fstatat(fd, "x.bak", &st, AT_SYMLINK_NOFOLLOW), 0);
  Papierkorb korb;
  for (const std::string& v : {basis + "//baum", "/" + basis + "/baum/", basis + "/baum//"}) {
    const Papierkorbergebnis e = korb.verschieben(fd, v, "x.bak", st);
    EXPECT_EQ(e.fehlernummer, EINVAL) << v;
  }
  ::close(fd);
  EXPECT_EQ(lies(basis + "/baum/x.bak"), "bleibt");
  EXPECT_FALSE(da(daten + "/Trash/info/x.bak.trashinfo"));
}

// A file inside a bind mount lives on another mount than the home trash,
// though on the same file system (a rename would fail with EXDEV): it goes
// to the trash at the top of its own mount.
TEST_F(MitDatenverzeichnis, BindMountNimmtDenKorbSeinesMounts) {
  const std::string bind = basis + "/bind";
  ASSERT_EQ(::mkdir(bind.c_str(), 0755), 0);
  ASSERT_TRUE(schreibe(basis + "/baum/sub/b.tmp", "gebunden"));
  ASSERT_TRUE(schreibe(basis + "/baum/h.tmp", "zuhause"));
  const test::Kindbericht k = test::imKind([&]() -> std::string {
    if (!test::eigenerMountraum() || ::mount((basis + "/baum").c_str(), bind.c_str(), nullptr, MS_BIND, nullptr) != 0)
      _exit(test::kKeinMountraum);
    Papierkorb korb;
    const Papierkorbergebnis e = verschiebe(korb, bind + "/sub", "b.tmp");
    const Papierkorbergebnis h = verschiebe(korb, basis + "/baum", "h.tmp");
    const std::string t = bind + "/.Trash-" + std::to_string(::geteuid()) + "/";
    return std::to_string(e.fehlernummer) + " " + std::to_string(h.fehlernummer) + " " + lies(t + "files/b.tmp") +
           " " + (lies(t + "info/b.tmp.trashinfo").find("\nPath=sub/b.tmp\n") != std::string::npos ? "Path" : "-") +
           " " + lies(daten + "/Trash/files/h.tmp") + " " + (da(bind + "/sub/b.tmp") ? "da" : "weg");
  });
  if (k.code == test::kKeinMountraum) GTEST_SKIP() << "no mount namespace for a bind mount";
  ASSERT_EQ(k.code, 0);
  EXPECT_EQ(k.text, "0 0 gebunden Path zuhause weg");
}

// The race itself: another process swaps the file for a directory at the
// one point that matters, between the check and the rename into the trash.
// Whatever is reported as moved is a regular file, and no directory ever
// stays in the trash; without a swap the file goes.
TEST_F(MitDatenverzeichnis, WettlaufMitEinemVerzeichnisVerschiebtNurDateien) {
  const std::string v = basis + "/baum/";
  const std::string t = daten + "/Trash/files/";
  for (const bool tauschen : {true, false}) {
    SCOPED_TRACE(tauschen ? "swapped at the rename" : "not swapped");
    ASSERT_TRUE(schreibe(v + "x.bak", "datei"));
    ASSERT_EQ(::mkdir((v + "ordner").c_str(), 0755), 0);
    ASSERT_TRUE(schreibe(v + "ordner/inhalt", "wichtig"));
    int aufrufe = 0;
    setzeKorbhaken([&](int dirfd, const char* name) {
      ++aufrufe;
      EXPECT_STREQ(name, "x.bak");
      if (tauschen) {
        EXPECT_EQ(::syscall(SYS_renameat2, dirfd, "x.bak", dirfd, "ordner", RENAME_EXCHANGE), 0) << errno;
      }
    });
    // As the delete run does: only an entry checked to be a file is moved.
    const int fd = sicherVerzeichnisOeffnen(v);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstatat(fd, "x.bak", &st, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_TRUE(S_ISREG(st.st_mode));
    Papierkorb korb;
    const Papierkorbergebnis e = korb.verschieben(fd, v, "x.bak", st);
    ::close(fd);
    setzeKorbhaken({});
    EXPECT_EQ(aufrufe, 1);
    if (tauschen) {
      EXPECT_EQ(e.fehlernummer, EAGAIN);
      EXPECT_TRUE(e.ausgetauscht);
      // The directory went back under the name it had taken, whole.
      EXPECT_EQ(art(v + "x.bak"), S_IFDIR);
      EXPECT_EQ(lies(v + "x.bak/inhalt"), "wichtig");
      EXPECT_EQ(lies(v + "ordner"), "datei");
      EXPECT_FALSE(da(t + "x.bak"));
      EXPECT_FALSE(da(daten + "/Trash/info/x.bak.trashinfo"));
    } else {
      EXPECT_EQ(e.fehlernummer, 0);
      EXPECT_FALSE(e.ausgetauscht);
      EXPECT_EQ(art(t + "x.bak"), S_IFREG);
      EXPECT_EQ(lies(t + "x.bak"), "datei");
      EXPECT_FALSE(da(v + "x.bak"));
    }
    ASSERT_EQ(std::system(("rm -rf '" + v + "x.bak' '" + v + "ordner' '" + daten + "/Trash'").c_str()), 0);
  }
}

}  // namespace
}  // namespace dust
