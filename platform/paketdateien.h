// SPDX-License-Identifier: GPL-3.0-or-later
// The files that the system's package manager installed: the paths its
// database names, so that a search leaves them out and a delete run refuses
// them. Deleting one breaks the package it belongs to.
//
// A path in a package database names a file as the package installed it,
// which may run through a directory link (on a merged-/usr system "/bin/sh"
// is "/usr/bin/sh"). The index therefore keys each entry by the real
// location of its directory (device and inode, each distinct directory
// resolved once) and the exact bytes of its name; a lookup resolves its
// directory the same way. Everything below dpkg's own directory (its lock
// files, triggers, the empty md5sums of info/) belongs to the package system
// as a whole, though no list names it. Where no database exists the index
// is empty.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dust {

// Where the package databases lie. An empty root skips that database.
struct Paketquellen {
  // Debian and its derivatives: info/*.list (one path a line, the package
  // named after the file) and the diversions file (triples of lines: the
  // original path, the diverted path, the diverting package or ":").
  std::string dpkg = "/var/lib/dpkg";
  // A file of our own that keeps the index between runs (empty: none),
  // valid while the database's state is the one it was built from. Reading
  // it costs a few milliseconds where the database costs a few hundred cold.
  // A damaged, foreign or stale one is ignored and written anew.
  std::string zwischenspeicher;
  // Another database (rpm, pacman) is one more root here and one more
  // reader in paketdateien.cpp.
};

class Paketdateien {
 public:
  static constexpr uint32_t kKeinVerzeichnis = UINT32_MAX;
  // A directory that could not be resolved: whoever must decide by it refuses.
  static constexpr uint32_t kUnaufloesbar = UINT32_MAX - 1;

  // The empty index.
  Paketdateien();
  ~Paketdateien();
  Paketdateien(Paketdateien&&) noexcept;
  Paketdateien& operator=(Paketdateien&&) noexcept;

  // Reads every database of `quellen`. Never fails: a missing or unreadable
  // database (or part of one) adds nothing.
  static Paketdateien lesen(const Paketquellen& quellen);
  // The same with paketquellen().
  static Paketdateien lesen();

  bool leer() const;
  // False once the database changed since it was read (dpkg's admin
  // directory, its info/, status or diversions): a package was installed,
  // removed or diverted meanwhile, so read it again. A few stat calls. Also
  // false while a change may have come within the time stamps' resolution of
  // the reading.
  bool aktuell() const;
  // Distinct entries (directory, name) of files that exist in a directory
  // that exists; packages with at least one list.
  std::size_t anzahl() const;
  std::size_t paketanzahl() const;

  // The key of a directory that holds package entries or lies below the
  // package manager's own directory, from the status of the directory opened
  // (links followed); kKeinVerzeichnis when it is neither.
  uint32_t verzeichnis(dev_t geraet, ino_t inode) const;
  // The same for a directory path (raw bytes, a trailing "/" allowed),
  // resolved component by component where it is too long for one lookup;
  // kUnaufloesbar when it cannot be resolved as a directory at all.
  uint32_t verzeichnis(std::string_view pfad) const;
  // The package that owns `name` in the directory `schluessel`, or nullptr.
  // The text lives as long as the index; empty for a local diversion that
  // no installed package stands behind; for a file below the package
  // manager's own directory that directory's path (no package name holds a
  // "/", see istVerwaltung()).
  const std::string* paket(uint32_t schluessel, std::string_view name) const;
  // Both steps for a directory and a name; nullptr also where the directory
  // cannot be resolved, so only for what the answer merely describes (a
  // removal is decided by the directory it opened).
  const std::string* paket(std::string_view verzeichnis, std::string_view name) const;
  // The same for a full path.
  const std::string* paketVon(std::string_view pfad) const;
  // False when no entry of any directory has this name (no lookup needed);
  // true may be a false alarm. Names below the package manager's directory
  // count as they were at the reading.
  bool nameMoeglich(std::string_view name) const;

  // The owner paket() names for a file of the package manager's own state.
  static bool istVerwaltung(const std::string& besitzer) { return !besitzer.empty() && besitzer.front() == '/'; }
  // What Paketpruefer gives for a name whose directory cannot be resolved.
  static const std::string& unaufgeloest();

 private:
  struct Daten;
  std::unique_ptr<Daten> d_;
  friend class Paketaufbau;
};

// The filter of names of a kept index, read ahead of the rest of it (half a
// megabyte of 7): a file whose name it rules out is no package's, so a
// search passes it while the whole index is still being read.
class Namensfilter {
 public:
  // From the kept file of `quellen` when it is ours, current and whole up to
  // the filter (its own checksum); nullptr else. Never waits on a reading.
  static std::shared_ptr<const Namensfilter> vorab(const Paketquellen& quellen);
  // As Paketdateien::nameMoeglich() of the index that file holds.
  bool moeglich(std::string_view name) const;

 private:
  std::vector<uint64_t> bits_;
};

// Lookups of one thread that come directory by directory (a walk, a list):
// each directory is resolved once for the run of names in it.
class Paketpruefer {
 public:
  explicit Paketpruefer(const Paketdateien& index) : index_(index) {}
  // As Paketdateien::paket(), but a name that may be a package's in a
  // directory that cannot be resolved gives &Paketdateien::unaufgeloest():
  // it is refused, not passed.
  const std::string* paket(std::string_view verzeichnis, std::string_view name);

 private:
  const Paketdateien& index_;
  std::string letztes_;
  uint32_t schluessel_ = Paketdateien::kKeinVerzeichnis;
  bool gueltig_ = false;
};

// The databases the program reads: the system's (with the index kept in the
// user's cache directory), or the ones a test set.
Paketquellen paketquellen();
// $XDG_CACHE_HOME/dustbane/paketindex, else ~/.cache/dustbane/paketindex;
// empty without a home.
std::string standardZwischenspeicher();

// The index of the program, shared by every search and delete run: read once
// (at the start, in the background), handed out as long as the database has
// not changed, read again when it has. A search that comes while it is read
// waits for that one reading instead of starting its own.
class Paketindex {
 public:
  // Starts the reading in the background unless a current index is there or
  // one is being read; returns at once (a few stat calls).
  static void vorlesen();
  // The current index of paketquellen(): the one held when it is still
  // current (a few stat calls), else a new reading (the kept file first).
  static std::shared_ptr<const Paketdateien> aktuell();
  // The index held, when it is still current and no reading is going on;
  // nullptr else (then aktuell() reads). Never waits.
  static std::shared_ptr<const Paketdateien> gehalten();
  // Drops the index held (tests that change the sources).
  static void vergessen();
};
// Tests hand in a fixture database (nullopt: the system's again).
void setzePaketquellen(std::optional<Paketquellen> quellen);
// Called on the thread of the program's reading (Paketindex) before it
// reads: a test may hold that reading there.
void setzePaketindexHalt(std::function<void()> halt);
// The checksum that ends a kept file, over the bytes before it: a test that
// forges a file seals it with this, so that the checks behind it are reached.
uint64_t zwischenspeicherPruefsumme(const char* daten, std::size_t laenge);

}  // namespace dust
