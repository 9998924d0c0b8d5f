// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/analysis/analyseauftrag.h"

#include <algorithm>
#include <new>

#include "app/common/programmzustand.h"
#include "platform/zeitstempel.h"

namespace dust {

Analyseauftrag::Analyseauftrag(const DustdirFunktionen& funktionen, std::string pfad, Anzeige& pfadAnzeige,
                               Anzeige& zahlAnzeige, Umfang umfang)
    : fn_(funktionen), pfad_(std::move(pfad)), pfadAnzeige_(pfadAnzeige), zahlAnzeige_(zahlAnzeige), umfang_(umfang) {}

const DustDirHostServices& Analyseauftrag::dienste(Umfang umfang) {
  static const DustDirHostServices summen{&Analyseauftrag::stringText, &Analyseauftrag::arrayReserve,
                                          &Analyseauftrag::storeEntry, &Analyseauftrag::setText, nullptr, nullptr};
  static const DustDirHostServices mitBaum{&Analyseauftrag::stringText,    &Analyseauftrag::arrayReserve,
                                           &Analyseauftrag::storeEntry,    &Analyseauftrag::setText,
                                           &Analyseauftrag::storeTreeStep, &Analyseauftrag::fileSizeWanted};
  return umfang == kNurSummen ? summen : mitBaum;
}

namespace {
// The path as the tree names it: no trailing '/' except for the root.
std::string baumwurzel(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}
}  // namespace

void Analyseauftrag::ausfuehren() {
  feld_.clear();
  gesamt_ = 0;
  baum_.reset();
  dateien_.clear();
  offen_.clear();
  voll_ = false;
  // A cancel that came before the call would be erased by GetDirs itself.
  if (abgebrochen() || !fn_.GetDirs) return;
  if (umfang_ == kBaum) empfang_ = std::make_unique<Baumempfang>(baumwurzel(pfad_));
  if (umfang_ == kAlleDateien) offen_.push_back(baumwurzel(pfad_) == "/" ? "/" : baumwurzel(pfad_) + "/");
  try {
    const int32_t n =
        fn_.GetDirs(&dienste(umfang_), this, &pfad_, &feld_, &pfadAnzeige_, &zahlAnzeige_, &gesamt_);
    feld_.resize(static_cast<std::size_t>(std::clamp<int32_t>(n, 0, static_cast<int32_t>(feld_.size()))));
    if (empfang_) baum_ = empfang_->fertig();
  } catch (const std::bad_alloc&) {
    // No memory for what is kept: the totals alone, as without a tree.
    baum_.reset();
  }
  empfang_.reset();
  offen_.clear();
}

void Analyseauftrag::storeTreeStep(void* host, const DustDirTreeStep* st) {
  auto* self = static_cast<Analyseauftrag*>(host);
  const std::string_view name(st->name ? st->name : "", st->name ? st->name_len : 0);
  if (self->empfang_) {
    Baumempfang& e = *self->empfang_;
    switch (st->kind) {
      case DUSTDIR_ENTER: e.betreten(st->depth, name); break;
      case DUSTDIR_NOT_ENTERED: e.nichtBetreten(st->depth, name); break;
      case DUSTDIR_LEAVE: e.verlassen(st->depth, st->own_size, 0); break;
      case DUSTDIR_FILE: e.grosseDatei(st->depth, name, st->own_size, st->mtime); break;
      default: break;
    }
    return;
  }
  if (self->umfang_ != kAlleDateien) return;
  // Every file as a record of its directory: the open paths by depth.
  std::vector<std::string>& offen = self->offen_;
  if (st->kind == DUSTDIR_ENTER && st->depth >= 1 && static_cast<std::size_t>(st->depth) <= offen.size()) {
    offen.resize(static_cast<std::size_t>(st->depth));
    std::string p = offen.back();
    p.append(name);
    p += '/';
    offen.push_back(std::move(p));
  } else if (st->kind == DUSTDIR_FILE && st->depth >= 0 && static_cast<std::size_t>(st->depth) < offen.size()) {
    if (self->dateien_.size() >= kHoechstDateien) {
      self->voll_ = true;
      if (self->fn_.CancelGetDirs) self->fn_.CancelGetDirs();  // enough: the list holds no more
      return;
    }
    Dateisatz s;
    s.Pfad = offen[static_cast<std::size_t>(st->depth)];
    s.Name.assign(name);
    s.Groesse = st->own_size;
    char datum[8], uhrzeit[5];
    zeitstempelTexte(static_cast<std::time_t>(st->mtime), datum, uhrzeit);
    s.Datum.assign(datum, 8);
    s.Uhrzeit.assign(uhrzeit, 5);
    self->dateien_.push_back(std::move(s));
  }
}

uint64_t Analyseauftrag::fileSizeWanted(void* host) {
  auto* self = static_cast<Analyseauftrag*>(host);
  if (self->empfang_) return self->empfang_->dateiSchwelle();
  return 0;  // every file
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
