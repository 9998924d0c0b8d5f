// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/analysis/baumempfang.h"

namespace dust {

// The builder is handed the tree inside ergebnis_, so ergebnis_ has to stay declared before
// aufbau_ in the class. The analysed directory itself is node 0 at depth 0 and is entered here,
// because the walk reports from depth 1 on.
Baumempfang::Baumempfang(std::string wurzel, bool dateien)
    : ergebnis_(std::make_unique<Analysebaum>(std::move(wurzel))), aufbau_(ergebnis_->baum), dateien_(dateien) {
  if (dateien_) ergebnis_->groesste.betreten(0, 0);
}

bool Baumempfang::betreten(int tiefe, std::string_view name, uint8_t merkmale) {
  const Verzeichnisbaum::Index k = aufbau_.verzeichnis(tiefe, name, merkmale);
  if (k == Verzeichnisbaum::kKein) {
    // A refusal at depth 2 with offen_ at 3 lowers offen_ to 1, so files and totals reported for
    // depth 2 or deeper are dropped until a directory is accepted there again.
    offen_ = std::min(offen_, tiefe - 1);
    return false;
  }
  offen_ = tiefe;
  if (dateien_) ergebnis_->groesste.betreten(k, tiefe);
  return true;
}

bool Baumempfang::nichtBetreten(int tiefe, std::string_view name) {
  const Verzeichnisbaum::Index k = aufbau_.verzeichnis(tiefe, name, Verzeichnisbaum::kNichtBetreten);
  if (k == Verzeichnisbaum::kKein) return false;
  // Open in the builder now, but nothing comes below it: its parent stays
  // the deepest open directory for the files.
  offen_ = tiefe - 1;
  return true;
}

void Baumempfang::verlassen(int tiefe, uint64_t bytes, uint32_t dateien) {
  if (tiefe < 0 || tiefe > offen_) return;  // left out, or never entered
  // Zero for both means there is nothing to add, as when the files came one by one through
  // datei().
  if (dateien > 0 || bytes > 0) aufbau_.dateiIn(static_cast<std::size_t>(tiefe), bytes, dateien);
}

void Baumempfang::datei(int tiefe, std::string_view name, uint64_t groesse, int64_t mzeit) {
  if (tiefe < 0 || tiefe > offen_) return;
  aufbau_.dateiIn(static_cast<std::size_t>(tiefe), groesse);
  if (dateien_) ergebnis_->groesste.dateiIn(static_cast<std::size_t>(tiefe), name, groesse, mzeit);
}

void Baumempfang::grosseDatei(int tiefe, std::string_view name, uint64_t groesse, int64_t mzeit) {
  if (!dateien_ || tiefe < 0 || tiefe > offen_) return;
  ergebnis_->groesste.dateiIn(static_cast<std::size_t>(tiefe), name, groesse, mzeit);
  schwelleGenutzt_ = true;
}

std::unique_ptr<Analysebaum> Baumempfang::fertig() {
  ergebnis_->baum.fertig();
  if (dateien_) {
    // After grosseDatei() the files below the threshold are unknown here, so the bound must be set
    // before the lists are finished.
    if (schwelleGenutzt_) ergebnis_->groesste.untergrenze(ergebnis_->groesste.globaleSchwelle());
    ergebnis_->groesste.fertig();
  }
  return std::move(ergebnis_);
}

}  // namespace dust
