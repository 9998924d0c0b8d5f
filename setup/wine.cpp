// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/wine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "setup/systemdienste.h"

namespace dust {

namespace {

// Tells whether a file is a Windows program, which Wine prefix belongs to a Windows directory, and
// how a Unix path reads inside a prefix. To translate a path, it splits it into components, reads
// the prefix's drives as a letter plus the identity of the root directory, and climbs from the
// full path towards "/" until a directory is one of those roots. Identity means device and inode,
// not text, so a root reached through a link still matches. Nothing is kept between calls.
struct Laufwerk {
  char buchstabe;  // upper case
  dev_t geraet;
  ino_t inode;
};

// stat follows links, so "dosdevices/c:" yields the identity of the directory it points to; a
// dangling link gives nothing.
std::optional<struct stat> status(const std::string& pfad) {
  struct stat st{};
  if (stat(pfad.c_str(), &st) != 0) return std::nullopt;
  return st;
}

// A root that is missing or no directory is left out without an error, so a stale drive link never
// matches a path.
void laufwerkEintragen(std::vector<Laufwerk>& laufwerke, char buchstabe, const std::string& wurzel) {
  if (const std::optional<struct stat> st = status(wurzel); st && S_ISDIR(st->st_mode))
    laufwerke.push_back({buchstabe, st->st_dev, st->st_ino});
}

// The drives of a prefix in the order of their letters, so that of two
// letters for one directory the first wins, as in Wine.
std::vector<Laufwerk> laufwerkeLesen(const std::string& praefix) {
  std::vector<Laufwerk> laufwerke;
  const std::string dosdevices = pfadVerbinden(praefix, "dosdevices");
  struct Schliessen {
    void operator()(DIR* d) const { closedir(d); }
  };
  std::unique_ptr<DIR, Schliessen> dir(opendir(dosdevices.c_str()));
  if (!dir) {
    // Not made yet: Wine makes it with these two when it first starts.
    laufwerkEintragen(laufwerke, 'C', pfadVerbinden(praefix, "drive_c"));
    laufwerkEintragen(laufwerke, 'Z', "/");
    return laufwerke;
  }
  // readdir promises no order, so the letters are only ticked here and entered in a second pass
  // from A to Z.
  std::array<bool, 26> vorhanden{};
  while (const dirent* e = readdir(dir.get())) {
    const char* n = e->d_name;
    // "c:" is a drive; "c::" its raw device, "com1" a port.
    if (n[0] == 0 || n[1] != ':' || n[2] != 0) continue;
    // Setting bit 0x20 turns 'C' (0x43) into 'c' (0x63); the range check then drops whatever is
    // not a letter.
    const char k = static_cast<char>(n[0] | 0x20);
    if (k >= 'a' && k <= 'z') vorhanden[static_cast<std::size_t>(k - 'a')] = true;
  }
  for (std::size_t i = 0; i < vorhanden.size(); ++i) {
    if (!vorhanden[i]) continue;
    const char klein = static_cast<char>('a' + i);
    laufwerkEintragen(laufwerke, static_cast<char>('A' + i), pfadVerbinden(dosdevices, std::string{klein, ':'}));
  }
  return laufwerke;
}

// Empty components vanish: "/a//b/" gives "a" and "b", "/" gives none, so callers must handle a
// leading or trailing "/" themselves.
std::vector<std::string> bestandteile(const std::string& pfad) {
  std::vector<std::string> teile;
  std::size_t anfang = 0;
  while (anfang <= pfad.size()) {
    std::size_t ende = pfad.find('/', anfang);
    if (ende == std::string::npos) ende = pfad.size();
    if (ende > anfang) teile.push_back(pfad.substr(anfang, ende - anfang));
    anfang = ende + 1;
  }
  return teile;
}

std::string verbinden(const std::vector<std::string>& teile, std::size_t von, std::size_t bis, char trenner) {
  std::string s;
  for (std::size_t i = von; i < bis; ++i) {
    if (i > von) s += trenner;
    s += teile[i];
  }
  return s;
}

}  // namespace

bool istWindowsProgramm(const std::string& pfad) {
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the S_ISREG test below
  // rejects it before any read.
  const int fd = open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  char kopf[2] = {};
  struct stat st{};
  const bool ja = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read(fd, kopf, 2) == 2 && kopf[0] == 'M' &&
                  kopf[1] == 'Z';
  close(fd);
  return ja;
}

std::string winePraefixVon(const std::string& windowsVerzeichnis) {
  const std::vector<std::string> teile = bestandteile(windowsVerzeichnis);
  for (std::size_t i = teile.size(); i-- > 0;)
    if (teile[i] == "drive_c") {
      const std::string oben = verbinden(teile, 0, i, '/');
      // "/drive_c/windows" gives "/", the relative "drive_c/windows" gives ".", so an empty result
      // is left to mean "no drive_c".
      return windowsVerzeichnis.front() == '/' ? "/" + oben : (oben.empty() ? "." : oben);
    }
  return {};
}

std::string winePraefix(const std::string& windowsVerzeichnis) {
  if (std::string p = winePraefixVon(windowsVerzeichnis); !p.empty()) return p;
  if (const char* gesetzt = std::getenv("WINEPREFIX"); gesetzt && *gesetzt) return echterPfad(gesetzt);
  const char* heim = std::getenv("HOME");
  return pfadVerbinden(heim && *heim ? heim : "/", ".wine");
}

std::string windowsPfad(const std::string& unixPfad, const std::string& praefix) {
  const std::vector<std::string> teile = bestandteile(unixPfad);
  const bool schraegstrichAmEnde = !teile.empty() && unixPfad.back() == '/';
  const std::vector<Laufwerk> laufwerke = laufwerkeLesen(praefix);
  // From the path itself up to "/": the deepest drive root wins.
  for (std::size_t tiefe = teile.size() + 1; tiefe-- > 0;) {
    const std::optional<struct stat> st = status("/" + verbinden(teile, 0, tiefe, '/'));
    // The end of the path need not exist: its parents are still tried.
    if (!st) continue;
    for (const Laufwerk& l : laufwerke) {
      if (l.geraet != st->st_dev || l.inode != st->st_ino) continue;
      std::string rest = verbinden(teile, tiefe, teile.size(), '\\');
      // With an empty rest the drive root already ends in "\", so none is added.
      if (!rest.empty() && schraegstrichAmEnde) rest += '\\';
      return std::string{l.buchstabe, ':', '\\'} + rest;
    }
  }
  std::string ohne = "\\\\?\\unix\\" + verbinden(teile, 0, teile.size(), '\\');
  if (schraegstrichAmEnde) ohne += '\\';
  return ohne;
}

}  // namespace dust
