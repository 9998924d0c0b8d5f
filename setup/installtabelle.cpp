// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/installtabelle.h"

#include <cstdio>

namespace dust {

namespace {
// The one thing setup says: without Wine the user would see nothing happen.
constexpr const char* kOhneWine =
    "setup: Das Installationsprogramm setup1.exe ist ein Windows-Programm und kann ohne Wine nicht "
    "gestartet werden; bitte Wine installieren (Debian-Paket \u201Ewine\u201C).\n";
}  // namespace

Verzeichnisse verzeichnisseBestimmen() {
  return {GetWindowsDirectory(), GetSystemDirectory(), aktuellesVerzeichnis()};
}

std::string installerBefehlszeile(const Verzeichnisse& v) { return "setup1.exe " + v.verteilung; }

void setupAusfuehren(const Verzeichnisse& v) {
  for (const Installzeile& zeile : kInstalltabelle) {
    const std::string& ziel = zeile.ziel == Zielort::Windows ? v.windows : v.system;
    if (zeile.nurWennFehlt && DateiVorhanden(ziel, zeile.installiert)) continue;
    // A fresh Wine prefix has no "system" directory, where its 16-bit loader
    // looks for the run-time files.
    if (zeile.ziel == Zielort::System) verzeichnisSicherstellen(ziel);
    // The result is not examined: the next row follows whatever happened.
    VerInstallFile(zeile.quelle, zeile.installiert, v.verteilung, ziel);
  }
  if (WinExec(installerBefehlszeile(v)) == Startergebnis::OhneWine)
    std::fputs(kOhneWine, stderr);
}

}  // namespace dust
