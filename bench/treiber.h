// SPDX-License-Identifier: GPL-3.0-or-later
// What the drivers of the two collector libraries share: the host's string
// and display services, and the leading --records switch.
#pragma once

#include <cstring>
#include <string>

namespace dust::bench {

// Host strings are plain zero-terminated texts.
inline const char* stringText(void*, const void* s) { return static_cast<const char*>(s); }

// Each display is the std::string that keeps its last text.
inline void setText(void*, void* anzeige, const char* text) { static_cast<std::string*>(anzeige)->assign(text); }

// Takes a leading "--records" off the arguments from argv[a] on.
inline bool saetzeGewuenscht(int& a, int argc, char** argv) {
  if (a >= argc || std::strcmp(argv[a], "--records") != 0) return false;
  ++a;
  return true;
}

}  // namespace dust::bench
