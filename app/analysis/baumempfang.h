// SPDX-License-Identifier: GPL-3.0-or-later
// What the one walk of an analysis hands on, in its order, made into the
// kept tree and the largest files. The walk reports depth first: it enters
// a directory, hands on the files of the directories open on its path
// (a directory's files may come after some of its subdirectories), names
// the subdirectories it does not enter (mount points), and leaves each
// directory with the bytes and the count of its own files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/analysis/groesstedateien.h"
#include "app/analysis/verzeichnisbaum.h"

namespace dust {

struct Analysebaum {
  explicit Analysebaum(std::string wurzel) : baum(std::move(wurzel)) {}
  // How many of the largest files are kept.
  static constexpr std::size_t kGroessteAnzahl = 100;
  Verzeichnisbaum baum;
  GroessteDateien groesste{kGroessteAnzahl};
};

class Baumempfang {
 public:
  // `wurzel`: the analysed path as the file system names it. Without
  // `dateien` the walk hands on no single files: the largest files are not
  // kept (and cost nothing).
  explicit Baumempfang(std::string wurzel, bool dateien = true);

  // The walk enters a directory `tiefe` below the analysed one (1 …).
  // False (and the directory with all below it is left out) when it does
  // not fit the order or is no single name.
  bool betreten(int tiefe, std::string_view name, uint8_t merkmale = 0);
  // A subdirectory `tiefe` below the analysed one that the walk does not
  // enter (a mount point): in the tree with nothing below it.
  bool nichtBetreten(int tiefe, std::string_view name);
  // The walk leaves the directory open at `tiefe` (0 the analysed one):
  // the bytes and the count of its own files, when they were not handed on
  // one by one.
  void verlassen(int tiefe, uint64_t bytes, uint32_t dateien);
  // One file of the directory open at `tiefe`, for the tree and for the
  // largest files.
  void datei(int tiefe, std::string_view name, uint64_t groesse, int64_t mzeit);
  // One file of the directory open at `tiefe` for the largest files alone:
  // its bytes come with verlassen(). A walk that hands on only the files of
  // at least dateiSchwelle() …
  void grosseDatei(int tiefe, std::string_view name, uint64_t groesse, int64_t mzeit);
  // … (the size below which no file can be among the largest of the whole
  // tree any more) leaves that bound to fertig(): a deeper directory's list
  // is answered only when the files left out cannot belong in it.
  uint64_t dateiSchwelle() const { return dateien_ ? ergebnis_->groesste.globaleSchwelle() : UINT64_MAX; }

  // The tree with its totals and the largest files; the receiver is spent.
  std::unique_ptr<Analysebaum> fertig();

 private:
  std::unique_ptr<Analysebaum> ergebnis_;
  Baumaufbau aufbau_;
  bool dateien_;
  // Depth of the deepest directory entered and still taken (a refused one
  // blocks what lies below it).
  int offen_ = 0;
  bool schwelleGenutzt_ = false;
};

}  // namespace dust
