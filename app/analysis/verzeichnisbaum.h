// SPDX-License-Identifier: GPL-3.0-or-later
// The directory tree one walk leaves behind: every directory below the
// analysed one with the size of its own files and its total, in a record of
// a few words, names in one arena. Drilling down into any directory of it
// needs no new walk.
//
// Records are numbered in the order they were added; a parent always comes
// before its children (the walk is depth first), so the totals are one pass
// from the back. Storage grows in blocks: no copy of the whole when a large
// tree grows, and at most one block of slack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dust {

class Verzeichnisbaum {
 public:
  using Index = uint32_t;
  static constexpr Index kKein = UINT32_MAX;

  // Flags of a directory.
  enum Merkmal : uint8_t {
    kNichtBetreten = 1,  // a mount point or beyond the walk's reach: size 0
    kUnlesbar = 2,       // could not be listed (entirely or in part)
    kVerworfen = 4,      // replaced by a new walk: no longer in the tree
  };

  // `wurzel` is the analysed path as the file system names it ("/" or
  // without a trailing "/"; an empty one counts as "/"); it is node 0.
  explicit Verzeichnisbaum(std::string wurzel);
  Verzeichnisbaum(Verzeichnisbaum&&) noexcept;
  Verzeichnisbaum& operator=(Verzeichnisbaum&&) noexcept;
  ~Verzeichnisbaum();

  // --- building ----------------------------------------------------------
  // A new directory `name` (one path component, 1 … 255 bytes) below
  // `eltern`, which must already be there. Children keep the order in which
  // they were added. kKein when `name` is no single component or the tree
  // is full (2^32 − 1 nodes or 4 GB of names).
  // `nach`, when known, is the last child of `eltern` so far (a builder that
  // keeps its path has it): it saves the look-up.
  Index hinzufuegen(Index eltern, std::string_view name, uint8_t merkmale = 0, Index nach = kKein);
  // Files of the directory itself.
  void eigeneDateien(Index knoten, uint64_t bytes, uint32_t anzahl = 1);
  void merkmalSetzen(Index knoten, uint8_t merkmal);
  // A new walk of `knoten` is to replace what is below it: its children
  // leave the tree (their records stay, unreachable, flagged kVerworfen)
  // and its own files are forgotten. Build the new content with a
  // Baumaufbau at `knoten`, then call fertig(). Everything above keeps its
  // place; its totals change with fertig().
  void leeren(Index knoten);
  // Adds the totals up (from the back: parents come first). Queries of
  // totals are valid after it; building may go on and fertig() be called
  // again.
  void fertig();

  // --- queries ----------------------------------------------------------
  std::size_t anzahl() const { return anzahl_; }
  Index eltern(Index k) const;  // kKein for the root
  std::string_view name(Index k) const;  // empty for the root
  uint64_t eigeneGroesse(Index k) const;
  uint64_t gesamt(Index k) const;
  uint32_t dateien(Index k) const;
  uint8_t merkmale(Index k) const;
  // Depth below the root (0 for the root itself).
  int tiefe(Index k) const;

  // Children in the order they were added, and sorted by total, largest
  // first (equal totals: in the order added).
  std::vector<Index> kinder(Index k) const;
  std::vector<Index> kinderNachGroesse(Index k) const;
  Index erstesKind(Index k) const;
  Index naechstesGeschwister(Index k) const;

  // The full path of a node: the root's path, "/" and the names below it.
  std::string pfad(Index k) const;
  // The node of a full path (the root's path or below it, no trailing "/"
  // except for the root "/"); nullopt when it is not in the tree.
  std::optional<Index> suchen(std::string_view pfad) const;
  // Whether `k` lies below `oben` (or is it).
  bool darunter(Index k, Index oben) const;

  // Bytes held for nodes and names (what the tree costs, without the object).
  std::size_t speicher() const;

 private:
  struct Knoten;
  struct Block;
  Knoten& knoten(Index k);
  const Knoten& knoten(Index k) const;

  std::string wurzel_;
  // Blocks of nodes and of names; the first of each grows by doubling (a
  // small tree stays small), the others are allocated whole.
  std::vector<std::vector<Knoten>> knotenBloecke_;
  std::vector<std::vector<char>> namenBloecke_;
  std::size_t anzahl_ = 0;
  // The last child of recently appended-to parents (direct-mapped by
  // index): a depth-first build appends to the directories on its path, so
  // children keep their order without a word per node for the last child.
  struct Letztes {
    Index eltern = kKein, kind = kKein;
  };
  std::unique_ptr<Letztes[]> letzte_;
};

// Builds a tree from a depth-first stream, as a walk reports it: each
// directory with its depth below the root (1 for an immediate
// subdirectory) and its name, or its full path; each directory after its
// parent. Files go to the directory reported last.
class Baumaufbau {
 public:
  // Builds below `wurzel` (depths count from it), after the children it
  // already has.
  explicit Baumaufbau(Verzeichnisbaum& baum, Verzeichnisbaum::Index wurzel = 0);
  // The directory at `tiefe` (1 …, at most one more than the last one's)
  // below the last directory reported at `tiefe` − 1. kKein when the depth
  // does not fit or the name is no single component.
  Verzeichnisbaum::Index verzeichnis(int tiefe, std::string_view name, uint8_t merkmale = 0);
  // The same from the full path (below the path of the builder's root).
  Verzeichnisbaum::Index verzeichnisPfad(std::string_view pfad, uint8_t merkmale = 0);
  // A file of the directory reported last (the root before any; nowhere
  // when that one was refused).
  void datei(uint64_t groesse) {
    if (aktuell_ != Verzeichnisbaum::kKein) baum_.eigeneDateien(aktuell_, groesse);
  }
  // A file of the open directory at `tiefe` (0 the root, up to the depth
  // reported last): a walk may hand on a directory's files after it went
  // into its subdirectories. False when no directory is open there.
  bool dateiIn(std::size_t tiefe, uint64_t groesse, uint32_t anzahl = 1) {
    if (tiefe >= pfad_.size()) return false;
    baum_.eigeneDateien(pfad_[tiefe].knoten, groesse, anzahl);
    return true;
  }
  // The open directory at `tiefe`, kKein when there is none.
  Verzeichnisbaum::Index offen(std::size_t tiefe) const {
    return tiefe < pfad_.size() ? pfad_[tiefe].knoten : Verzeichnisbaum::kKein;
  }
  Verzeichnisbaum::Index aktuell() const { return aktuell_; }

 private:
  struct Offen {
    Verzeichnisbaum::Index knoten, letztesKind;
  };
  Verzeichnisbaum& baum_;
  std::vector<Offen> pfad_;  // the open directories, root first
  Verzeichnisbaum::Index aktuell_ = 0;
  std::string wurzel_;
};

}  // namespace dust
