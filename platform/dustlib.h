// SPDX-License-Identifier: GPL-3.0-or-later
// Loads the collector libraries (files, directory sizes) by name at their first use: from the program's
// own directory, else from ../lib/dustbane/ beside it (the installed layout).
// A missing library or function is an error text, never a crash.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "abi/dustfile.h"
#include "abi/dustdir.h"

namespace dust {

// Directory of the running executable, ending with '/'.
std::string programmverzeichnis();

// The places of the program's own files (libraries, help), in the order they
// are looked up: `verzeichnis` (ending with '/') itself, then its sibling
// lib/dustbane/ ("/usr/bin/" -> "/usr/lib/dustbane/").
std::vector<std::string> programmdateiOrte(const std::string& verzeichnis);
// The places of its architecture-independent files (the help file), in the
// same way: `verzeichnis` itself, then its sibling share/dustbane/
// ("/usr/bin/" -> "/usr/share/dustbane/").
std::vector<std::string> datendateiOrte(const std::string& verzeichnis);
// The first of programmdateiOrte(programmverzeichnis()) that holds `name`.
// When none does, the place where the layout keeps it (lib/dustbane/ of an
// installation, else beside the program), so that an error names that place.
std::string programmdatei(const std::string& name);
// Whether `verzeichnis` is the bin/ of an installation: its lib/dustbane/
// sibling exists. Such a directory is no place for per-user files, even where
// the running user may write it (root and /usr/bin).
bool installierteAnordnung(const std::string& verzeichnis);

struct DustfileFunktionen {
  DustGetFilesFn GetFiles = nullptr;
  DustCancelGetFilesFn CancelGetFiles = nullptr;
  // Optional (DUSTFILEVERSION): nullptr for a library of version 1.
  DustFileVersionFn Version = nullptr;
  int version() const { return Version ? Version() : 1; }
};

// Binds libdustfile.so from programmdatei() (once; later calls reuse
// it). Returns nullptr and fills `fehler` with a German text naming the
// library when it or one of its functions cannot be found.
const DustfileFunktionen* dustfileLaden(std::string& fehler);

// Binds the collector from the given library file, uncached; the same error
// texts as dustfileLaden.
std::optional<DustfileFunktionen> dustfileLadenAus(const std::string& bibliothek, std::string& fehler);

struct DustdirFunktionen {
  DustGetDirsFn GetDirs = nullptr;
  DustCancelGetDirsFn CancelGetDirs = nullptr;
};

// The same for the directory-size collector libdustdir.so.
const DustdirFunktionen* dustdirLaden(std::string& fehler);
std::optional<DustdirFunktionen> dustdirLadenAus(const std::string& bibliothek, std::string& fehler);

}  // namespace dust
