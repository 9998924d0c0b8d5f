// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/analysis/analyseauftrag.h"

#include <algorithm>
#include <new>

#include "app/common/programmzustand.h"

namespace dust {

Analyseauftrag::Analyseauftrag(const DustdirFunktionen& funktionen, std::string pfad, Anzeige& pfadAnzeige,
                               Anzeige& zahlAnzeige)
    : fn_(funktionen), pfad_(std::move(pfad)), pfadAnzeige_(pfadAnzeige), zahlAnzeige_(zahlAnzeige) {}

const DustDirHostServices& Analyseauftrag::dienste() {
  static const DustDirHostServices d{&Analyseauftrag::stringText, &Analyseauftrag::arrayReserve,
                                     &Analyseauftrag::storeEntry, &Analyseauftrag::setText};
  return d;
}

void Analyseauftrag::ausfuehren() {
  feld_.clear();
  gesamt_ = 0;
  // A cancel that came before the call would be erased by GetDirs itself.
  if (abgebrochen() || !fn_.GetDirs) return;
  const int32_t n = fn_.GetDirs(&dienste(), this, &pfad_, &feld_, &pfadAnzeige_, &zahlAnzeige_, &gesamt_);
  feld_.resize(static_cast<std::size_t>(std::clamp<int32_t>(n, 0, static_cast<int32_t>(feld_.size()))));
}

void Analyseauftrag::abbrechen() {
  abgebrochen_ = true;
  if (fn_.CancelGetDirs) fn_.CancelGetDirs();
}

const char* Analyseauftrag::stringText(void*, const void* hostString) {
  return static_cast<const std::string*>(hostString)->c_str();
}

int32_t Analyseauftrag::arrayReserve(void*, void* hostArray, int32_t gewuenscht) {
  // Room for every immediate subdirectory there is.
  auto* feld = static_cast<std::vector<Verzeichnisgroesse>*>(hostArray);
  try {
    feld->resize(static_cast<std::size_t>(std::max<int32_t>(gewuenscht, 0)));
  } catch (const std::bad_alloc&) {
    // Keeps what it had: the collector stores no more than that.
  }
  return static_cast<int32_t>(feld->size());
}

void Analyseauftrag::storeEntry(void*, void* hostArray, int32_t k, const DustDirEntry* e) {
  auto* feld = static_cast<std::vector<Verzeichnisgroesse>*>(hostArray);
  if (k < 1 || static_cast<std::size_t>(k) > feld->size() || !e) return;
  Verzeichnisgroesse& v = (*feld)[static_cast<std::size_t>(k - 1)];
  v.pfad.assign(e->path, e->path_len);
  v.tiefe = e->depth;
  v.groesse = e->size;
}

void Analyseauftrag::setText(void* host, void* control, const char* text) {
  auto* self = static_cast<Analyseauftrag*>(host);
  static_cast<Anzeige*>(control)->setzen(text);
  // Cancel reaches the collector here as well: a request made before the
  // walk began must still stop it.
  if (self->abgebrochen() && self->fn_.CancelGetDirs) self->fn_.CancelGetDirs();
}

}  // namespace dust
