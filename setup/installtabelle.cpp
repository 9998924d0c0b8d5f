// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/installtabelle.h"

#include <cstdio>
#include <cstdlib>

namespace dust {

namespace {

void zeile(const std::string& programm, const std::string& text) {
  std::fputs((programm + ": " + text + "\n").c_str(), stderr);
}

// Quoted as German text quotes a name.
std::string zitiert(const std::string& name) { return "\u201E" + name + "\u201C"; }

std::string umgebung(const char* name) {
  const char* wert = std::getenv(name);
  return wert ? wert : "";
}

}  // namespace

Verzeichnisse verzeichnisseBestimmen() {
  return {GetWindowsDirectory(), GetSystemDirectory(), aktuellesVerzeichnis()};
}

std::string installerBefehlszeile(const Verzeichnisse& v) { return "setup1.exe " + v.verteilung; }

int setupAusfuehren(const Verzeichnisse& v, const std::string& programm) {
  // Without a Windows directory there is nowhere to put the files, and Wine
  // has no prefix to run the installer in.
  if (!verzeichnisVorhanden(v.windows)) {
    if (!umgebung("WINDIR").empty())
      zeile(programm, "Das Windows-Verzeichnis " + zitiert(v.windows) +
                          " (WINDIR) gibt es nicht; es wurde nichts installiert.");
    else
      zeile(programm, "Kein Wine-Pr\u00E4fix mit Windows-Verzeichnis gefunden (" + zitiert(v.windows) +
                          " fehlt); bitte das Pr\u00E4fix mit \u201Ewineboot -i\u201C anlegen oder WINDIR setzen.");
    return 1;
  }
  for (const Installzeile& z : kInstalltabelle) {
    const std::string& ziel = z.ziel == Zielort::Windows ? v.windows : v.system;
    if (z.nurWennFehlt && DateiVorhanden(ziel, z.installiert)) continue;
    // A fresh Wine prefix has no "system" directory, where its 16-bit loader
    // looks for the run-time files.
    if (z.ziel == Zielort::System) verzeichnisSicherstellen(ziel);
    // The result is not examined: the next row follows whatever happened.
    VerInstallFile(z.quelle, z.installiert, v.verteilung, ziel);
  }
  // Otherwise the user would see nothing happen.
  switch (WinExec(installerBefehlszeile(v))) {
    case Startergebnis::OhneWine:
      zeile(programm,
            "Das Installationsprogramm setup1.exe ist ein Windows-Programm und kann ohne Wine nicht "
            "gestartet werden; bitte Wine installieren (Debian-Paket \u201Ewine\u201C).");
      break;
    case Startergebnis::WineUnbrauchbar:
      zeile(programm, "WINE nennt " + zitiert(umgebung("WINE")) +
                          ", das ist kein ausf\u00FChrbares Programm; das Windows-Programm setup1.exe wurde "
                          "nicht gestartet.");
      break;
    case Startergebnis::Gestartet:
    case Startergebnis::NichtGestartet:
      break;
  }
  return 0;
}

}  // namespace dust
