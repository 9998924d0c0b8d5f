// SPDX-License-Identifier: GPL-3.0-or-later
// A file's bytes for a test's comparison.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace dust::test {

// The whole content of `pfad`; "" when it cannot be read.
inline std::string lies(const std::string& pfad) {
  std::ifstream f(pfad, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace dust::test
