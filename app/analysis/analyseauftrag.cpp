// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/analysis/analyseauftrag.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

#include "app/common/programmzustand.h"
#include "platform/zeitstempel.h"

namespace dust {

Analyseauftrag::Analyseauftrag(const DustdirFunktionen& funktionen, std::string pfad, Anzeige& pfadAnzeige,
                               Anzeige& zahlAnzeige, Umfang umfang)
    : fn_(funktionen), pfad_(std::move(pfad)), pfadAnzeige_(pfadAnzeige), zahlAnzeige_(zahlAnzeige), umfang_(umfang) {}

struct Analyseauftrag::Aufbau {
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::string> bloecke;
  bool ende = false;
  std::string block;  // the one being filled, the walk's alone
  // The builder's smallest wanted file, for the library.
  std::atomic<uint64_t> schwelle{0};
  std::thread faden;
  static constexpr std::size_t kBlock = 64 * 1024;

  void abgeben() {
    if (block.empty()) return;
    {
      const std::lock_guard<std::mutex> l(m);
      bloecke.push_back(std::move(block));
    }
    cv.notify_one();
    block.clear();
    block.reserve(kBlock + 512);
  }
  void beenden() {
    abgeben();
    {
      const std::lock_guard<std::mutex> l(m);
      ende = true;
    }
    cv.notify_one();
    if (faden.joinable()) faden.join();
  }
};

Analyseauftrag::~Analyseauftrag() {
  if (aufbau_) aufbau_->beenden();
}

// One step in a block: kind, depth, name length, then size and time, then
// the name's bytes.
namespace {
struct Kopf {
  int32_t art;
  int16_t tiefe;
  uint16_t laenge;
  uint64_t groesse;
  int64_t zeit;
};
}  // namespace

void Analyseauftrag::aufbauen(const std::string& block) {
  Baumempfang& e = *empfang_;
  std::size_t i = 0;
  while (i + sizeof(Kopf) <= block.size()) {
    Kopf k;
    std::memcpy(&k, block.data() + i, sizeof k);
    i += sizeof k;
    const std::string_view name(block.data() + i, std::min<std::size_t>(k.laenge, block.size() - i));
    i += name.size();
    switch (k.art) {
      case DUSTDIR_ENTER: e.betreten(k.tiefe, name); break;
      case DUSTDIR_NOT_ENTERED: e.nichtBetreten(k.tiefe, name); break;
      case DUSTDIR_LEAVE: e.verlassen(k.tiefe, k.groesse, 0); break;
      case DUSTDIR_FILE:
        e.grosseDatei(k.tiefe, name, k.groesse, k.zeit);
        aufbau_->schwelle.store(e.dateiSchwelle(), std::memory_order_relaxed);
        break;
      default: break;
    }
  }
}

const DustDirHostServices& Analyseauftrag::dienste(Umfang umfang) {
  static const DustDirHostServices summen{&Analyseauftrag::stringText, &Analyseauftrag::arrayReserve,
                                          &Analyseauftrag::storeEntry, &Analyseauftrag::setText, nullptr, nullptr,
                                          nullptr};
  static const DustDirHostServices mitBaum{&Analyseauftrag::stringText,    &Analyseauftrag::arrayReserve,
                                           &Analyseauftrag::storeEntry,    &Analyseauftrag::setText,
                                           &Analyseauftrag::storeTreeStep, &Analyseauftrag::fileSizeWanted,
                                           &Analyseauftrag::largestFilesWanted};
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
  if (umfang_ == kBaum) {
    empfang_ = std::make_unique<Baumempfang>(baumwurzel(pfad_));
    aufbau_ = std::make_unique<Aufbau>();
    aufbau_->block.reserve(Aufbau::kBlock + 512);
    aufbau_->faden = std::thread([this] {
      Aufbau& a = *aufbau_;
      for (;;) {
        std::string block;
        {
          std::unique_lock<std::mutex> l(a.m);
          a.cv.wait(l, [&] { return a.ende || !a.bloecke.empty(); });
          if (a.bloecke.empty()) return;
          block = std::move(a.bloecke.front());
          a.bloecke.pop_front();
        }
        try {
          aufbauen(block);
        } catch (const std::bad_alloc&) {
          // Without memory the tree is incomplete: none is kept (below).
          const std::lock_guard<std::mutex> l(a.m);
          a.bloecke.clear();
          a.ende = true;
          empfangFehlt_ = true;
          return;
        }
      }
    });
  }
  if (umfang_ == kAlleDateien) offen_.push_back(baumwurzel(pfad_) == "/" ? "/" : baumwurzel(pfad_) + "/");
  try {
    const int32_t n =
        fn_.GetDirs(&dienste(umfang_), this, &pfad_, &feld_, &pfadAnzeige_, &zahlAnzeige_, &gesamt_);
    feld_.resize(static_cast<std::size_t>(std::clamp<int32_t>(n, 0, static_cast<int32_t>(feld_.size()))));
    if (aufbau_) aufbau_->beenden();
    if (empfang_ && !empfangFehlt_) baum_ = empfang_->fertig();
  } catch (const std::bad_alloc&) {
    // No memory for what is kept: the totals alone, as without a tree.
    baum_.reset();
  }
  if (aufbau_) aufbau_->beenden();
  aufbau_.reset();
  empfang_.reset();
  offen_.clear();
}

void Analyseauftrag::storeTreeStep(void* host, const DustDirTreeStep* st) {
  auto* self = static_cast<Analyseauftrag*>(host);
  const std::string_view name(st->name ? st->name : "", st->name ? st->name_len : 0);
  if (self->aufbau_) {
    Aufbau& a = *self->aufbau_;
    const Kopf k{st->kind, st->depth, static_cast<uint16_t>(std::min<std::size_t>(name.size(), 255)), st->own_size,
                 st->mtime};
    // Appended, not resized and overwritten: the block's room is reserved.
    a.block.append(reinterpret_cast<const char*>(&k), sizeof k);
    a.block.append(name.data(), k.laenge);
    if (a.block.size() >= Aufbau::kBlock) a.abgeben();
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

uint32_t Analyseauftrag::largestFilesWanted(void* host) {
  // The tree keeps the largest files alone; all files are wanted otherwise.
  return static_cast<Analyseauftrag*>(host)->aufbau_ ? static_cast<uint32_t>(Analysebaum::kGroessteAnzahl) : 0;
}

uint64_t Analyseauftrag::fileSizeWanted(void* host) {
  auto* self = static_cast<Analyseauftrag*>(host);
  if (self->aufbau_) return self->aufbau_->schwelle.load(std::memory_order_relaxed);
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
