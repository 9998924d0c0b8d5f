// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a file whole, so that a failure or a kill never leaves a damaged one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dust {

enum class Ersetzen {
  // Only through a new file beside the target that is renamed over it.
  NurNeu,
  // As NurNeu; when the directory takes no new file (no write right in it,
  // or a sticky directory) but an existing target is a regular file this
  // user may read and write, that file is rewritten in place, after a copy
  // of its old content has been made in the cache directory.
  AuchAmOrt,
};

// Returned instead of an errno when the target is no regular file (a device
// node, FIFO or socket): it is refused and left as it is. A directory is EISDIR.
inline constexpr int kKeineGewoehnlicheDatei = -1;

// Makes `inhalt` the whole content of the file `pfad` (raw bytes; relative
// to the working directory, which must exist, when not absolute; a symbolic
// link is followed to the file it names, which is written; the link stays).
// The new content goes to a new file in the target's directory (unnamed
// until it is complete, where the file system allows), which is synced and
// then renamed over the target: an existing file keeps its permission bits
// and is never seen half-written, and a kill leaves no file behind that the
// next save into that directory does not remove. In place (AuchAmOrt), the
// old content is copied and synced into the cache directory first, with a
// record of where it belongs; the target is locked for the whole write (a
// second in-place save of it waits) and emptied before the new content goes
// in; a failed write puts the old content back at once, time stamp
// included; a successful save retires the copies of earlier interrupted
// writes of the file; and a write that a kill interrupted is put back by
// unterbrocheneSchreibvorgaengeWiederherstellen(). Returns 0, an errno or
// kKeineGewoehnlicheDatei. When the old content could not be put back, its
// copy stays and `gebliebeneSicherung` (if given) names it.
int dateiErsetzen(const std::string& pfad, std::string_view inhalt, Ersetzen art = Ersetzen::NurNeu,
                  std::string* gebliebeneSicherung = nullptr);

// Writes all of `daten` to the open file `fd` from its start (pwrite, so the
// file offset stays). Returns 0, or the errno of the failure (EIO when the
// file takes no more bytes).
int allesSchreiben(int fd, std::string_view daten);

// The directory of the in-place copies: $XDG_CACHE_HOME/dustbane (an
// absolute XDG_CACHE_HOME only), else ~/.cache/dustbane; "" when there is no
// home directory.
std::string sicherungsverzeichnis();

struct Wiederherstellung {
  // Why the old content was not put back although the copy is whole.
  enum class Belassen {
    Nein,
    Ersetzt,     // the path names another file now, or none
    Veraendert,  // the file was written since the interrupted write
    Ungeprueft,  // the record (of another version) cannot tell whether it was
  };
  std::string pfad;  // the file whose in-place write was interrupted
  int fehler = 0;    // 0 (with Belassen::Nein): its old content is back
  Belassen belassen = Belassen::Nein;  // not Nein: the file is left as it is
  std::string kopie;  // where the old content is when it is not back in `pfad`
};

// Puts back the old content of every file whose in-place write was
// interrupted (the program was killed or the machine stopped) and reports
// each, but only while the file holds what that write left in it (part of
// the new content or of the old): a file written since is left as it is
// and the copy kept. A write still running in another instance is left
// alone. A copy that cannot be put back now (the medium is missing, the
// disk is full) stays for the next call.
std::vector<Wiederherstellung> unterbrocheneSchreibvorgaengeWiederherstellen();

// --- for tests -----------------------------------------------------------
// Called during an in-place write (`fd` is the target, open for writing)
// with -1 once the copy and its record are on disk, before the target
// changes; with 0 once its old space is released; and after each piece of
// the new content with the bytes written so far.
using Schreibhaken = void (*)(int fd, long long geschrieben);
void setzeSchreibhaken(Schreibhaken haken);

}  // namespace dust
