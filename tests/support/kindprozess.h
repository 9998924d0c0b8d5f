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
// In a child with its own mount namespace (as root): a new file system of
// type `typ` ("ext4", "btrfs") in a sparse image file `abbild` of `bytes`,
// loop-mounted at the existing directory `pfad`. False when the tools, loop
// devices or rights are missing.
bool abbildDateisystem(const std::string& pfad, const std::string& abbild, const std::string& typ,
                       std::size_t bytes);
// Writes a file at `pfad` until the file system is full, then gives back
// `frei` bytes of it.
bool dateisystemFuellen(const std::string& pfad, std::size_t frei = 0);
// In the child: drops every capability, so that even root meets the file
// rights (a write-protected directory) like an ordinary user.
bool rechteAblegen();

}  // namespace dust::test
