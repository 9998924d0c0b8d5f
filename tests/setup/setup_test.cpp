// SPDX-License-Identifier: GPL-3.0-or-later
// The real setup program run from a distribution directory, with Windows and
// system directories of its own and a stand-in installer that records how it
// was started; and the file installation on its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "setup/systemdienste.h"
#include "setuptest.h"

namespace dust::test {
namespace {

// A stand-in installer: writes its argument count and arguments, one per
// line in brackets, to `protokoll` (renamed into place when complete).
std::string standin(const fs::path& protokoll) {
  return "#!/bin/sh\n"
         "{ echo \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '" +
         protokoll.string() + ".tmp' && mv '" + protokoll.string() + ".tmp' '" + protokoll.string() + "'\n";
}

class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    wurzel = tmp.wurzel();
    disk = wurzel / "DISK1";
    windows = wurzel / "windows";
    system = windows / "system";
    for (const fs::path& p : {disk, system}) fs::create_directories(p);
    installer = wurzel / "installer.log";
    schreiben(disk / "vbrun300.dl_", komprimiert(vbrun));
    schreiben(disk / "setupkit.dl_", komprimiert(setupkit));
    schreiben(disk / "Setup1.ex_", komprimiert(standin(installer)));
    schreiben(disk / "setup1.ini", ini);
    umgebung = {{"PATH", "/usr/bin:/bin"}, {"HOME", (wurzel / "home").string()},
                {"WINDIR", windows.string()}, {"SYSTEMDIR", system.string()}};
  }

  int starten() { return ausfuehren(DUST_SETUP_PROGRAMM, disk, umgebung); }

  // What the stand-in installer recorded: count and arguments.
  std::string aufruf() {
    if (!warteAufDatei(installer)) return "(not started)";
    return lesen(installer);
  }

  Baum tmp;
  fs::path wurzel, disk, windows, system, installer;
  std::map<std::string, std::string> umgebung;
  const std::string vbrun = zufallsinhalt("VBRUN300", 40000);
  const std::string setupkit = zufallsinhalt("SETUPKIT", 9000);
  const std::string ini = "[Setup]\r\nTitle=Dustbane\r\n";

  static std::string zufallsinhalt(const std::string& kennung, std::size_t n) {
    std::string s = kennung;
    unsigned x = 12345;
    while (s.size() < n) {
      x = x * 1103515245u + 12345u;
      s += static_cast<char>(x >> 16);
    }
    return s;
  }
};

TEST_F(Setup, PlacesTheFourFilesAndStartsTheInstaller) {
  ASSERT_EQ(starten(), 0);
  EXPECT_TRUE(lesen(system / "vbrun300.dll") == vbrun);
  EXPECT_TRUE(lesen(system / "setupkit.dll") == setupkit);
  EXPECT_EQ(lesen(windows / "Setup1.exe"), standin(installer));
  EXPECT_EQ(lesen(windows / "setup1.ini"), ini);
  EXPECT_EQ(modus(windows / "Setup1.exe"), 0755u);
  EXPECT_EQ(modus(windows / "setup1.ini"), 0644u);
  EXPECT_EQ(modus(system / "vbrun300.dll"), 0644u);
  // No temporary file is left behind.
  EXPECT_EQ(eintraege(windows), (std::vector<std::string>{"Setup1.exe", "setup1.ini", "system"}));
  EXPECT_EQ(eintraege(system), (std::vector<std::string>{"setupkit.dll", "vbrun300.dll"}));
  // The command line names "setup1.exe": found in the Windows directory
  // whatever the case, with the distribution directory as its one argument.
  EXPECT_EQ(aufruf(), "1\n[" + fs::canonical(disk).string() + "]\n");
  // The sources stay as they were.
  EXPECT_EQ(eintraege(disk), (std::vector<std::string>{"Setup1.ex_", "setup1.ini", "setupkit.dl_", "vbrun300.dl_"}));
}

TEST_F(Setup, DistributionDirectoryWithBlanksIsOneArgument) {
  const fs::path andere = wurzel / "Meine Diskette 1";
  fs::rename(disk, andere);
  disk = andere;
  ASSERT_EQ(starten(), 0);
  EXPECT_EQ(aufruf(), "1\n[" + fs::canonical(andere).string() + "]\n");
}

TEST_F(Setup, KeepsRuntimeFilesAndReplacesTheInstallerOnEveryRun) {
  // An existing run-time file of any content and in any case is kept.
  schreiben(system / "vbrun300.dll", "alt");
  schreiben(system / "SETUPKIT.DLL", "");
  schreiben(windows / "Setup1.exe", "alt");
  schreiben(windows / "SETUP1.INI", "alt");
  ASSERT_EQ(starten(), 0);
  EXPECT_EQ(lesen(system / "vbrun300.dll"), "alt");
  EXPECT_EQ(eintraege(system), (std::vector<std::string>{"SETUPKIT.DLL", "vbrun300.dll"}));
  EXPECT_EQ(lesen(windows / "Setup1.exe"), standin(installer));
  // The file of the same name in another case is the one replaced.
  EXPECT_EQ(eintraege(windows), (std::vector<std::string>{"SETUP1.INI", "Setup1.exe", "system"}));
  EXPECT_EQ(lesen(windows / "SETUP1.INI"), ini);
  EXPECT_NE(aufruf(), "(not started)");

  // Again with the installed files changed: replaced again.
  fs::remove(installer);
  schreiben(windows / "Setup1.exe", "geaendert");
  schreiben(windows / "SETUP1.INI", "geaendert");
  ASSERT_EQ(starten(), 0);
  EXPECT_EQ(lesen(windows / "Setup1.exe"), standin(installer));
  EXPECT_EQ(lesen(windows / "SETUP1.INI"), ini);
  EXPECT_EQ(lesen(system / "vbrun300.dll"), "alt");
  EXPECT_NE(aufruf(), "(not started)");
}

TEST_F(Setup, PassesOverFilesThatCannotBeInstalled) {
  fs::remove(disk / "vbrun300.dl_");
  const std::string gepackt = lesen(disk / "setupkit.dl_");
  schreiben(disk / "setupkit.dl_", gepackt.substr(0, gepackt.size() / 2));
  ASSERT_EQ(starten(), 0);
  EXPECT_EQ(eintraege(system), std::vector<std::string>{});
  EXPECT_EQ(lesen(windows / "setup1.ini"), ini);
  EXPECT_EQ(aufruf(), "1\n[" + fs::canonical(disk).string() + "]\n");
}

TEST_F(Setup, FindsSourcesInAnyCase) {
  // A distribution disk copied from DOS has upper-case names.
  for (const char* name : {"vbrun300.dl_", "setupkit.dl_", "Setup1.ex_", "setup1.ini"}) {
    std::string gross = name;
    for (char& c : gross) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    fs::rename(disk / name, disk / gross);
  }
  ASSERT_EQ(starten(), 0);
  EXPECT_EQ(eintraege(system), (std::vector<std::string>{"setupkit.dll", "vbrun300.dll"}));
  EXPECT_EQ(eintraege(windows), (std::vector<std::string>{"Setup1.exe", "setup1.ini", "system"}));
  EXPECT_NE(aufruf(), "(not started)");
}

TEST_F(Setup, MissingSystemDirectoryIsMadeOneLevelDeep) {
  // A fresh Wine prefix has system32 but no "system".
  fs::remove_all(system);
  ASSERT_EQ(starten(), 0);
  EXPECT_EQ(modus(system), 0755u);
  EXPECT_TRUE(lesen(system / "vbrun300.dll") == vbrun);
  EXPECT_TRUE(lesen(system / "setupkit.dll") == setupkit);
  EXPECT_NE(aufruf(), "(not started)");

  // A system directory whose parent is missing as well is not made.
  fs::remove(installer);
  umgebung["SYSTEMDIR"] = (wurzel / "fehlt/system").string();
  ASSERT_EQ(starten(), 0);
  EXPECT_FALSE(fs::exists(wurzel / "fehlt"));
  EXPECT_EQ(lesen(windows / "setup1.ini"), ini);
  EXPECT_NE(aufruf(), "(not started)");
}

TEST_F(Setup, OnlyARegularFileCountsAsAlreadyThere) {
  // A dangling link is no run-time file: the real one takes its place.
  fs::create_symlink(wurzel / "weg.dll", system / "vbrun300.dll");
  // A link to a regular file is one, and is kept.
  schreiben(wurzel / "echt.dll", "echt");
  fs::create_symlink(wurzel / "echt.dll", system / "SETUPKIT.DLL");
  ASSERT_EQ(starten(), 0);
  EXPECT_FALSE(fs::is_symlink(system / "vbrun300.dll"));
  EXPECT_TRUE(lesen(system / "vbrun300.dll") == vbrun);
  EXPECT_TRUE(fs::is_symlink(system / "SETUPKIT.DLL"));
  EXPECT_EQ(lesen(wurzel / "echt.dll"), "echt");

  // A directory of that name cannot be replaced: it is passed over, and the
  // rest is done all the same.
  fs::remove(installer);
  for (const fs::path& p : fs::directory_iterator(system)) fs::remove(p);
  fs::create_directories(system / "setupkit.dll/inhalt");
  ASSERT_EQ(starten(), 0);
  EXPECT_TRUE(fs::exists(system / "setupkit.dll/inhalt"));
  EXPECT_EQ(eintraege(system), (std::vector<std::string>{"setupkit.dll", "vbrun300.dll"}));
  EXPECT_EQ(eintraege(system / "setupkit.dll"), std::vector<std::string>{"inhalt"});
  EXPECT_NE(aufruf(), "(not started)");
}

TEST_F(Setup, InstallerFromThePathWhenTheWindowsDirectoryHasNone) {
  fs::remove(disk / "Setup1.ex_");
  const fs::path bin = wurzel / "bin";
  fs::create_directories(bin);
  const fs::path ausPfad = wurzel / "path.log";
  schreiben(bin / "setup1.exe", standin(ausPfad));
  fs::permissions(bin / "setup1.exe", fs::perms(0755));
  umgebung["PATH"] = bin.string() + ":/usr/bin:/bin";
  ASSERT_EQ(starten(), 0);
  ASSERT_TRUE(warteAufDatei(ausPfad));
  EXPECT_EQ(lesen(ausPfad), "1\n[" + fs::canonical(disk).string() + "]\n");

  // With one in the Windows directory as well, that one is started.
  fs::remove(ausPfad);
  schreiben(disk / "Setup1.ex_", komprimiert(standin(installer)));
  ASSERT_EQ(starten(), 0);
  EXPECT_NE(aufruf(), "(not started)");
  EXPECT_FALSE(fs::exists(ausPfad));
}

TEST_F(Setup, NoInstallerAnywhereStillEndsWithZero) {
  fs::remove(disk / "Setup1.ex_");
  EXPECT_EQ(starten(), 0);
  EXPECT_EQ(eintraege(windows), (std::vector<std::string>{"setup1.ini", "system"}));
  // An empty distribution directory: nothing to do, nothing to start.
  for (const fs::path& p : fs::directory_iterator(disk)) fs::remove(p);
  for (const fs::path& p : fs::directory_iterator(system)) fs::remove(p);
  EXPECT_EQ(starten(), 0);
  EXPECT_EQ(eintraege(system), std::vector<std::string>{});
}

TEST_F(Setup, DefaultDirectoriesAreThoseOfTheWinePrefix) {
  const fs::path wine = wurzel / "home/.wine/drive_c/windows";
  fs::create_directories(wine / "system");
  umgebung.erase("WINDIR");
  umgebung.erase("SYSTEMDIR");
  ASSERT_EQ(starten(), 0);
  EXPECT_EQ(eintraege(wine), (std::vector<std::string>{"Setup1.exe", "setup1.ini", "system"}));
  EXPECT_EQ(eintraege(wine / "system"), (std::vector<std::string>{"setupkit.dll", "vbrun300.dll"}));
  EXPECT_NE(aufruf(), "(not started)");
}

TEST_F(Setup, DirectoriesGivenWithATrailingSlash) {
  umgebung["WINDIR"] = windows.string() + "/";
  umgebung.erase("SYSTEMDIR");  // the subdirectory "system" of the Windows directory
  ASSERT_EQ(starten(), 0);
  EXPECT_EQ(eintraege(system), (std::vector<std::string>{"setupkit.dll", "vbrun300.dll"}));
  EXPECT_NE(aufruf(), "(not started)");
}

TEST_F(Setup, ReplacesALinkNotItsTarget) {
  const fs::path fremd = wurzel / "fremd.ini";
  schreiben(fremd, "fremd");
  fs::create_symlink(fremd, windows / "setup1.ini");
  ASSERT_EQ(starten(), 0);
  EXPECT_FALSE(fs::is_symlink(windows / "setup1.ini"));
  EXPECT_EQ(lesen(windows / "setup1.ini"), ini);
  EXPECT_EQ(lesen(fremd), "fremd");
}

// A stand-in for Wine: records its arguments and WINEPREFIX like the
// stand-in installer.
std::string standinWine(const fs::path& protokoll) {
  return "#!/bin/sh\n"
         "{ echo \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; echo \"WINEPREFIX=$WINEPREFIX\"; } > '" +
         protokoll.string() + ".tmp' && mv '" + protokoll.string() + ".tmp' '" + protokoll.string() + "'\n";
}

std::string alsWindowsPfad(char laufwerk, const fs::path& unterhalb, const fs::path& pfad) {
  std::string rest = fs::relative(pfad, unterhalb).string();
  if (rest == ".") rest.clear();
  for (char& c : rest)
    if (c == '/') c = '\\';
  return std::string{laufwerk, ':', '\\'} + rest;
}

// The Windows and system directories of a Wine prefix, with Wine's default
// drives, and a stand-in wine on the path.
class SetupMitWine : public Setup {
 protected:
  void SetUp() override {
    Setup::SetUp();
    praefix = wurzel / "prefix";
    windows = praefix / "drive_c/windows";
    system = windows / "system";
    fs::create_directories(system);
    fs::create_directories(praefix / "dosdevices");
    fs::create_symlink("../drive_c", praefix / "dosdevices/c:");
    fs::create_symlink("/", praefix / "dosdevices/z:");
    // A Windows program: it starts with "MZ".
    schreiben(disk / "Setup1.ex_", komprimiert("MZ\x90\0\3\0\0\0 Windows-Programm"));
    bin = wurzel / "bin";
    fs::create_directories(bin);
    wineprotokoll = wurzel / "wine.log";
    schreiben(bin / "wine", standinWine(wineprotokoll));
    fs::permissions(bin / "wine", fs::perms(0755));
    umgebung["PATH"] = bin.string() + ":/usr/bin:/bin";
    umgebung["WINDIR"] = windows.string();
    umgebung.erase("SYSTEMDIR");
  }

  std::string wineAufruf() {
    if (!warteAufDatei(wineprotokoll)) return "(wine not started)";
    return lesen(wineprotokoll);
  }

  fs::path praefix, bin, wineprotokoll;
};

TEST_F(SetupMitWine, WindowsInstallerIsStartedThroughWineInThePrefixOfTheWindowsDirectory) {
  ASSERT_EQ(starten(), 0);
  const fs::path echt = fs::canonical(disk);
  EXPECT_EQ(wineAufruf(), "2\n[" + (windows / "Setup1.exe").string() + "]\n[" + alsWindowsPfad('Z', "/", echt) +
                              "]\nWINEPREFIX=" + praefix.string() + "\n");
  EXPECT_EQ(eintraege(system), (std::vector<std::string>{"setupkit.dll", "vbrun300.dll"}));

  // A prefix of the user's that does not hold the Windows directory gives
  // way to the one that does: the run-time files are there.
  fs::remove(wineprotokoll);
  const fs::path eigenes = wurzel / "eigenes";
  fs::create_directories(eigenes / "dosdevices");
  fs::create_symlink(echt, eigenes / "dosdevices/d:");
  fs::create_symlink("/", eigenes / "dosdevices/z:");
  umgebung["WINEPREFIX"] = eigenes.string();
  ASSERT_EQ(starten(), 0);
  EXPECT_EQ(wineAufruf(), "2\n[" + (windows / "Setup1.exe").string() + "]\n[" + alsWindowsPfad('Z', "/", echt) +
                              "]\nWINEPREFIX=" + praefix.string() + "\n");
  // A Windows directory in no prefix runs in the user's, whose drives name
  // the directory.
  fs::remove(wineprotokoll);
  const fs::path ohnePraefix = wurzel / "ohne-praefix";
  fs::create_directories(ohnePraefix);
  umgebung["WINDIR"] = ohnePraefix.string();
  ASSERT_EQ(starten(), 0);
  EXPECT_EQ(wineAufruf(), "2\n[" + (ohnePraefix / "Setup1.exe").string() + "]\n[D:\\]\nWINEPREFIX=" + eigenes.string() + "\n");
  umgebung["WINDIR"] = windows.string();

  // $WINE names the Wine to use.
  umgebung.erase("WINEPREFIX");
  const fs::path anderesProtokoll = wurzel / "anderer-wine.log";
  schreiben(wurzel / "anderer-wine", standinWine(anderesProtokoll));
  fs::permissions(wurzel / "anderer-wine", fs::perms(0755));
  umgebung["WINE"] = (wurzel / "anderer-wine").string();
  fs::remove(wineprotokoll);
  ASSERT_EQ(starten(), 0);
  ASSERT_TRUE(warteAufDatei(anderesProtokoll));
  EXPECT_EQ(lesen(anderesProtokoll), "2\n[" + (windows / "Setup1.exe").string() + "]\n[" +
                                         alsWindowsPfad('Z', "/", echt) + "]\nWINEPREFIX=" + praefix.string() + "\n");
  EXPECT_FALSE(fs::exists(wineprotokoll));
}

TEST_F(SetupMitWine, WhatTheKernelCannotRunGoesToWineAndANativeProgramDoesNot) {
  // No "MZ", no "#!": the kernel refuses it with ENOEXEC.
  schreiben(disk / "Setup1.ex_", komprimiert("kein Programm, das Linux kennt\r\n"));
  ASSERT_EQ(starten(), 0);
  EXPECT_EQ(wineAufruf(), "2\n[" + (windows / "Setup1.exe").string() + "]\n[" +
                              alsWindowsPfad('Z', "/", fs::canonical(disk)) + "]\nWINEPREFIX=" + praefix.string() +
                              "\n");

  // A native installer is started directly, with the Unix path.
  fs::remove(wineprotokoll);
  schreiben(disk / "Setup1.ex_", komprimiert(standin(installer)));
  ASSERT_EQ(starten(), 0);
  EXPECT_EQ(aufruf(), "1\n[" + fs::canonical(disk).string() + "]\n");
  EXPECT_FALSE(fs::exists(wineprotokoll));
}

TEST_F(SetupMitWine, WithoutWineOneGermanLineSaysSo) {
  fs::remove(bin / "wine");
  umgebung["PATH"] = bin.string();  // no Wine anywhere on it
  const fs::path fehler = wurzel / "stderr.txt";
  ASSERT_EQ(befehlAusfuehren({DUST_SETUP_PROGRAMM}, disk, umgebung, fehler), 0);
  const std::string text = lesen(fehler);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("Windows-Programm"), std::string::npos) << text;
  EXPECT_NE(text.find("Wine"), std::string::npos) << text;
  // The files are placed all the same.
  EXPECT_EQ(eintraege(system), (std::vector<std::string>{"setupkit.dll", "vbrun300.dll"}));
  EXPECT_TRUE(fs::exists(windows / "Setup1.exe"));

  // A native installer needs no Wine, and nothing is said.
  fs::create_symlink("/bin/mv", bin / "mv");  // the stand-in installer's one tool
  schreiben(disk / "Setup1.ex_", komprimiert(standin(installer)));
  ASSERT_EQ(befehlAusfuehren({DUST_SETUP_PROGRAMM}, disk, umgebung, fehler), 0);
  EXPECT_NE(aufruf(), "(not started)");
  EXPECT_EQ(lesen(fehler), "");
}

// The prefix the installer runs in is the one the files were put in, however
// the user names it: through WINEPREFIX alone, a link, a relative path.
TEST_F(SetupMitWine, TheInstallerRunsInThePrefixThatHoldsTheFiles) {
  fs::create_symlink(praefix, wurzel / "zum-praefix");
  fs::create_symlink(windows, wurzel / "zu-windows");
  struct Fall {
    const char* was;
    std::map<std::string, std::string> setzen;
  };
  const std::vector<Fall> faelle = {
      {"WINEPREFIX alone", {{"WINEPREFIX", praefix.string()}}},
      {"WINEPREFIX with a trailing slash", {{"WINEPREFIX", praefix.string() + "/"}}},
      {"a relative WINEPREFIX", {{"WINEPREFIX", "../prefix"}}},
      {"WINEPREFIX through a link", {{"WINEPREFIX", (wurzel / "zum-praefix").string()}}},
      {"WINDIR through a link to the prefix", {{"WINDIR", (wurzel / "zum-praefix/drive_c/windows").string()}}},
      {"WINDIR a link to the Windows directory", {{"WINDIR", (wurzel / "zu-windows").string()}}},
      {"a relative WINDIR", {{"WINDIR", "../prefix/drive_c/windows"}}},
      {"relative WINDIR and SYSTEMDIR", {{"WINDIR", "../zu-windows/"}, {"SYSTEMDIR", "../prefix/drive_c/windows/system"}}},
  };
  // A default prefix of its own in HOME, which must stay untouched.
  const fs::path standard = wurzel / "home/.wine/drive_c/windows";
  fs::create_directories(standard / "system");
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    for (const fs::path& d : {windows, system})
      for (const fs::path& e : fs::directory_iterator(d))
        if (e.filename() != "system") fs::remove(e);
    fs::remove(wineprotokoll);
    umgebung.erase("WINDIR");
    umgebung.erase("SYSTEMDIR");
    umgebung.erase("WINEPREFIX");
    for (const auto& [name, wert] : f.setzen) umgebung[name] = wert;
    ASSERT_EQ(starten(), 0);
    EXPECT_EQ(wineAufruf(), "2\n[" + (windows / "Setup1.exe").string() + "]\n[" +
                                alsWindowsPfad('Z', "/", fs::canonical(disk)) + "]\nWINEPREFIX=" + praefix.string() +
                                "\n");
    EXPECT_EQ(eintraege(windows), (std::vector<std::string>{"Setup1.exe", "setup1.ini", "system"}));
    EXPECT_EQ(eintraege(system), (std::vector<std::string>{"setupkit.dll", "vbrun300.dll"}));
    EXPECT_EQ(eintraege(standard), std::vector<std::string>{"system"});
  }
}

// Without a Windows directory nothing can be done, and the user is told.
TEST_F(SetupMitWine, NoWindowsDirectoryOneGermanLineAndNothingDone) {
  struct Fall {
    const char* was;
    std::map<std::string, std::string> setzen;
    std::string genannt;
  };
  const std::vector<Fall> faelle = {
      {"no ~/.wine", {}, (wurzel / "home/.wine/drive_c/windows").string()},
      {"a WINEPREFIX that does not exist", {{"WINEPREFIX", (wurzel / "weg").string()}},
       (wurzel / "weg/drive_c/windows").string()},
      {"a WINEPREFIX without drive_c", {{"WINEPREFIX", (wurzel / "bin").string()}},
       (wurzel / "bin/drive_c/windows").string()},
      {"a WINDIR that does not exist", {{"WINDIR", (wurzel / "weg/windows").string()}},
       (wurzel / "weg/windows").string()},
      {"a relative WINDIR that does not exist", {{"WINDIR", "weg"}}, (disk / "weg").string()},
      {"a WINDIR that is a file", {{"WINDIR", (bin / "wine").string()}}, (bin / "wine").string()},
  };
  const fs::path fehler = wurzel / "stderr.txt";
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    umgebung.erase("WINDIR");
    umgebung.erase("WINEPREFIX");
    for (const auto& [name, wert] : f.setzen) umgebung[name] = wert;
    EXPECT_EQ(befehlAusfuehren({DUST_SETUP_PROGRAMM}, disk, umgebung, fehler), 1);
    const std::string text = lesen(fehler);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(text.rfind("setup: ", 0), 0u) << text;
    EXPECT_NE(text.find("\u201E" + f.genannt + "\u201C"), std::string::npos) << text;
    EXPECT_NE(text.find("Windows-Verzeichnis"), std::string::npos) << text;
  }
  // Nothing was made anywhere and nothing started.
  EXPECT_FALSE(fs::exists(wurzel / "home"));
  EXPECT_FALSE(fs::exists(wurzel / "weg"));
  EXPECT_FALSE(fs::exists(disk / "weg"));
  EXPECT_FALSE(fs::exists(wineprotokoll));
  EXPECT_EQ(eintraege(bin), std::vector<std::string>{"wine"});
}

TEST_F(SetupMitWine, AWineThatIsNoProgramIsNamed) {
  const fs::path nichtAusfuehrbar = wurzel / "wine-ohne-x";
  schreiben(nichtAusfuehrbar, standinWine(wineprotokoll));
  fs::permissions(nichtAusfuehrbar, fs::perms(0644));
  const std::vector<std::string> werte = {nichtAusfuehrbar.string(), (wurzel / "weg/wine").string(),
                                          wurzel.string(), "wine-gibt-es-nicht"};
  const fs::path fehler = wurzel / "stderr.txt";
  for (const std::string& wert : werte) {
    SCOPED_TRACE(wert);
    for (const fs::path& e : fs::directory_iterator(system)) fs::remove(e);
    umgebung["WINE"] = wert;
    EXPECT_EQ(befehlAusfuehren({DUST_SETUP_PROGRAMM}, disk, umgebung, fehler), 0);
    const std::string text = lesen(fehler);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("WINE nennt \u201E" + wert + "\u201C"), std::string::npos) << text;
    // The files are placed all the same.
    EXPECT_EQ(eintraege(system), (std::vector<std::string>{"setupkit.dll", "vbrun300.dll"}));
  }
  EXPECT_FALSE(fs::exists(wineprotokoll));
}

// The lines name the command the user typed: installed, a link named
// dustbane-setup.
TEST_F(SetupMitWine, MessagesNameTheCommandAsTyped) {
  fs::remove(bin / "wine");
  umgebung["PATH"] = bin.string();
  fs::create_symlink(DUST_SETUP_PROGRAMM, bin / "dustbane-setup");
  const fs::path fehler = wurzel / "stderr.txt";
  ASSERT_EQ(befehlAusfuehren({"/bin/sh", "-c", "dustbane-setup"}, disk, umgebung, fehler), 0);
  EXPECT_EQ(lesen(fehler).rfind("dustbane-setup: ", 0), 0u) << lesen(fehler);
  ASSERT_EQ(befehlAusfuehren({(bin / "dustbane-setup").string()}, disk, umgebung, fehler), 0);
  EXPECT_EQ(lesen(fehler).rfind("dustbane-setup: ", 0), 0u) << lesen(fehler);
}

// --help and --version answer and do nothing else (an installer left from an
// earlier run is not started); any other argument is refused with the usage.
TEST_F(Setup, HelpVersionAndOtherArgumentsDoNoWork) {
  schreiben(windows / "Setup1.exe", standin(installer));
  fs::permissions(windows / "Setup1.exe", fs::perms(0755));
  const fs::path aus = wurzel / "stdout.txt";
  const fs::path fehler = wurzel / "stderr.txt";
  struct Fall {
    std::vector<std::string> argumente;
    int rc;
    std::string ausgabeBeginnt, fehlerBeginnt;
  };
  const std::vector<Fall> faelle = {
      {{"--help"}, 0, "Aufruf: setup [--help | --version]\n", ""},
      {{"--version"}, 0, "setup (Dustbane) " DUST_VERSION "\n", ""},
      {{"-x"}, 2, "", "Aufruf: setup [--help | --version]"},
      {{"A:\\"}, 2, "", "Aufruf: setup"},
      {{"--help", "--version"}, 2, "", "Aufruf: setup"},
      {{""}, 2, "", "Aufruf: setup"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.argumente.front());
    std::vector<std::string> argv{DUST_SETUP_PROGRAMM};
    argv.insert(argv.end(), f.argumente.begin(), f.argumente.end());
    EXPECT_EQ(befehlAusfuehren(argv, disk, umgebung, fehler, aus), f.rc);
    const std::string ausgabe = lesen(aus), fehlertext = lesen(fehler);
    EXPECT_EQ(ausgabe.rfind(f.ausgabeBeginnt, 0), 0u) << ausgabe;
    EXPECT_EQ(fehlertext.rfind(f.fehlerBeginnt, 0), 0u) << fehlertext;
    EXPECT_EQ(ausgabe.empty(), f.ausgabeBeginnt.empty()) << ausgabe;
    if (f.rc == 2) EXPECT_EQ(std::count(fehlertext.begin(), fehlertext.end(), '\n'), 1) << fehlertext;
    else EXPECT_EQ(fehlertext, "");
    // Nothing placed.
    EXPECT_EQ(eintraege(windows), (std::vector<std::string>{"Setup1.exe", "system"}));
    EXPECT_EQ(eintraege(system), std::vector<std::string>{});
  }
  // The help names the environment and the locale.
  befehlAusfuehren({DUST_SETUP_PROGRAMM, "--help"}, disk, umgebung, fehler, aus);
  for (const char* wort : {"WINDIR", "SYSTEMDIR", "WINEPREFIX", "WINE ", "UTF-8"})
    EXPECT_NE(lesen(aus).find(wort), std::string::npos) << wort;
  // The installer left in the Windows directory was never started.
  EXPECT_FALSE(warteAufDatei(installer, 1));
}

// The installation on its own: what each failure leaves in the destination.
TEST(VerInstallFile, FailuresLeaveTheDestinationAsItWas) {
  const Baum tmp;
  const fs::path quelle = fs::path(tmp.wurzel()) / "quelle";
  const fs::path ziel = fs::path(tmp.wurzel()) / "ziel";
  fs::create_directories(quelle);
  fs::create_directories(ziel);
  const std::string text = "Inhalt der Datei\n";
  const std::string gepackt = komprimiert(text);
  schreiben(quelle / "kaputt.tx_", gepackt.substr(0, gepackt.size() - 1));
  schreiben(quelle / "keinszdd.tx_", text);
  ASSERT_EQ(mkfifo((quelle / "fifo.txt").c_str(), 0600), 0);
  fs::create_directories(quelle / "ordner.txt");
  schreiben(quelle / "gut.tx_", gepackt);
  fs::create_directories(ziel / "ordner");

  struct Fall {
    const char* quelle;
    const char* ziel;
    std::string zielverzeichnis;
    Installergebnis erwartet;
  };
  const std::vector<Fall> faelle = {
      {"fehlt.txt", "a.txt", ziel.string(), Installergebnis::QuelleFehlt},
      {"fifo.txt", "a.txt", ziel.string(), Installergebnis::QuelleFehlt},
      {"ordner.txt", "a.txt", ziel.string(), Installergebnis::QuelleFehlt},
      {"kaputt.tx_", "a.txt", ziel.string(), Installergebnis::QuelleBeschaedigt},
      {"keinszdd.tx_", "a.txt", ziel.string(), Installergebnis::QuelleBeschaedigt},
      {"gut.tx_", "a.txt", (ziel / "fehlt").string(), Installergebnis::ZielNichtAnlegbar},
      {"gut.tx_", "ordner", ziel.string(), Installergebnis::ZielBelegt},
  };
  schreiben(ziel / "a.txt", "vorher");
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.quelle);
    EXPECT_EQ(VerInstallFile(f.quelle, f.ziel, quelle.string(), f.zielverzeichnis), f.erwartet);
    EXPECT_EQ(lesen(ziel / "a.txt"), "vorher");
    EXPECT_EQ(eintraege(ziel), (std::vector<std::string>{"a.txt", "ordner"}));
  }
  EXPECT_EQ(VerInstallFile("gut.tx_", "a.txt", quelle.string(), ziel.string()), Installergebnis::Installiert);
  EXPECT_EQ(lesen(ziel / "a.txt"), text);
  EXPECT_EQ(eintraege(ziel), (std::vector<std::string>{"a.txt", "ordner"}));
}

}  // namespace
}  // namespace dust::test
