// SPDX-License-Identifier: GPL-3.0-or-later
// Where an analysis window stands in its tree: the shown directory, the way
// back ("Zurück") and up ("Übergeordnetes Verzeichnis"), and the texts that
// say where one is.
#pragma once

#include <string>
#include <vector>

#include "app/analysis/verzeichnisbaum.h"

namespace dust {

class Ansichtsverlauf {
 public:
  using Index = Verzeichnisbaum::Index;

  // Starts at the root of `baum` (node 0), with no way back.
  explicit Ansichtsverlauf(const Verzeichnisbaum* baum = nullptr) : baum_(baum) {}
  // A new tree (after a new walk): shows `knoten` of it, the way back is
  // gone (its nodes belong to the old tree).
  void neuerBaum(const Verzeichnisbaum* baum, Index knoten = 0);
  // After part of the tree was walked again (Verzeichnisbaum::leeren): the
  // way back forgets the directories that are gone; when the shown one is
  // gone, its nearest ancestor still in the tree is shown. True when the
  // shown directory is still there.
  bool nachNeuemLauf();

  Index aktuell() const { return aktuell_; }
  // Shows `knoten` (a directory of the tree); the directory shown before is
  // the way back. False (and nothing changes) for the one shown or one that
  // is not in the tree.
  bool oeffnen(Index knoten);
  // Back to the directory shown before. False when there is none.
  bool zurueck();
  // To the parent of the shown directory (the way back remembers where one
  // came from). False at the root of the tree.
  bool hoch();
  bool kannZurueck() const { return !zurueck_.empty(); }
  bool kannHoch() const { return baum_ && aktuell_ != 0; }

  // The full path of the shown directory.
  std::string pfad() const;
  // The window's caption: "Analysiert: " and the path.
  std::string titel() const;
  // The path line: the analysed directory, then each step below it,
  // separated by " › ".
  std::string pfadzeile() const;

 private:
  const Verzeichnisbaum* baum_;
  Index aktuell_ = 0;
  std::vector<Index> zurueck_;
};

}  // namespace dust
