// SPDX-License-Identifier: GPL-3.0-or-later
// The fuzz targets' check of a promise: a broken one ends the run as a crash
// the fuzzer keeps, also in builds without assertions.
#pragma once

#include <cstdlib>

namespace dust::fuzz {

inline void pruefe(bool bedingung) {
  if (!bedingung) std::abort();
}

}  // namespace dust::fuzz
