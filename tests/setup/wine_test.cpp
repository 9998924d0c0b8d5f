// SPDX-License-Identifier: GPL-3.0-or-later
// How a Windows program names a Unix path through a prefix's drives, on a
// prefix made by hand and against winepath; and setup end to end with the
// real Wine: a Windows installer built with MinGW, started in a fresh
// prefix from a distribution directory with a blank in its name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "setup/wine.h"
#include "setuptest.h"

namespace dust::test {
namespace {

bool aufDemPfad(const std::string& programm) {
  const char* pfad = std::getenv("PATH");
  std::string liste = pfad ? pfad : "";
  std::size_t anfang = 0;
  while (anfang <= liste.size()) {
    std::size_t ende = liste.find(':', anfang);
    if (ende == std::string::npos) ende = liste.size();
    if (access((liste.substr(anfang, ende - anfang) + "/" + programm).c_str(), X_OK) == 0) return true;
    anfang = ende + 1;
  }
  return false;
}

// A prefix with Wine's default drives, a second drive on a directory with a
// blank and an umlaut, and links to drive_c and into it from outside.
struct Praefix {
  Praefix() {
    wurzel = fs::canonical(tmp.wurzel());
    praefix = wurzel / "prefix";
    laufwerkD = wurzel / "Laufwerk Dö";
    fs::create_directories(praefix / "drive_c/windows/system32");
    fs::create_directories(praefix / "dosdevices");
    fs::create_directories(laufwerkD / "Unter Ordner");
    fs::create_directories(wurzel / "Verteilung A");
    fs::create_symlink("../drive_c", praefix / "dosdevices/c:");
    fs::create_symlink(laufwerkD, praefix / "dosdevices/d:");
    fs::create_symlink("/", praefix / "dosdevices/z:");
    fs::create_symlink("/dev/ttyS0", praefix / "dosdevices/com1");
    fs::create_symlink(praefix / "drive_c", wurzel / "zu-c");
    fs::create_symlink(praefix / "drive_c/windows", wurzel / "zu-windows");
  }
  Baum tmp;
  fs::path wurzel, praefix, laufwerkD;
};

std::string rueckwaerts(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

struct Fall {
  std::string unix;
  std::string windows;
};

std::vector<Fall> faelle(const Praefix& p) {
  const std::string w = p.wurzel.string();
  return {
      {"/", "Z:\\"},
      {"/tmp", "Z:\\tmp"},
      {"/tmp/", "Z:\\tmp\\"},
      {w + "/Verteilung A", "Z:" + rueckwaerts(w) + "\\Verteilung A"},
      {w + "/Verteilung A/", "Z:" + rueckwaerts(w) + "\\Verteilung A\\"},
      {w + "//Verteilung A", "Z:" + rueckwaerts(w) + "\\Verteilung A"},
      // Inside drive_c: the deeper drive wins over z:.
      {p.praefix.string() + "/drive_c", "C:\\"},
      {p.praefix.string() + "/drive_c/", "C:\\"},
      {p.praefix.string() + "/drive_c/windows/system32", "C:\\windows\\system32"},
      {p.praefix.string() + "/drive_c/Programme/Grüße x", "C:\\Programme\\Grüße x"},
      // The same directory reached another way is the same drive.
      {p.praefix.string() + "/dosdevices/c:/windows", "C:\\windows"},
      {w + "/zu-c/windows", "C:\\windows"},
      // A link to a directory below a drive's root is a name on z:, as in Wine.
      {w + "/zu-windows/system32", "Z:" + rueckwaerts(w) + "\\zu-windows\\system32"},
      // A second drive, with a blank and an umlaut.
      {p.laufwerkD.string(), "D:\\"},
      {p.laufwerkD.string() + "/Unter Ordner", "D:\\Unter Ordner"},
  };
}

TEST(WindowsPfad, NamesAPathThroughThePrefixsDrives) {
  const Praefix p;
  for (const Fall& f : faelle(p)) {
    SCOPED_TRACE(f.unix);
    EXPECT_EQ(windowsPfad(f.unix, p.praefix.string()), f.windows);
  }
}

TEST(WindowsPfad, APrefixWithoutDrivesYetAndAPathOnNone) {
  const Praefix p;
  // Wine gives a new prefix c: and z: when it first starts.
  const fs::path neu = p.wurzel / "neu";
  fs::create_directories(neu / "drive_c/windows");
  EXPECT_EQ(windowsPfad((neu / "drive_c/windows").string(), neu.string()), "C:\\windows");
  EXPECT_EQ(windowsPfad("/tmp/disk1", neu.string()), "Z:\\tmp\\disk1");
  // Without z: a path outside every drive gets Wine's own form.
  fs::remove(p.praefix / "dosdevices/z:");
  EXPECT_EQ(windowsPfad("/tmp/disk1", p.praefix.string()), "\\\\?\\unix\\tmp\\disk1");
  EXPECT_EQ(windowsPfad(p.laufwerkD.string() + "/Unter Ordner", p.praefix.string()), "D:\\Unter Ordner");
}

TEST(WinePraefix, IsTheDirectoryAboveDriveC) {
  EXPECT_EQ(winePraefixVon("/home/anna/.wine/drive_c/windows"), "/home/anna/.wine");
  EXPECT_EQ(winePraefixVon("/home/anna/.wine/drive_c/windows/"), "/home/anna/.wine");
  EXPECT_EQ(winePraefixVon("/srv/drive_c/x/drive_c/windows"), "/srv/drive_c/x");
  EXPECT_EQ(winePraefixVon("/drive_c/windows"), "/");
  EXPECT_EQ(winePraefixVon("/opt/windows"), "");
}

// A distribution directory whose installer is a Windows console program that
// writes the arguments it was given, in UTF-8, to aufruf.txt beside itself.
void verteilungMitWindowsInstaller(const Praefix& p, const fs::path& disk) {
  const fs::path quelle = p.wurzel / "aufruf.c";
  schreiben(quelle, R"(#include <windows.h>
#include <shellapi.h>
static void zeile(HANDLE h, const wchar_t* t) {
  char puffer[4096]; DWORD n;
  int laenge = WideCharToMultiByte(CP_UTF8, 0, t, -1, puffer, sizeof puffer, NULL, NULL);
  if (laenge > 0) WriteFile(h, puffer, (DWORD)(laenge - 1), &n, NULL);
  WriteFile(h, "\n", 1, &n, NULL);
}
int main(void) {
  int anzahl = 0;
  wchar_t** argumente = CommandLineToArgvW(GetCommandLineW(), &anzahl);
  wchar_t ziel[MAX_PATH], temp[MAX_PATH];
  GetModuleFileNameW(NULL, ziel, MAX_PATH);
  wcscpy(wcsrchr(ziel, L'\\') + 1, L"aufruf.txt");
  wcscpy(temp, ziel); wcscat(temp, L".tmp");
  HANDLE h = CreateFileW(temp, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  for (int i = 1; i < anzahl; ++i) zeile(h, argumente[i]);
  CloseHandle(h);
  MoveFileExW(temp, ziel, MOVEFILE_REPLACE_EXISTING);
  return 0;
}
)");
  const fs::path exe = p.wurzel / "aufruf.exe";
  ASSERT_EQ(befehlAusfuehren({"x86_64-w64-mingw32-gcc", "-O2", "-o", exe.string(), quelle.string(),
                        "-lshell32"},
                       p.wurzel, {{"PATH", "/usr/bin:/bin"}}),
            0);
  ASSERT_TRUE(fs::exists(exe));

  schreiben(disk / "SETUP1.EX_", komprimiert(lesen(exe)));
  schreiben(disk / "VBRUN300.DL_", komprimiert("VBRUN300 run time"));
  schreiben(disk / "SETUPKIT.DL_", komprimiert("SETUPKIT run time"));
  schreiben(disk / "SETUP1.INI", "[Setup]\r\n");
}

// The real Wine, in a fresh prefix of its own below a temporary HOME.
class MitWine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!aufDemPfad("wine") || !aufDemPfad("wineboot") || !aufDemPfad("winepath") || !aufDemPfad("wineserver") ||
        !aufDemPfad("x86_64-w64-mingw32-gcc"))
      return;
    da = new Praefix;
    heim = da->wurzel / "home";
    prefix = heim / ".wine";
    fs::create_directories(heim);
    int rc = befehlAusfuehren({"wineboot", "-i"}, da->wurzel, wineUmgebung(true));
    bereit = rc == 0 && fs::exists(prefix / "drive_c/windows");
  }
  static void TearDownTestSuite() {
    if (da) befehlAusfuehren({"wineserver", "-k"}, da->wurzel, wineUmgebung(true));
    delete da;
    da = nullptr;
  }
  void SetUp() override {
    if (!da) GTEST_SKIP() << "Wine (Debian packages wine, wine64) or MinGW (gcc-mingw-w64-x86-64) is not installed";
    ASSERT_TRUE(bereit) << "wineboot -i made no prefix";
  }

  // What Wine runs with: no display, no questions for Mono or Gecko, a UTF-8
  // locale so that Wine reads non-ASCII arguments as they are.
  static std::map<std::string, std::string> wineUmgebung(bool mitPraefix) {
    std::map<std::string, std::string> u = {{"PATH", "/usr/bin:/bin"},
                                            {"HOME", heim.string()},
                                            {"LANG", "C.UTF-8"},
                                            {"WINEDEBUG", "-all"},
                                            {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
    if (mitPraefix) u["WINEPREFIX"] = prefix.string();
    return u;
  }

  static std::string winepath(const std::string& pfad) {
    const fs::path aus = da->wurzel / "winepath.out";
    const fs::path skript = da->wurzel / "winepath.sh";
    schreiben(skript, "#!/bin/sh\nexec winepath -w \"$1\" > '" + aus.string() + "'\n");
    if (befehlAusfuehren({"/bin/sh", skript.string(), pfad}, da->wurzel, wineUmgebung(true)) != 0) return "(failed)";
    std::string text = lesen(aus);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

  static inline Praefix* da = nullptr;
  static inline fs::path heim, prefix;
  static inline bool bereit = false;
};

TEST_F(MitWine, DriveMappingAgreesWithWinepath) {
  fs::create_symlink(da->laufwerkD, prefix / "dosdevices/d:");
  const std::string c = (prefix / "drive_c").string();
  const std::string w = da->wurzel.string();
  const std::vector<std::string> pfade = {"/",
                                          "/tmp/",
                                          w + "/Verteilung A",
                                          c,
                                          c + "/windows/system32",
                                          c + "/Programme/Grüße x",
                                          (prefix / "dosdevices/c:/windows").string(),
                                          w + "/zu-c/windows",
                                          w + "/zu-windows/system32",
                                          da->laufwerkD.string() + "/Unter Ordner"};
  for (const std::string& p : pfade) {
    SCOPED_TRACE(p);
    EXPECT_EQ(windowsPfad(p, prefix.string()), winepath(p));
  }
  fs::remove(prefix / "dosdevices/d:");
}

TEST_F(MitWine, SetupStartsAWindowsInstallerUnderWine) {
  const fs::path disk = da->wurzel / "Verteilung A";
  verteilungMitWindowsInstaller(*da, disk);
  if (HasFatalFailure()) return;
  const fs::path windows = prefix / "drive_c/windows";
  // A fresh Wine 8 prefix has system32 and syswow64, no "system".
  ASSERT_FALSE(fs::exists(windows / "system"));

  // Defaults only: no WINDIR, SYSTEMDIR nor WINEPREFIX.
  ASSERT_EQ(befehlAusfuehren({DUST_SETUP_PROGRAMM}, disk, wineUmgebung(false)), 0);
  ASSERT_TRUE(warteAufDatei(windows / "aufruf.txt", 120)) << "the installer did not run under Wine";
  EXPECT_EQ(lesen(windows / "aufruf.txt"), winepath(disk.string()) + "\n");
  EXPECT_EQ(lesen(windows / "aufruf.txt"), "Z:" + rueckwaerts(disk.string()) + "\n");
  EXPECT_EQ(lesen(windows / "system/vbrun300.dll"), "VBRUN300 run time");
  EXPECT_EQ(lesen(windows / "system/setupkit.dll"), "SETUPKIT run time");
}

// The prefix named by WINEPREFIX alone, with no ~/.wine, and a relative
// WINDIR: Wine wants an absolute prefix, and the installer finds the
// run-time files in the prefix it runs in.
TEST_F(MitWine, SetupUsesThePrefixTheUserNames) {
  const fs::path disk = da->wurzel / "Verteilung B";
  fs::create_directories(disk);
  verteilungMitWindowsInstaller(*da, disk);
  if (HasFatalFailure()) return;
  const fs::path windows = prefix / "drive_c/windows";
  std::map<std::string, std::string> umgebung = wineUmgebung(true);
  umgebung["HOME"] = (da->wurzel / "leer").string();  // no ~/.wine there
  fs::remove(windows / "aufruf.txt");
  fs::remove_all(windows / "system");
  ASSERT_EQ(befehlAusfuehren({DUST_SETUP_PROGRAMM}, disk, umgebung), 0);
  ASSERT_TRUE(warteAufDatei(windows / "aufruf.txt", 120)) << "the installer did not run in $WINEPREFIX";
  EXPECT_EQ(lesen(windows / "aufruf.txt"), "Z:" + rueckwaerts(disk.string()) + "\n");
  EXPECT_EQ(lesen(windows / "system/vbrun300.dll"), "VBRUN300 run time");
  EXPECT_FALSE(fs::exists(da->wurzel / "leer"));

  umgebung.erase("WINEPREFIX");
  umgebung["WINDIR"] = fs::relative(windows, disk).string();
  fs::remove(windows / "aufruf.txt");
  ASSERT_EQ(befehlAusfuehren({DUST_SETUP_PROGRAMM}, disk, umgebung), 0);
  ASSERT_TRUE(warteAufDatei(windows / "aufruf.txt", 120)) << "Wine did not run the installer for a relative WINDIR";
  EXPECT_EQ(lesen(windows / "aufruf.txt"), "Z:" + rueckwaerts(disk.string()) + "\n");
}

}  // namespace
}  // namespace dust::test
