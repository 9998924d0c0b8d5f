// SPDX-License-Identifier: GPL-3.0-or-later
// Real temporary directory trees for file-system tests.
#pragma once

#include <cstddef>
#include <string>

namespace dust::test {

// A real temporary directory tree, removed with everything in it (also
// unreadable and over-long parts) at the end.
class Baum {
 public:
  Baum();
  ~Baum();
  const std::string& wurzel() const { return wurzel_; }  // without final '/'
  std::string pfad(const std::string& relativ) const { return wurzel_ + "/" + relativ; }
  void verzeichnis(const std::string& relativ) const;
  void datei(const std::string& relativ, std::size_t groesse = 1) const;
  void link(const std::string& relativ, const std::string& ziel) const;

 private:
  std::string wurzel_;
};

// A Unix socket bound to the name `pfad`, open in `fd` (the caller closes
// it); a failure is a fatal test failure (ASSERT_NO_FATAL_FAILURE).
void sockelBinden(const std::string& pfad, int& fd);

}  // namespace dust::test
