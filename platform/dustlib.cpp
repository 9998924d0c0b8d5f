// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dustlib.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <type_traits>

namespace dust {

std::string programmverzeichnis() {
  std::string pfad(4096, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", pfad.data(), pfad.size());
    if (n < 0) return "./";
    if (static_cast<std::size_t>(n) < pfad.size()) {
      pfad.resize(static_cast<std::size_t>(n));
      break;
    }
    pfad.resize(pfad.size() * 2);
  }
  const std::size_t schnitt = pfad.rfind('/');
  if (schnitt == std::string::npos) return "./";
  return pfad.substr(0, schnitt + 1);
}

namespace {

// `verzeichnis`, then `geschwister` beside it (below its parent).
std::vector<std::string> mitGeschwister(const std::string& verzeichnis, const char* geschwister) {
  std::vector<std::string> orte{verzeichnis};
  // The parent, lexically: the directory itself came resolved from /proc.
  std::string ohne = verzeichnis;
  while (ohne.size() > 1 && ohne.back() == '/') ohne.pop_back();
  const std::size_t schnitt = ohne.rfind('/');
  if (schnitt != std::string::npos && ohne != "/") orte.push_back(ohne.substr(0, schnitt + 1) + geschwister);
  return orte;
}

}  // namespace

std::vector<std::string> programmdateiOrte(const std::string& verzeichnis) {
  return mitGeschwister(verzeichnis, "lib/dustbane/");
}

std::vector<std::string> datendateiOrte(const std::string& verzeichnis) {
  return mitGeschwister(verzeichnis, "share/dustbane/");
}

std::string programmdatei(const std::string& name) {
  const std::string verzeichnis = programmverzeichnis();
  const std::vector<std::string> orte = programmdateiOrte(verzeichnis);
  for (const std::string& ort : orte) {
    struct stat st {};
    if (stat((ort + name).c_str(), &st) == 0) return ort + name;
  }
  // Missing everywhere: the place where this layout keeps it.
  return (installierteAnordnung(verzeichnis) ? orte.back() : orte.front()) + name;
}

bool installierteAnordnung(const std::string& verzeichnis) {
  const std::vector<std::string> orte = programmdateiOrte(verzeichnis);
  struct stat st {};
  return orte.size() > 1 && stat(orte[1].c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Opens the library and binds the two named functions; returns its handle,
// or nullptr with the error text when either is missing.
void* binden(const std::string& bibliothek, const char* erste, const char* zweite, void*& a, void*& b,
            std::string& fehler) {
  const std::size_t schnitt = bibliothek.rfind('/');
  const std::string name = schnitt == std::string::npos ? bibliothek : bibliothek.substr(schnitt + 1);
  // The handle stays open for the life of the process: the functions bound
  // from it may be called at any time.
  void* handle = dlopen(bibliothek.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* grund = dlerror();
    fehler = "Die Bibliothek '" + name + "' konnte nicht geladen werden (" + bibliothek + ")";
    if (grund != nullptr) fehler += std::string(": ") + grund;
    return nullptr;
  }
  a = dlsym(handle, erste);
  b = dlsym(handle, zweite);
  const char* fehlt = a == nullptr ? erste : b == nullptr ? zweite : nullptr;
  if (fehlt != nullptr) {
    fehler = std::string("Die Funktion '") + fehlt + "' fehlt in der Bibliothek '" + name + "' (" + bibliothek + ")";
    dlclose(handle);
    return nullptr;
  }
  return handle;
}

// The two functions of a library as the members of a Funktionen struct.
template <typename Funktionen>
std::optional<Funktionen> bindenAls(const std::string& bibliothek, const char* erste, const char* zweite,
                                    std::string& fehler) {
  void *a = nullptr, *b = nullptr;
  if (binden(bibliothek, erste, zweite, a, b, fehler) == nullptr) return std::nullopt;
  Funktionen f;
  auto& [holen, abbrechen] = f;
  holen = reinterpret_cast<std::remove_reference_t<decltype(holen)>>(a);
  abbrechen = reinterpret_cast<std::remove_reference_t<decltype(abbrechen)>>(b);
  return f;
}

// Binds a library once per process; a failure is not remembered, so that
// the next call tries again.
template <typename Funktionen>
const Funktionen* einmalLaden(std::optional<Funktionen> (*ladenAus)(const std::string&, std::string&),
                              const char* datei, std::string& fehler) {
  static std::mutex sperre;
  static std::optional<Funktionen> geladen;
  std::lock_guard<std::mutex> halt(sperre);
  if (!geladen) geladen = ladenAus(programmdatei(datei), fehler);
  return geladen ? &*geladen : nullptr;
}

}  // namespace

std::optional<DustfileFunktionen> dustfileLadenAus(const std::string& bibliothek, std::string& fehler) {
  void *a = nullptr, *b = nullptr;
  void* handle = binden(bibliothek, "GETFILES", "CANCELGETFILES", a, b, fehler);
  if (handle == nullptr) return std::nullopt;
  DustfileFunktionen f;
  f.GetFiles = reinterpret_cast<DustGetFilesFn>(a);
  f.CancelGetFiles = reinterpret_cast<DustCancelGetFilesFn>(b);
  // The version export is optional: a library without it is version 1.
  f.Version = reinterpret_cast<DustFileVersionFn>(dlsym(handle, "DUSTFILEVERSION"));
  return f;
}

std::optional<DustdirFunktionen> dustdirLadenAus(const std::string& bibliothek, std::string& fehler) {
  return bindenAls<DustdirFunktionen>(bibliothek, "GETDIRS", "CANCELGETDIRS", fehler);
}

const DustfileFunktionen* dustfileLaden(std::string& fehler) {
  return einmalLaden(dustfileLadenAus, "libdustfile.so", fehler);
}

const DustdirFunktionen* dustdirLaden(std::string& fehler) {
  return einmalLaden(dustdirLadenAus, "libdustdir.so", fehler);
}

}  // namespace dust
