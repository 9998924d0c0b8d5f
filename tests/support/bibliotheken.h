// SPDX-License-Identifier: GPL-3.0-or-later
// The two libraries as the program loads them (by name, beside the test
// program). A test that cannot load one cannot go on: it fails and stops.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/dustlib.h"

namespace dust::test {

inline const DustfileFunktionen& geladeneDustfile() {
  std::string fehler;
  const DustfileFunktionen* f = dustfileLaden(fehler);
  if (f == nullptr) {
    ADD_FAILURE() << fehler;
    std::abort();
  }
  return *f;
}

inline const DustdirFunktionen& geladeneDustdir() {
  std::string fehler;
  const DustdirFunktionen* f = dustdirLaden(fehler);
  if (f == nullptr) {
    ADD_FAILURE() << fehler;
    std::abort();
  }
  return *f;
}

}  // namespace dust::test
