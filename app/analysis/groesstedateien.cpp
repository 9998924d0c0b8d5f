// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/analysis/groesstedateien.h"

#include <algorithm>

namespace dust {

bool groesserAls(const GrosseDatei& a, const GrosseDatei& b) {
  if (a.groesse != b.groesse) return a.groesse > b.groesse;
  if (a.verzeichnis != b.verzeichnis) return a.verzeichnis < b.verzeichnis;
  return a.name < b.name;
}

bool Bestenliste::anbieten(GrosseDatei d) {
  // std heaps keep the largest by the comparison at the front: with
  // groesserAls the front is the smallest of the K.
  if (k_ == 0) return false;
  if (heap_.size() < k_) {
    heap_.push_back(std::move(d));
    std::push_heap(heap_.begin(), heap_.end(), groesserAls);
    return true;
  }
  if (!groesserAls(d, heap_.front())) return false;
  std::pop_heap(heap_.begin(), heap_.end(), groesserAls);
  heap_.back() = std::move(d);
  std::push_heap(heap_.begin(), heap_.end(), groesserAls);
  return true;
}

std::vector<GrosseDatei> Bestenliste::sortiert() const {
  std::vector<GrosseDatei> r = heap_;
  std::sort(r.begin(), r.end(), groesserAls);
  return r;
}

GroessteDateien::GroessteDateien(std::size_t k, uint64_t behaltenAb) : k_(k), behaltenAb_(behaltenAb) {}

void GroessteDateien::eigene(std::string_view name, uint64_t groesse, int64_t mzeit) {
  Offen& o = offen_.back();
  if (o.liste.anbieten({o.knoten, std::string(name), groesse, mzeit})) o.quelle = kGemischt;
}

void GroessteDateien::betreten(Verzeichnisbaum::Index knoten, int tiefe) {
  const std::size_t t = static_cast<std::size_t>(std::max(tiefe, 0));
  while (offen_.size() > t) verlassen();
  offen_.push_back({knoten, Bestenliste(k_), 0, Verzeichnisbaum::kKein});
}

void GroessteDateien::fertig() {
  while (!offen_.empty()) verlassen();
}

void GroessteDateien::verlassen() {
  Offen o = std::move(offen_.back());
  offen_.pop_back();

  if (o.dateien > behaltenAb_ || offen_.empty()) {
    const auto kind = o.quelle != kGemischt && o.quelle != Verzeichnisbaum::kKein ? welcheListe_.find(o.quelle)
                                                                                   : welcheListe_.end();
    if (kind != welcheListe_.end() && listen_[kind->second].size() == o.liste.size()) {
      welcheListe_.emplace(o.knoten, kind->second);  // the child's list, unchanged
    } else {
      std::vector<Eintrag> liste;
      liste.reserve(o.liste.size());
      for (const GrosseDatei& d : o.liste.sortiert()) {
        liste.push_back({d.groesse, d.mzeit, d.verzeichnis, static_cast<uint32_t>(namen_.size()),
                         static_cast<uint8_t>(std::min<std::size_t>(d.name.size(), 255))});
        namen_.append(d.name, 0, liste.back().namenLaenge);
      }
      liste.shrink_to_fit();
      welcheListe_.emplace(o.knoten, static_cast<uint32_t>(listen_.size()));
      listen_.push_back(std::move(liste));
    }
  }
  if (offen_.empty()) return;

  Offen& e = offen_.back();
  e.dateien += o.dateien;
  for (GrosseDatei& d : o.liste.herausnehmen()) {
    if (!e.liste.lohnt(d.groesse) || !e.liste.anbieten(std::move(d))) continue;
    if (e.quelle == Verzeichnisbaum::kKein) {
      e.quelle = o.knoten;
    } else if (e.quelle != o.knoten) {
      e.quelle = kGemischt;
    }
  }
}

std::optional<std::vector<GrosseDatei>> GroessteDateien::unter(Verzeichnisbaum::Index knoten) const {
  const auto it = welcheListe_.find(knoten);
  if (it == welcheListe_.end()) return std::nullopt;
  std::vector<GrosseDatei> r;
  r.reserve(listen_[it->second].size());
  for (const Eintrag& e : listen_[it->second]) {
    r.push_back({e.verzeichnis, namen_.substr(e.namenOrt, e.namenLaenge), e.groesse, e.mzeit});
  }
  return r;
}

std::size_t GroessteDateien::speicher() const {
  std::size_t s = namen_.capacity() + listen_.capacity() * sizeof(listen_[0]);
  for (const auto& l : listen_) s += l.capacity() * sizeof(Eintrag);
  // An unordered_map node: the pair, a link and the cached hash, plus its bucket.
  s += welcheListe_.size() * (sizeof(std::pair<const Verzeichnisbaum::Index, uint32_t>) + 2 * sizeof(void*)) +
       welcheListe_.bucket_count() * sizeof(void*);
  return s;
}

}  // namespace dust
