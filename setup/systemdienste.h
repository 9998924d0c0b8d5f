// SPDX-License-Identifier: GPL-3.0-or-later
// The platform services the bootstrapper needs, on Linux: the Windows and
// system directories, the current directory, a file test, the forced file
// installation and the program start.
#pragma once

#include <optional>
#include <string>

namespace dust {

// A directory of the user's environment as the programs we start must see
// it: absolute (Wine refuses a relative prefix), links resolved as far as it
// exists (the prefix is found by the real "drive_c" above a Windows
// directory), no trailing "/" unless "/".
std::string echterPfad(const std::string& pfad);

// $WINDIR, else $WINEPREFIX/drive_c/windows, else
// $HOME/.wine/drive_c/windows, each as echterPfad gives it.
std::string GetWindowsDirectory();
// $SYSTEMDIR (as echterPfad gives it), else the subdirectory "system" of the
// Windows directory.
std::string GetSystemDirectory();
// Whether the path names a directory (following links).
bool verzeichnisVorhanden(const std::string& verzeichnis);
// The current directory ("." when it cannot be named).
std::string aktuellesVerzeichnis();

// Directory and name with one "/" between them.
std::string pfadVerbinden(const std::string& verzeichnis, const std::string& name);

// The entry of `verzeichnis` named `name` without regard to ASCII case, as
// the file systems the distribution sets were made for matched names: the
// exact name when it exists, else the first matching entry in byte order.
std::optional<std::string> eintragOhneGrossKlein(const std::string& verzeichnis, const std::string& name);

// Whether the directory holds a regular file of that name (any case,
// following a link): a dangling link or a directory of that name is none.
bool DateiVorhanden(const std::string& verzeichnis, const std::string& name);

// Creates a missing directory, one level only (mode 0755), as where a Wine
// prefix lacks the "system" directory its 16-bit loader looks in. True when
// the directory is there afterwards.
bool verzeichnisSicherstellen(const std::string& verzeichnis);

enum class Installergebnis {
  Installiert,
  QuelleFehlt,        // no such file in the source directory, or not a regular file
  QuelleUnlesbar,     // read error
  QuelleBeschaedigt,  // a compressed source that does not expand
  ZielNichtAnlegbar,  // no temporary file in the destination directory
  Schreibfehler,      // writing the temporary file failed (disk full, ...)
  ZielBelegt,         // the temporary file could not be renamed over the destination
};

// The forced version-checked installation: the source (found without regard
// to case) is expanded when its name ends in "_", copied otherwise, and
// written to a temporary file in the destination directory that is then
// renamed over the installed name, so the installed name never holds half a
// file. An existing file of that name in another case is the one replaced.
// Files ending in ".exe" become executable (0755), others 0644.
Installergebnis VerInstallFile(const std::string& quellname, const std::string& zielname,
                               const std::string& quellverzeichnis, const std::string& zielverzeichnis);

enum class Startergebnis {
  Gestartet,
  NichtGestartet,  // no such program, or it could not be run
  OhneWine,        // a Windows program, and no Wine to run it with
  WineUnbrauchbar, // a Windows program, and $WINE names no program that runs
};

// Starts a program without waiting for it. The command line is the program
// name, one blank and the argument text, which the program receives as one
// argument whatever blanks it holds (no argument when there is no blank).
// A name without "/" is looked for in the Windows directory first (without
// regard to case), then along PATH. A native program is started directly; a
// Windows program (it starts with "MZ", or the kernel refuses it with
// ENOEXEC) through Wine ($WINE, else "wine" along PATH), with its full path,
// WINEPREFIX set to the prefix that holds the Windows directory (else the
// user's own, made absolute), and an absolute argument path given as the
// prefix's drives name it.
Startergebnis WinExec(const std::string& befehlszeile);

}  // namespace dust
