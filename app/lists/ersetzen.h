// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a duplicate instead of deleting it: where the file system shares
// extents (btrfs, xfs), the kernel compares both contents and lets the
// duplicate use the kept file's blocks (FIDEDUPERANGE): the space is freed
// and both names keep a file of their own. Elsewhere, on request, a hard link
// to the kept file is made under a temporary name in the duplicate's
// directory and renamed over it, so the duplicate's name always names either
// the old file or the link. Before either, the same check as before a
// delete: the kept file still exists as a separate file with the same
// content, compared byte by byte now. Plain C++.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "duplicates/bestaetigung.h"

namespace dust {

enum class Ersatzart { Teilen, HarterLink };

enum class Ersatzbefund {
  Ersetzt,
  NichtTeilbar,        // the file system shares no extents (or not these)
  AnderesDateisystem,  // a hard link cannot cross file systems
  AndererBesitz,       // owner, group or mode differ: a link would change them for one name
  Veraendert,          // the duplicate is gone or no longer the file listed
  KeineKopie,          // the kept file is gone, or is the duplicate itself
  AndererInhalt,       // the contents differ now
  Paketdatei,          // the duplicate belongs to an installed package
  Fehler,              // a system call failed (`fehler` holds errno)
  Abgebrochen
};

struct Ersatzergebnis {
  Ersatzbefund befund = Ersatzbefund::Fehler;
  int fehler = 0;
  uint64_t geteilt = 0;  // Teilen: bytes the kernel now shares
  // HarterLink: the file the duplicate's name now names (the kept one).
  uint64_t geraet = 0, inode = 0;
  int64_t aenderungNs = 0;
};

// Replaces `duplikat` by `behalten` as `art` says.
Ersatzergebnis ersetzen(const doppelt::Aufzeichnung& duplikat, const doppelt::Aufzeichnung& behalten, Ersatzart art,
                        const std::atomic<bool>* abbruch = nullptr);

// Whether the file system of both files takes FIDEDUPERANGE from one to the
// other (a request of length 0, which changes nothing). A file system that
// shares only some files (xfs without reflink) may still refuse the real
// request: ersetzen() then says NichtTeilbar.
bool teilenMoeglich(const doppelt::Aufzeichnung& duplikat, const doppelt::Aufzeichnung& behalten);

// The sentence of a refusal, for the message after a run.
const char* Ersatzgrund(Ersatzbefund befund);

// --- for tests ---------------------------------------------------------
// Called after the hard link exists under its temporary name and before it
// is renamed over the duplicate, with the temporary name.
void setzeLinkhaken(std::function<void(const std::string& temporaer)> haken);

}  // namespace dust
