// SPDX-License-Identifier: GPL-3.0-or-later
// The one walk of a directory tree, behind both libraries (the file collector
// and the directory-size collector). It owns every rule of what a walk may
// open and enter; the caller (an Auswerter) only says which entries it wants,
// keeps what it wants of them and is shown the tree depth first in listing
// order.
//
// Reader threads list directories ahead of the walk; the calling thread
// walks their lists depth first, exactly in the order of the listings, and
// alone calls the Auswerter's walk side (so only it talks to the host). With
// no reader threads the calling thread reads every directory itself, the
// same way: a one-thread walk is the same walk with one reader.
//
// The rules:
// - Directories are opened below the start directory with openat2 through no
//   link and no mount point, relative to a parent this thread still holds
//   when it can. What was opened must be a directory on the walk's mount
//   that the walk has not entered yet (by device and inode), else it lists
//   nothing: a directory renamed, swapped or moved while the walk runs is
//   never walked twice, under two names.
// - No mount point is entered, bind mounts of the same file system included
//   (statx STATX_MNT_ID), and no entry of another mount is handed on.
// - The type that counts is the one the entry has when the walk looks at it,
//   not the listing's: a listed directory that is a file when it is opened
//   is handed on as a file of its parent, a listed file whose status tells a
//   directory is entered.
// - Where files count once (Auftrag::dateienEinmal), a file that comes up
//   twice in one listing (renamed while it was read) is taken once.
// - Descriptors are budgeted from the free ones (the soft limit less those
//   open, a share kept for the host); a directory that cannot be opened for
//   lack of one is opened once one is free, never skipped.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace dust::walk {

// What the status call told of one entry.
struct Befund {
  mode_t mode = 0;
  uint64_t ino = 0;
  uint32_t links = 0;
  int64_t groesse = 0;
  int64_t mzeit = 0;  // seconds of the last write
  uint64_t geraet = 0;  // device of the file system
  int64_t mzeitNs = 0;  // the last write in nanoseconds since the epoch
};

struct Knoten;

// A set of pairs of numbers (device and inode, say) for many threads: lock
// stripes, open addressing.
class Paarmenge {
 public:
  // `allein`: only one thread ever asks, no locks are taken.
  explicit Paarmenge(bool allein = false);
  ~Paarmenge();
  Paarmenge(const Paarmenge&) = delete;
  Paarmenge& operator=(const Paarmenge&) = delete;
  // True the first time the pair is seen (and without memory to remember
  // it, and always for b 0: no inode has that number).
  bool neu(uint64_t a, uint64_t b);

 private:
  struct Streifen;
  std::unique_ptr<Streifen[]> streifen_;
  const bool allein_;
};

// The items a reader keeps of a directory for the walk, in listing order.
class Ablage {
 public:
  // Appends one item of the Auswerter's own: `n` bytes at `p`, given back
  // to Auswerter::nehmen in order. False without memory (the listing ends).
  bool anhaengen(const void* p, std::size_t n);
  // The Auswerter's mark of this directory (set by Auswerter::marke).
  uint32_t marke() const;
  // Depth below the start directory (0 for the start itself).
  uint32_t tiefe() const;
  // A counter of the Auswerter's own for this directory: added to while it
  // is read, read when the walk leaves it.
  uint64_t& zaehler();
  // The directory's own status as it was opened (mode 0 when it never was).
  const Befund& status() const;
  // Whether its listing was read to its end: it was opened, no read failed,
  // and neither the walk nor the Auswerter stopped it.
  bool vollstaendig() const;
  // Entries of its listing ("." and ".." aside), of every type, whether the
  // Auswerter asked for them or not, and whether they were entered or not.
  uint64_t eintraege() const;
  // The descriptor of the directory while it is being read (read side only,
  // during datei()); -1 when there is none.
  int verzeichnisFd() const;

 private:
  friend struct Knoten;
  explicit Ablage(Knoten& k) : k_(k) {}
  Knoten& k_;
};

class Auswerter {
 public:
  virtual ~Auswerter() = default;

  // --- read side: called on any reader thread, for directories being read.
  // Whether a listed entry that is neither a directory nor of unknown type
  // (`typ` a DT_ value) needs its status: the status call is what costs.
  virtual bool statusNoetig(const char* name, std::size_t laenge, unsigned char typ,
                            std::size_t pfadLaenge) = 0;
  // A non-directory entry on the walk's mount, with its status now, in a
  // directory text `pfadLaenge` long. `gelistet` is the type the listing
  // gave. False ends the listing (no memory).
  virtual bool datei(Ablage& a, const char* name, std::size_t laenge, std::size_t pfadLaenge,
                     unsigned char gelistet, const Befund& b) = 0;
  // A directory of the listing (by its status now, or by its listed type
  // when its status cannot be had); `betreten` says whether the walk enters
  // it. The result is the child's mark (Ablage::marke).
  virtual uint32_t marke(Ablage& eltern, const char* name, std::size_t laenge, bool betreten) {
    (void)name, (void)laenge, (void)betreten;
    return eltern.marke();
  }

  // --- walk side: called on the calling thread, depth first in listing order.
  // The walk enters the directory `pfad` (`laenge` bytes, ending with '/').
  virtual void betreten(const char* pfad, std::size_t laenge) { (void)pfad, (void)laenge; }
  // One item of the directory `pfad` as datei() appended it.
  virtual void nehmen(const char* pfad, std::size_t pfadLaenge, const char* item, std::size_t n) {
    (void)pfad, (void)pfadLaenge, (void)item, (void)n;
  }
  // The walk leaves the directory: its items and subdirectories are walked
  // (or the walk ends inside it). `a` tells its mark, depth and counter.
  virtual void verlassen(Ablage& a) { (void)a; }
  // Whether the walk goes on (checked before every item).
  virtual bool weiter() { return true; }
  // Called now and then while the walk waits for a reader.
  virtual void warten() {}
};

struct Auftrag {
  // The start directory, ending with '/', and its open descriptor (kept by
  // the caller).
  const char* pfad = nullptr;
  std::size_t pfadLaenge = 0;
  int fd = -1;
  // Directory texts longer than this are not entered.
  std::size_t pfadGrenze = SIZE_MAX;
  // Whether a file that comes up twice in one listing is handed on once
  // (directories always are): a second name of a file with several links
  // cannot be told from a name it was renamed to while it was listed.
  bool dateienEinmal = false;
  // Reader threads: `leser` at the start (0: the calling thread reads
  // alone), up to `hoechstens` while the reads wait for the disk; fewer when
  // descriptors are scarce. `voraus` bounds read-ahead (directories; 0: default).
  unsigned leser = 0, hoechstens = 0;
  std::size_t voraus = 0;
  const std::atomic<bool>* abbruch = nullptr;
};

// Walks the tree of the start directory. Returns false when the walk ended
// early (cancel, or Auswerter::weiter said no).
bool laufen(const Auftrag& auftrag, Auswerter& auswerter);

// Opens the start directory `pfad`. Without a free descriptor it waits for
// one (calling `beimWarten` each round, so that a host can run its events,
// its cancel among them) until `abbruch` is set. -1 when it cannot be opened.
int startOeffnen(const char* pfad, const std::atomic<bool>& abbruch, void (*beimWarten)(void*), void* kontext);

// Descriptors this process may still open: its soft limit less those open.
std::size_t freieDeskriptoren();

// Reader threads by the usable cores: as many at the start (none on a single
// core), up to four times as many (at least 16, at most 64) for the disk.
void leserNachKernen(unsigned& anfang, unsigned& hoechstens);

// Test seam: called by a reader right before the status call of a listed
// entry (`wo` 0) and right before a directory is opened (`wo` 1), with the
// directory text (relative to the start) and the entry's name. nullptr: none.
using Haken = void (*)(int wo, const char* verzeichnis, const char* name);
void setzeHaken(Haken haken);

}  // namespace dust::walk
