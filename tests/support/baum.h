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
  // Nests `ebenen` directories of 200-byte names below `relativ` ("" for the
  // root), created one below the other so that the whole may pass PATH_MAX;
  // with `datei` an empty file of that name at the bottom. Returns the path
  // of the deepest directory, relative to the root (empty on failure, with a
  // test failure).
  std::string tief(const std::string& relativ, int ebenen, const std::string& datei = {}) const;
  // A directory 24 levels (past PATH_MAX) below the root with an empty file
  // `datei` in it, and the link `kurz` that reaches it by a short path (via
  // a second link halfway: a link's text is bounded as well). Returns the
  // deep directory's path relative to the root.
  std::string tiefMitKurzweg(const std::string& kurz, const std::string& datei) const;

 private:
  std::string wurzel_;
};

// A Unix socket bound to the name `pfad`, open in `fd` (the caller closes
// it); a failure is a fatal test failure (ASSERT_NO_FATAL_FAILURE).
void sockelBinden(const std::string& pfad, int& fd);

}  // namespace dust::test
