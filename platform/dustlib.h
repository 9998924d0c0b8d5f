// Loads the collector libraries (files, directory sizes) by name from the program's own directory at
// their first use. A missing library or function is an error text, never a crash.
#pragma once

#include <optional>
#include <string>

#include "collector/dustfile.h"
#include "dirsizes/dustdir.h"

namespace dust {

// Directory of the running executable, ending with '/'.
std::string programmverzeichnis();

struct DustfileFunktionen {
  DustGetFilesFn GetFiles = nullptr;
  DustCancelGetFilesFn CancelGetFiles = nullptr;
};

// Binds libdustfile.so from the program directory (once; later calls reuse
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
