// SPDX-License-Identifier: GPL-3.0-or-later
// The largest files of an analysis, kept during its one walk.
//
// Every directory open on the walk's path has a bounded list of the K
// largest files of its subtree so far (a buffer of 2 K, cut down to the K
// best whenever it fills: a few comparisons per file, no heap); a file is
// offered to its own directory's list only, and costs one comparison once
// the list was cut and the file is smaller than the smallest kept. When
// the walk leaves a directory its list is merged into its parent's. The list of a directory
// is kept for later questions when its subtree holds more than
// `behaltenAb` files; a smaller subtree is read again on demand (it is
// small by definition), which keeps the memory to the large directories.
// A kept list that came unchanged from one child is shared with it, so a
// chain of directories costs one list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/analysis/verzeichnisbaum.h"

namespace dust {

// One file: its directory's node, its name, size and time of last write.
struct GrosseDatei {
  Verzeichnisbaum::Index verzeichnis = 0;
  std::string name;
  uint64_t groesse = 0;
  int64_t mzeit = 0;
  bool operator==(const GrosseDatei&) const = default;
};

// The order of a list: larger first; equal sizes by directory, then name
// (a fixed order, whatever the walk's).
bool groesserAls(const GrosseDatei& a, const GrosseDatei& b);

// The K largest of the files offered (a min-heap of K). Slots are reused:
// once warm, offering a file allocates nothing.
class Bestenliste {
 public:
  explicit Bestenliste(std::size_t k = 100) : k_(k) {}
  // Whether a file of this size may be taken now (cheap; offer it then:
  // an equal size may still win by its order).
  bool lohnt(uint64_t groesse) const { return k_ > 0 && (n_ < k_ || groesse >= platz_.front().groesse); }
  // Takes the file when it is among the K largest so far; true if taken.
  bool anbieten(Verzeichnisbaum::Index verzeichnis, std::string_view name, uint64_t groesse, int64_t mzeit);
  bool anbieten(const GrosseDatei& d) { return anbieten(d.verzeichnis, d.name, d.groesse, d.mzeit); }
  std::size_t size() const { return n_; }
  // The files, largest first.
  std::vector<GrosseDatei> sortiert() const;
  // The files in heap order.
  const GrosseDatei* begin() const { return platz_.data(); }
  const GrosseDatei* end() const { return platz_.data() + n_; }
  // Empty again, keeping its slots.
  void leeren() { n_ = 0; }

 private:
  std::size_t k_;
  std::size_t n_ = 0;
  std::vector<GrosseDatei> platz_;  // [0, n_) a min-heap by groesserAls; the rest spare
};

class GroessteDateien {
 public:
  // `k` files per list; lists are kept for subtrees of more than
  // `behaltenAb` files (the root's always).
  explicit GroessteDateien(std::size_t k = 100, uint64_t behaltenAb = 1000);

  // The walk enters directory `knoten` at `tiefe` below the root (the root
  // itself is entered at the start with depth 0). Depth first: its parent
  // is the directory open at `tiefe` − 1; deeper ones are left.
  void betreten(Verzeichnisbaum::Index knoten, int tiefe);
  // A file of the directory entered last.
  void datei(std::string_view name, uint64_t groesse, int64_t mzeit) { dateiIn(tiefe_ - 1, name, groesse, mzeit); }
  // A file of the open directory at `tiefe` (the walk may hand a
  // directory's files on after it entered its subdirectories).
  void dateiIn(std::size_t tiefe, std::string_view name, uint64_t groesse, int64_t mzeit) {
    if (tiefe >= tiefe_) return;
    Offen& o = offen_[tiefe];
    ++o.dateien;
    if (k_ > 0 && (alleGroessen_.size() < k_ || groesse > alleGroessen_.front())) global(groesse);
    if (!o.gekuerzt || groesse >= o.schwelle) eigene(o, name, groesse, mzeit);
  }
  // The walk is over: every open directory is left.
  void fertig();

  // The K-th largest size offered so far (0 until K were): no file smaller
  // than it can be among the K largest of the whole tree. A walk may hand
  // on only files of at least this size (its readers ask now and then)...
  uint64_t globaleSchwelle() const { return alleGroessen_.size() < k_ ? 0 : alleGroessen_.front(); }
  // ... and then says, when it is over, the smallest size it handed on for
  // sure (files below may have been left out). A list is then answered only
  // when that cannot have changed it: it holds K files, none smaller than
  // this. The root's list always qualifies.
  void untergrenze(uint64_t groesse) { untergrenze_ = groesse; }

  // The K largest files below `knoten` (its own too), largest first;
  // nullopt when its list was not kept (a subtree of few files: read it
  // again). Valid after fertig().
  std::optional<std::vector<GrosseDatei>> unter(Verzeichnisbaum::Index knoten) const;
  // How many lists are stored (shared ones once).
  std::size_t gehalten() const { return listen_.size(); }
  // Bytes of the kept lists (entries and names).
  std::size_t speicher() const;

 private:
  // One file in a list: 32 bytes, its name in an arena.
  struct Eintrag {
    uint64_t groesse;
    int64_t mzeit;
    Verzeichnisbaum::Index verzeichnis;
    uint32_t namenOrt;
    uint8_t namenLaenge;
  };
  struct Offen {
    Verzeichnisbaum::Index knoten = 0;
    std::vector<Eintrag> eintraege;  // [0, n) in no order, at most 2 K; the rest spare
    std::size_t n = 0;
    // Once cut: the size of the smallest of the K kept (a smaller file never
    // gets in any more).
    bool gekuerzt = false;
    uint64_t schwelle = 0;
    uint64_t dateien = 0;
    // The one child whose list is all this one took so far; kKein before
    // anything came, kGemischt once two sources did.
    Verzeichnisbaum::Index quelle = Verzeichnisbaum::kKein;
  };
  static constexpr Verzeichnisbaum::Index kGemischt = Verzeichnisbaum::kKein - 1;

  void eigene(Offen& o, std::string_view name, uint64_t groesse, int64_t mzeit);
  void global(uint64_t groesse);
  bool nehmen(Offen& o, const Eintrag& e);
  void kuerzen(Offen& o);
  bool vor(const Eintrag& a, const Eintrag& b) const;  // a before b in a list
  void verdichten();
  void verlassen();

  std::size_t k_;
  uint64_t behaltenAb_;
  // The open directories, root first: [0, tiefe_) in use, the rest kept
  // for their slots.
  std::vector<Offen> offen_;
  std::size_t tiefe_ = 0;
  // Names of the entries of the open lists; compacted when mostly garbage.
  std::string puffer_;
  std::size_t lebend_ = 0;  // entries in the open lists
  std::vector<uint64_t> alleGroessen_;  // min-heap of the K largest sizes offered
  uint64_t untergrenze_ = 0;
  std::vector<std::vector<Eintrag>> listen_;
  std::unordered_map<Verzeichnisbaum::Index, uint32_t> welcheListe_;
  std::string namen_;
};

// The files as records of a result list (directory path with its final
// "/", name, size, local date and time of the last write), in their order.
struct Dateisatz;
std::vector<Dateisatz> AlsFundliste(const Verzeichnisbaum& baum, const std::vector<GrosseDatei>& dateien);

}  // namespace dust
