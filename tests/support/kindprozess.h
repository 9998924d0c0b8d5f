// SPDX-License-Identifier: GPL-3.0-or-later
// Test code run in a forked child, to change its mounts, rights or limits
// without touching the test process; and the second file systems such a
// child can mount for itself.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace dust::test {

struct Kindbericht {
  int code = -1;  // -1 when the child did not exit normally
  std::string text;
};

// Exit code of a child that found no way to a file system of its own.
inline constexpr int kKeinMountraum = 77;

// Runs `lauf` in a forked child and returns its exit code and the report it
// wrote; `lauf` may end the child itself with a code of its own.
Kindbericht imKind(const std::function<std::string()>& lauf);

// In the child: a user namespace of its own (with a mount namespace), with
// the caller mapped to root there, so that an ordinary user may mount.
bool eigenerBenutzerraum();
// In the child: a private mount namespace, inside a user namespace of its own
// when the user may not make one otherwise. False when neither works.
bool eigenerMountraum();
// In a child with its own mount namespace: an empty tmpfs of `bytes` at the
// existing directory `pfad`.
bool kleinesDateisystem(const std::string& pfad, std::size_t bytes);
// In the child: drops every capability, so that even root meets the file
// rights (a write-protected directory) like an ordinary user.
bool rechteAblegen();

}  // namespace dust::test
