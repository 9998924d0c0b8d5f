// SPDX-License-Identifier: GPL-3.0-or-later
// Collects the candidates of the comparison through the walk core: the
// regular files of length above 0 below a start directory, on its mount
// only, no link followed, every name of a file with several links.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "duplicates/doppelte.h"

namespace dust::doppelt {

struct Sammelauftrag {
  std::string start;  // absolute directory
  const std::atomic<bool>* abbruch = nullptr;
  // Files left out (those of installed packages, say): the directory text
  // (ending with '/') and the name. Called on the calling thread.
  std::function<bool(const char* verzeichnis, std::size_t verzeichnisLaenge, const char* name, std::size_t laenge)>
      auslassen;
  // Called now and then on the calling thread (a host's events), with the
  // number of candidates so far.
  std::function<void(uint64_t kandidaten)> zwischendurch;
};

struct Sammelbilanz {
  bool vollstaendig = false;  // false: cancelled, or the start could not be opened
  uint64_t dateien = 0;       // candidates added
  uint64_t ausgelassen = 0;   // files `auslassen` left out
};

// Adds the candidates below `auftrag.start` to `k` (their times to the second).
Sammelbilanz kandidatenSammeln(const Sammelauftrag& auftrag, Kandidaten& k);

}  // namespace dust::doppelt
