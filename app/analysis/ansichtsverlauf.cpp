// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/analysis/ansichtsverlauf.h"

#include <algorithm>

namespace dust {

void Ansichtsverlauf::neuerBaum(const Verzeichnisbaum* baum, Index knoten) {
  baum_ = baum;
  // A null tree or an index past its end falls back to node 0, the root.
  aktuell_ = baum && knoten < baum->anzahl() ? knoten : 0;
  // Old steps are indices into the previous tree and would name other nodes in this one.
  zurueck_.clear();
}

namespace {
// Whether a node and every one above it are still in the tree.
bool imBaum(const Verzeichnisbaum& b, Verzeichnisbaum::Index k) {
  // Node 0 is never tested, so the root always counts as present; the climb in nachNeuemLauf
  // relies on this to end.
  for (; k != 0; k = b.eltern(k)) {
    if (b.merkmale(k) & Verzeichnisbaum::kVerworfen) return false;
  }
  return true;
}
}  // namespace

bool Ansichtsverlauf::nachNeuemLauf() {
  if (!baum_) return false;
  // With steps 0, 4, 0 and node 4 discarded, 0, 0 remains and shrinks to a single 0.
  std::erase_if(zurueck_, [this](Index k) { return !imBaum(*baum_, k); });
  // Neighbours that came together when something between them went.
  zurueck_.erase(std::unique(zurueck_.begin(), zurueck_.end()), zurueck_.end());
  // Taken before the climb to a surviving ancestor, so false tells the caller that the view moved.
  const bool da = imBaum(*baum_, aktuell_);
  while (!imBaum(*baum_, aktuell_)) aktuell_ = baum_->eltern(aktuell_);
  // A step back to where one stands is none.
  while (!zurueck_.empty() && zurueck_.back() == aktuell_) zurueck_.pop_back();
  return da;
}

bool Ansichtsverlauf::oeffnen(Index knoten) {
  if (!baum_ || knoten >= baum_->anzahl() || knoten == aktuell_) return false;
  zurueck_.push_back(aktuell_);
  aktuell_ = knoten;
  return true;
}

bool Ansichtsverlauf::zurueck() {
  if (zurueck_.empty()) return false;
  aktuell_ = zurueck_.back();
  zurueck_.pop_back();
  return true;
}

bool Ansichtsverlauf::hoch() {
  if (!kannHoch()) return false;
  // Going up is itself recorded as a step, so zurueck returns to the child.
  return oeffnen(baum_->eltern(aktuell_));
}

std::string Ansichtsverlauf::pfad() const { return baum_ ? baum_->pfad(aktuell_) : std::string(); }

std::string Ansichtsverlauf::titel() const { return "Analysiert: " + pfad(); }

std::string Ansichtsverlauf::pfadzeile() const {
  if (!baum_) return {};
  std::vector<Index> kette;
  // Collected from the node upwards without the root, hence the reverse walk below: 7 under 3
  // gives 7, 3 and prints root, 3, 7.
  for (Index k = aktuell_; k != 0; k = baum_->eltern(k)) kette.push_back(k);
  std::string z = baum_->pfad(0);
  for (auto it = kette.rbegin(); it != kette.rend(); ++it) {
    z += " \u203a ";
    z += baum_->name(*it);
  }
  return z;
}

}  // namespace dust
