// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a file whole, so that a failure never leaves a damaged one.
#pragma once

#include <string>
#include <string_view>

namespace dust {

enum class Ersetzen {
  // Only through a new file beside the target that is renamed over it.
  NurNeu,
  // As NurNeu; when the directory takes no new file (no write right in it)
  // but an existing target is a writable regular file, that file is
  // rewritten in place, as a plain create-and-write would.
  AuchAmOrt,
};

// Makes `inhalt` the whole content of the file `pfad` (raw bytes; a symbolic
// link is followed to the file it names). The new content is written to a
// temporary file in the target's directory, which is then renamed over the
// target: an existing file keeps its permission bits and is never seen
// half-written. Rewriting in place first reserves the space of the new
// content (posix_fallocate) and writes only once that succeeded, so a full
// disk leaves the old content whole. Returns 0, or the errno of the failure.
int dateiErsetzen(const std::string& pfad, std::string_view inhalt, Ersetzen art = Ersetzen::NurNeu);

// Writes all of `daten` to the open file `fd` from its start (pwrite, so the
// file offset stays). Returns 0, or the errno of the failure (EIO when the
// file takes no more bytes).
int allesSchreiben(int fd, std::string_view daten);

}  // namespace dust
