// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dustlib.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace dust {
namespace {

// Tests how the program finds its own directory, derives the places of its libraries and data
// files from it, and binds the two collector libraries at run time. The path derivation is checked
// on fixed strings, while the layout and error tests build files in a temporary directory that
// lives as long as its object. The loading tests need the real libdustfile.so beside the test
// program. Failures are judged by fragments of the error text that the loader leaves in the
// caller's string.
struct TempVerzeichnis {
  std::string pfad;
  TempVerzeichnis() {
    // mkdtemp fills in the X characters in place, so the template has to be a writable array, not
    // a pointer to a literal.
    char vorlage[] = "/tmp/dustlib-XXXXXX";
    pfad = mkdtemp(vorlage);
  }
  ~TempVerzeichnis() {
    for (const char* name : {"libdustfile.so"}) unlink((pfad + "/" + name).c_str());
    // rmdir removes only an empty directory, so a test must delete whatever else it created in
    // here before the scope ends.
    rmdir(pfad.c_str());
  }
};

TEST(Dustlib, Programmverzeichnis) {
  const std::string dir = programmverzeichnis();
  // front() and back() are undefined on an empty string, so an empty result must end the test
  // here.
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(access((dir + "test_platform").c_str(), X_OK), 0) << dir;
}

TEST(Dustlib, OrteDerProgrammdateien) {
  const struct {
    const char* verzeichnis;
    std::vector<std::string> orte;
  } faelle[] = {
      {"/usr/bin/", {"/usr/bin/", "/usr/lib/dustbane/"}},
      {"/home/anna/.local/bin/", {"/home/anna/.local/bin/", "/home/anna/.local/lib/dustbane/"}},
      {"/bin/", {"/bin/", "/lib/dustbane/"}},
      {"/", {"/"}},
  };
  // "/usr/bin/" stays first and its parent "/usr/" gives "/usr/lib/dustbane/"; "/" has no parent
  // and yields itself alone.
  for (const auto& f : faelle) EXPECT_EQ(programmdateiOrte(f.verzeichnis), f.orte) << f.verzeichnis;
  // The help file's places: the data directory beside bin/, not lib/.
  EXPECT_EQ(datendateiOrte("/usr/bin/"), (std::vector<std::string>{"/usr/bin/", "/usr/share/dustbane/"}));
  // The doubled slash is kept in the first place but ignored when the parent is derived.
  EXPECT_EQ(datendateiOrte("/opt/dust/bin//"), (std::vector<std::string>{"/opt/dust/bin//", "/opt/dust/share/dustbane/"}));
  EXPECT_EQ(datendateiOrte("/"), std::vector<std::string>{"/"});

  // Beside the program first; a file found nowhere is named beside it.
  EXPECT_EQ(programmdatei("libdustfile.so"), programmverzeichnis() + "libdustfile.so");
  EXPECT_EQ(programmdatei("gibt-es-nicht.so"), programmverzeichnis() + "gibt-es-nicht.so");
}

TEST(Dustlib, InstallierteAnordnung) {
  TempVerzeichnis tmp;
  const std::string bin = tmp.pfad + "/bin/";
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  EXPECT_FALSE(installierteAnordnung(bin)) << "a build tree has no lib/dustbane/";
  ASSERT_EQ(mkdir((tmp.pfad + "/lib").c_str(), 0755), 0);
  { std::ofstream(tmp.pfad + "/lib/dustbane") << "keine Anordnung\n"; }
  EXPECT_FALSE(installierteAnordnung(bin)) << "a file of that name is no directory";
  // The plain file has to go first, because mkdir fails on a name already taken.
  unlink((tmp.pfad + "/lib/dustbane").c_str());
  ASSERT_EQ(mkdir((tmp.pfad + "/lib/dustbane").c_str(), 0755), 0);
  EXPECT_TRUE(installierteAnordnung(bin));
  EXPECT_TRUE(installierteAnordnung(tmp.pfad + "/bin"));
  EXPECT_FALSE(installierteAnordnung(programmverzeichnis()));
  // Children come before parents, since rmdir refuses a directory that still has entries.
  for (const char* d : {"/lib/dustbane", "/lib", "/bin"}) rmdir((tmp.pfad + d).c_str());
}

TEST(Dustlib, LaedtDieBibliothekBeimProgramm) {
  std::string fehler;
  const DustfileFunktionen* f = dustfileLaden(fehler);
  ASSERT_NE(f, nullptr) << fehler;
  EXPECT_NE(f->GetFiles, nullptr);
  EXPECT_NE(f->CancelGetFiles, nullptr);
  EXPECT_EQ(dustfileLaden(fehler), f);  // bound once
}

TEST(Dustlib, LaedtDenVerzeichnissammler) {
  std::string fehler;
  const DustdirFunktionen* f = dustdirLaden(fehler);
  ASSERT_NE(f, nullptr) << fehler;
  EXPECT_NE(f->GetDirs, nullptr);
  EXPECT_NE(f->CancelGetDirs, nullptr);
  EXPECT_EQ(dustdirLaden(fehler), f);
  // The file collector is no directory-size collector.
  EXPECT_FALSE(dustdirLadenAus(programmverzeichnis() + "libdustfile.so", fehler).has_value());
  EXPECT_NE(fehler.find("Die Funktion 'GETDIRS' fehlt in der Bibliothek 'libdustfile.so'"), std::string::npos)
      << fehler;
}

TEST(Dustlib, FehlerNennenDieBibliothek) {
  TempVerzeichnis tmp;
  const std::string bibliothek = tmp.pfad + "/libdustfile.so";
  std::string fehler;

  // Missing file.
  EXPECT_FALSE(dustfileLadenAus(bibliothek, fehler).has_value());
  EXPECT_NE(fehler.find("Die Bibliothek 'libdustfile.so' konnte nicht geladen werden"), std::string::npos) << fehler;
  EXPECT_NE(fehler.find(bibliothek), std::string::npos);

  // Not a library at all.
  { std::ofstream(bibliothek) << "kein ELF\n"; }
  // The previous failure also named the library, so old text left here could satisfy the next
  // search.
  fehler.clear();
  EXPECT_FALSE(dustfileLadenAus(bibliothek, fehler).has_value());
  EXPECT_NE(fehler.find("'libdustfile.so'"), std::string::npos) << fehler;
  unlink(bibliothek.c_str());

  // A real library without the functions: the C library, already loaded, under our name.
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&getpid), &info), 0);
  // The loader gets past opening the file this time and fails at the symbol lookup, yet the
  // message must name the link, not its target.
  ASSERT_EQ(symlink(info.dli_fname, bibliothek.c_str()), 0);
  fehler.clear();
  EXPECT_FALSE(dustfileLadenAus(bibliothek, fehler).has_value());
  EXPECT_NE(fehler.find("Die Funktion 'GETFILES' fehlt in der Bibliothek 'libdustfile.so'"), std::string::npos)
      << fehler;
}

}  // namespace
}  // namespace dust
