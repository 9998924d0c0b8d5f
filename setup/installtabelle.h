// SPDX-License-Identifier: GPL-3.0-or-later
// What the bootstrapper does: place the run-time files of the distribution
// set in the Windows and system directories and start its installer.
#pragma once

#include <array>
#include <string>

#include "setup/systemdienste.h"

namespace dust {

enum class Zielort { Windows, System };

struct Installzeile {
  const char* quelle;     // as it lies in the distribution directory; "_" = compressed
  const char* installiert;
  Zielort ziel;
  bool nurWennFehlt;      // an existing file of any version is kept
};

inline constexpr std::array<Installzeile, 4> kInstalltabelle = {{
    {"vbrun300.dl_", "vbrun300.dll", Zielort::System, true},
    {"setupkit.dl_", "setupkit.dll", Zielort::System, true},
    {"Setup1.ex_", "Setup1.exe", Zielort::Windows, false},
    {"setup1.ini", "setup1.ini", Zielort::Windows, false},
}};

struct Verzeichnisse {
  std::string windows;
  std::string system;
  std::string verteilung;  // the distribution directory
};

// The three directories, determined once at start.
Verzeichnisse verzeichnisseBestimmen();

// The installer's command line: "setup1.exe " and the distribution directory.
std::string installerBefehlszeile(const Verzeichnisse& v);

// Processes the install table in order and starts the installer; the exit
// code. A file that cannot be installed is passed over silently. One line on
// standard error, headed by `programm`, says when there is no Windows
// directory (nothing is done, 1) or no Wine to start a Windows installer (0:
// the files are placed).
int setupAusfuehren(const Verzeichnisse& v, const std::string& programm);

}  // namespace dust
