// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/analysis/groesstedateien.h"

#include <algorithm>

namespace dust {

bool groesserAls(const GrosseDatei& a, const GrosseDatei& b) {
  if (a.groesse != b.groesse) return a.groesse > b.groesse;
  if (a.verzeichnis != b.verzeichnis) return a.verzeichnis < b.verzeichnis;
  return a.name < b.name;
}

bool Bestenliste::anbieten(Verzeichnisbaum::Index verzeichnis, std::string_view name, uint64_t groesse,
                           int64_t mzeit) {
  // std heaps keep the largest by the comparison at the front: with
  // groesserAls the front is the smallest of the K.
  if (k_ == 0) return false;
  const auto vorne = [&](const GrosseDatei& f) {
    if (groesse != f.groesse) return groesse > f.groesse;
    if (verzeichnis != f.verzeichnis) return verzeichnis < f.verzeichnis;
    return name < std::string_view(f.name);
  };
  if (n_ == k_) {
    if (!vorne(platz_.front())) return false;
    std::pop_heap(platz_.begin(), platz_.begin() + static_cast<std::ptrdiff_t>(n_), groesserAls);
    --n_;
  }
  if (n_ == platz_.size()) platz_.emplace_back();
  GrosseDatei& d = platz_[n_++];
  d.verzeichnis = verzeichnis;
  d.name.assign(name);
  d.groesse = groesse;
  d.mzeit = mzeit;
  std::push_heap(platz_.begin(), platz_.begin() + static_cast<std::ptrdiff_t>(n_), groesserAls);
  return true;
}

std::vector<GrosseDatei> Bestenliste::sortiert() const {
  std::vector<GrosseDatei> r(begin(), end());
  std::sort(r.begin(), r.end(), groesserAls);
  return r;
}

GroessteDateien::GroessteDateien(std::size_t k, uint64_t behaltenAb) : k_(k), behaltenAb_(behaltenAb) {}

void GroessteDateien::betreten(Verzeichnisbaum::Index knoten, int tiefe) {
  const std::size_t t = static_cast<std::size_t>(std::max(tiefe, 0));
  while (tiefe_ > t) verlassen();
  if (tiefe_ == offen_.size()) offen_.push_back({0, Bestenliste(k_), 0, Verzeichnisbaum::kKein});
  Offen& o = offen_[tiefe_++];
  o.knoten = knoten;
  o.liste.leeren();
  o.dateien = 0;
  o.quelle = Verzeichnisbaum::kKein;
}

void GroessteDateien::fertig() {
  while (tiefe_ > 0) verlassen();
}

void GroessteDateien::verlassen() {
  Offen& o = offen_[--tiefe_];

  if (o.dateien > behaltenAb_ || tiefe_ == 0) {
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
      welcheListe_.emplace(o.knoten, static_cast<uint32_t>(listen_.size()));
      listen_.push_back(std::move(liste));
    }
  }
  if (tiefe_ == 0) return;

  Offen& e = offen_[tiefe_ - 1];
  e.dateien += o.dateien;
  for (const GrosseDatei& d : o.liste) {
    if (!e.liste.lohnt(d.groesse) || !e.liste.anbieten(d)) continue;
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
