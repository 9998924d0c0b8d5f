// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/installtabelle.h"

namespace dust {

Verzeichnisse verzeichnisseBestimmen() {
  return {GetWindowsDirectory(), GetSystemDirectory(), aktuellesVerzeichnis()};
}

std::string installerBefehlszeile(const Verzeichnisse& v) { return "setup1.exe " + v.verteilung; }

void setupAusfuehren(const Verzeichnisse& v) {
  for (const Installzeile& zeile : kInstalltabelle) {
    const std::string& ziel = zeile.ziel == Zielort::Windows ? v.windows : v.system;
    if (zeile.nurWennFehlt && DateiVorhanden(ziel, zeile.installiert)) continue;
    // The result is not examined: the next row follows whatever happened.
    VerInstallFile(zeile.quelle, zeile.installiert, v.verteilung, ziel);
  }
  WinExec(installerBefehlszeile(v));
}

}  // namespace dust
