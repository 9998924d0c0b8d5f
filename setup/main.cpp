// SPDX-License-Identifier: GPL-3.0-or-later
// setup: places the run-time files of a distribution set and starts its
// installer. No window, no questions, no arguments for its work; --help and
// --version answer and end. What it says goes to standard error in one line:
// that there is no Windows directory, or no Wine to run a Windows installer.
#include <cstdio>
#include <cstring>
#include <string>

#include "setup/installtabelle.h"

namespace {

// The command as the user typed it (installed, "dustbane-setup" is a link).
std::string befehlsname(const char* argv0) {
  if (!argv0 || !*argv0) return "dustbane-setup";
  const char* schnitt = std::strrchr(argv0, '/');
  const std::string name = schnitt ? schnitt + 1 : argv0;
  return name.empty() ? "dustbane-setup" : name;
}

std::string hilfe(const std::string& name) {
  return "Aufruf: " + name + " [--help | --version]\n"
         "Legt die Laufzeitdateien des Distributionssatzes im aktuellen Verzeichnis\n"
         "(vbrun300.dl_, setupkit.dl_, Setup1.ex_, setup1.ini) im Windows- und im\n"
         "Systemverzeichnis ab und startet das Installationsprogramm setup1.exe mit\n"
         "diesem Verzeichnis als Argument, unter Wine, wenn es ein Windows-Programm ist.\n"
         "Zuerst in das Verzeichnis der Distributionsdateien wechseln, dann ohne\n"
         "Argumente starten.\n"
         "\n"
         "  --help     diese Hilfe zeigen\n"
         "  --version  die Version zeigen\n"
         "\n"
         "Umgebung:\n"
         "  WINDIR      das Windows-Verzeichnis; sonst $WINEPREFIX/drive_c/windows,\n"
         "              ohne WINEPREFIX ~/.wine/drive_c/windows\n"
         "  SYSTEMDIR   das Systemverzeichnis; sonst dessen Unterverzeichnis system\n"
         "  WINEPREFIX  das Wine-Pr\u00E4fix, wenn das Windows-Verzeichnis in keinem liegt\n"
         "  WINE        das Wine-Programm; sonst wine aus dem PATH\n"
         "Pfade mit Zeichen au\u00DFerhalb von ASCII brauchen eine UTF-8-Locale.\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = befehlsname(argc > 0 ? argv[0] : nullptr);
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(hilfe(name).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs((name + " (Dustbane) " DUST_VERSION "\n").c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc > 1) {
    std::fputs(("Aufruf: " + name + " [--help | --version]; zum Installieren ohne Argumente im Verzeichnis "
                "der Distributionsdateien starten.\n").c_str(),
               stderr);
    return 2;
  }
  return dust::setupAusfuehren(dust::verzeichnisseBestimmen(), name);
}
