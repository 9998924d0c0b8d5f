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
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "platform/sicherverzeichnis.h"

namespace dust {
namespace {

std::string lies(const std::string& pfad) {
  std::ifstream f(pfad, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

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
    alt = qgetenv("XDG_DATA_HOME");
    warGesetzt = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    daten = basis + "/daten";
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(daten));
    ASSERT_EQ(::mkdir((basis + "/baum").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((basis + "/baum/sub").c_str(), 0755), 0);
  }
  void TearDown() override {
    if (warGesetzt) qputenv("XDG_DATA_HOME", alt);
    else qunsetenv("XDG_DATA_HOME");
  }
  QTemporaryDir tmp;
  std::string basis, daten;
  QByteArray alt;
  bool warGesetzt = false;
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
  EXPECT_EQ(lies(t + "files/a b%.tmp.2"), "zwei");
  pruefeInfo(lies(t + "info/a b%.tmp.trashinfo"), trashinfoPfad(basis) + "/baum/sub/a%20b%25.tmp");
  pruefeInfo(lies(t + "info/a b%.tmp.2.trashinfo"), trashinfoPfad(basis) + "/baum/a%20b%25.tmp");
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
  EXPECT_EQ(lies(t + "files/x.bak.2"), "neu");
  EXPECT_FALSE(da(t + "info/x.bak.trashinfo"));
  EXPECT_TRUE(da(t + "info/x.bak.2.trashinfo"));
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

}  // namespace
}  // namespace dust
