// Real temporary directory trees for file-system tests, and a child process
// in which a test may change its user, mounts or limits.
#pragma once

#include <functional>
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

// An ordinary user gets a mount namespace only inside a user namespace of its
// own, where it must be mapped to a user before it may create files. Returns
// whether both namespaces were entered.
bool eigenerBenutzerraum();

// Runs `lauf` in a forked child (to change its user, mounts or limits without
// touching the test process) and returns its exit code and the report it
// wrote; `lauf` may end the child itself with a code of its own. Libraries
// the child uses are best bound before the call.
struct Kindbericht {
  int code = -1;  // -1 when the child did not exit normally
  std::string text;
};
Kindbericht imKind(const std::function<std::string()>& lauf);

}  // namespace dust::test
