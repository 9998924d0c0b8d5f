// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/analysis/ansichtsverlauf.h"

namespace dust {

void Ansichtsverlauf::neuerBaum(const Verzeichnisbaum* baum, Index knoten) {
  baum_ = baum;
  aktuell_ = baum && knoten < baum->anzahl() ? knoten : 0;
  zurueck_.clear();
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
  return oeffnen(baum_->eltern(aktuell_));
}

std::string Ansichtsverlauf::pfad() const { return baum_ ? baum_->pfad(aktuell_) : std::string(); }

std::string Ansichtsverlauf::titel() const { return "Analysiert: " + pfad(); }

std::string Ansichtsverlauf::pfadzeile() const {
  if (!baum_) return {};
  std::vector<Index> kette;
  for (Index k = aktuell_; k != 0; k = baum_->eltern(k)) kette.push_back(k);
  std::string z = baum_->pfad(0);
  for (auto it = kette.rbegin(); it != kette.rend(); ++it) {
    z += " \u203a ";
    z += baum_->name(*it);
  }
  return z;
}

}  // namespace dust
