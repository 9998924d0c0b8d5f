// SPDX-License-Identifier: GPL-3.0-or-later
// Opens the directory part of a listed path without ever following a symbolic
// link and without "." or ".." components, so that deleting or viewing a
// listed file acts on exactly the tree the walk saw, never on a place a
// swapped directory link or a crafted list record points at.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

struct stat;

namespace dust {

enum class Aufloesung {
  Automatisch,  // openat2 with RESOLVE_NO_SYMLINKS, component by component where the kernel lacks it
  Schrittweise  // always component by component from "/"
};

// Opens the absolute directory `verzeichnis` (raw bytes, a trailing "/"
// allowed, longer than PATH_MAX too) as an O_PATH descriptor. Returns the
// descriptor, or the negated errno: ELOOP when a component is a symbolic
// link, EINVAL for a "." or ".." or empty ("//") component, ENOENT for a
// path that is not absolute or holds a NUL byte.
int sicherVerzeichnisOeffnen(std::string_view verzeichnis, Aufloesung art = Aufloesung::Automatisch);

// The directory `name` below the directory `fd` as an O_PATH descriptor, not
// through a symbolic link unless `folgen`. Returns the descriptor, or the
// negated errno (ELOOP for a link that is refused).
int unterverzeichnisOeffnen(int fd, const char* name, bool folgen = false);

// Keeps the descriptor `fd` of a file just opened only when it is a regular
// file, so that a FIFO or device under a file's name is never read or
// written: returns `fd` (its status in `st` when given), else closes it and
// returns -1. A failed open (fd < 0) gives -1 as well.
int nurGewoehnlicheDatei(int fd, struct stat* st = nullptr);

// Opens the absolute directory `pfad` from "/" one component at a time
// (empty ones skipped): `schritt(fd, name)` gives the descriptor of `name`
// below `fd`, or the negated errno, which ends the walk. Returns the last
// descriptor, or that negated errno.
int schrittweiseOeffnen(std::string_view pfad, const std::function<int(int fd, const char* name)>& schritt);

// A full path cut at its last "/": the directory ("/" for the root) and the
// name after it (empty for a path ending in "/"). False for a path that is
// not absolute.
bool pfadZerlegen(std::string_view vollerPfad, std::string& verzeichnis, std::string& name);

// A directory descriptor kept open for the next path of the same directory:
// a run over many files of one directory resolves it once.
class Verzeichnisoeffner {
 public:
  Verzeichnisoeffner() = default;
  ~Verzeichnisoeffner();
  Verzeichnisoeffner(const Verzeichnisoeffner&) = delete;
  Verzeichnisoeffner& operator=(const Verzeichnisoeffner&) = delete;

  // The descriptor of `verzeichnis` (owned by this object), or the negated errno.
  int oeffnen(std::string_view verzeichnis);
  void schliessen();
  // Device and inode of the directory open now (the last oeffnen() gave a
  // descriptor), from that descriptor, once per directory; else an errno.
  int kennung(dev_t& geraet, ino_t& inode);

 private:
  std::string verzeichnis_;
  int fd_ = -1;
  bool bekannt_ = false;
  dev_t geraet_ = 0;
  ino_t inode_ = 0;
};

// --- for tests ---------------------------------------------------------
// Acts as on a kernel without openat2 (ENOSYS): every Automatisch opening
// walks component by component. False: openat2 is tried again.
void setzeOhneOpenat2(bool ohne);

}  // namespace dust
