// SPDX-License-Identifier: GPL-3.0-or-later
// Files of the duplicate tests: deterministic contents and plain writes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace dust::doppelt::testdaten {

// Deterministic content: `saat` picks the bytes.
inline std::string inhalt(std::size_t groesse, uint32_t saat) {
  std::string s(groesse, '\0');
  uint32_t x = saat * 2654435761u + 1;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

inline void schreiben(const std::string& pfad, const std::string& text) {
  const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << pfad;
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size())) << pfad;
  ::close(fd);
}

}  // namespace dust::doppelt::testdaten
