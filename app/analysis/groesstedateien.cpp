// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/analysis/groesstedateien.h"

#include <algorithm>
#include <functional>

#include "app/lists/dateisatz.h"
#include "platform/zeitstempel.h"

namespace dust {

namespace {

// The order of every list of largest files: larger first, then by directory, then by name.
bool vorRang(uint64_t groesseA, Verzeichnisbaum::Index verzeichnisA, std::string_view nameA, uint64_t groesseB,
             Verzeichnisbaum::Index verzeichnisB, std::string_view nameB) {
  if (groesseA != groesseB) return groesseA > groesseB;
  if (verzeichnisA != verzeichnisB) return verzeichnisA < verzeichnisB;
  // Two equal files give false in both directions, as the standard heap and sort algorithms
  // require of their comparison.
  return nameA < nameB;
}

}  // namespace

bool groesserAls(const GrosseDatei& a, const GrosseDatei& b) {
  return vorRang(a.groesse, a.verzeichnis, a.name, b.groesse, b.verzeichnis, b.name);
}

// Example with K = 3 and the sizes 9, 7, 5: a file of 6 ranks before the 5 and replaces it, a file
// of 4 is refused and changes nothing.
bool Bestenliste::anbieten(Verzeichnisbaum::Index verzeichnis, std::string_view name, uint64_t groesse,
                           int64_t mzeit) {
  // std heaps keep the largest by the comparison at the front: with
  // groesserAls the front is the smallest of the K.
  if (k_ == 0) return false;
  if (n_ == k_) {
    const GrosseDatei& kleinste = platz_.front();
    if (!vorRang(groesse, verzeichnis, name, kleinste.groesse, kleinste.verzeichnis, kleinste.name)) return false;
    // Moves the smallest file to the last used slot, which the new file then overwrites, reusing
    // the memory of its name.
    std::pop_heap(platz_.begin(), platz_.begin() + static_cast<std::ptrdiff_t>(n_), groesserAls);
    --n_;
  }
  // Grows only when no spare slot is left, so there are never more than K slots, even after
  // leeren().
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

// Reads names from puffer_, so it is valid only for entries of open lists. Entries of kept lists
// have offsets into namen_ and must not be passed here.
bool GroessteDateien::vor(const Eintrag& a, const Eintrag& b) const {
  return vorRang(a.groesse, a.verzeichnis, std::string_view(puffer_.data() + a.namenOrt, a.namenLaenge), b.groesse,
                 b.verzeichnis, std::string_view(puffer_.data() + b.namenOrt, b.namenLaenge));
}

bool GroessteDateien::nehmen(Offen& o, const Eintrag& e) {
  // Only a strictly smaller size is refused; an equal one may still win by directory or name.
  if (k_ == 0 || (o.gekuerzt && e.groesse < o.schwelle)) return false;
  if (o.n == o.eintraege.size()) o.eintraege.emplace_back();
  o.eintraege[o.n++] = e;
  ++lebend_;
  // Cutting at 2 K rather than at every entry spreads the cost: with K = 100 a cut at 200 entries
  // leaves room for 100 more before the next.
  if (o.n == 2 * k_) kuerzen(o);
  return true;
}

void GroessteDateien::kuerzen(Offen& o) {
  if (o.n <= k_) return;
  const auto anfang = o.eintraege.begin();
  // Puts the K-th best at position K - 1 and the better ones before it, in no particular order.
  // That is enough here and cheaper than sorting.
  std::nth_element(anfang, anfang + static_cast<std::ptrdiff_t>(k_ - 1), anfang + static_cast<std::ptrdiff_t>(o.n),
                   [this](const Eintrag& a, const Eintrag& b) { return vor(a, b); });
  lebend_ -= o.n - k_;
  o.n = k_;
  o.gekuerzt = true;
  o.schwelle = o.eintraege[k_ - 1].groesse;  // the K-th best is the smallest kept
}

void GroessteDateien::eigene(Offen& o, std::string_view name, uint64_t groesse, int64_t mzeit) {
  if (k_ == 0) return;
  // The length is stored in one byte, so a longer name is cut to 255 bytes.
  const std::size_t laenge = std::min<std::size_t>(name.size(), 255);
  // Compacts for two reasons: offsets have to fit in 32 bits, and names of dropped entries pile
  // up. With 100 live entries the second limit is 4 * 101 * 64 + 1048576 = 1074432 bytes. It must
  // happen before the offset of the new name is taken below.
  if (puffer_.size() > UINT32_MAX - 256 || puffer_.size() > 4 * (lebend_ + 1) * 64 + (1u << 20)) verdichten();
  const Eintrag e{groesse, mzeit, o.knoten, static_cast<uint32_t>(puffer_.size()), static_cast<uint8_t>(laenge)};
  // Appended before nehmen(), because a cut in there already compares the new entry by name. If
  // the entry is refused, its name stays behind as garbage until the next compaction.
  puffer_.append(name.data(), laenge);
  // A file of the directory's own means the list is no longer just that of one child, so it cannot
  // be shared.
  if (nehmen(o, e)) o.quelle = kGemischt;
}

void GroessteDateien::verdichten() {
  // Only the open lists' names live; copy them into a fresh arena.
  std::string neu;
  neu.reserve(lebend_ * 32 + 4096);
  for (std::size_t t = 0; t < tiefe_; ++t) {
    Offen& o = offen_[t];
    for (std::size_t i = 0; i < o.n; ++i) {
      Eintrag& e = o.eintraege[i];
      const uint32_t ort = static_cast<uint32_t>(neu.size());
      neu.append(puffer_, e.namenOrt, e.namenLaenge);
      e.namenOrt = ort;
    }
  }
  puffer_ = std::move(neu);
}

// With depths 0, 1 and 2 open, entering at depth 1 first leaves 2 and then 1, each merged into its
// parent, and then reuses slot 1 for the new directory.
void GroessteDateien::betreten(Verzeichnisbaum::Index knoten, int tiefe) {
  const std::size_t t = static_cast<std::size_t>(std::max(tiefe, 0));
  if (t > tiefe_) return;  // no parent open at that depth: not depth first
  while (tiefe_ > t) verlassen();
  if (tiefe_ == offen_.size()) offen_.emplace_back();
  Offen& o = offen_[tiefe_++];
  o.knoten = knoten;
  o.n = 0;
  o.gekuerzt = false;
  o.schwelle = 0;
  o.dateien = 0;
  o.quelle = Verzeichnisbaum::kKein;
}

void GroessteDateien::fertig() {
  while (tiefe_ > 0) verlassen();
  // Kept lists have their names in namen_, so this arena is no longer needed.
  puffer_.clear();
  puffer_.shrink_to_fit();
}

void GroessteDateien::verlassen() {
  // Lowered first: from here on tiefe_ == 0 means that the root is being left, and the parent is
  // at tiefe_ - 1. The slot itself stays valid, since offen_ does not shrink.
  Offen& o = offen_[--tiefe_];
  kuerzen(o);
  // The entries leave the count here; those the parent takes are counted again by nehmen().
  lebend_ -= o.n;

  if (o.dateien > behaltenAb_ || tiefe_ == 0) {
    const auto kind = o.quelle != kGemischt && o.quelle != Verzeichnisbaum::kKein ? welcheListe_.find(o.quelle)
                                                                                   : welcheListe_.end();
    // An equal count shows that none of the child's entries was refused or cut. If the child kept
    // 100 and only 98 are here, the list is stored separately.
    if (kind != welcheListe_.end() && listen_[kind->second].size() == o.n) {
      welcheListe_.emplace(o.knoten, kind->second);  // the child's list, unchanged
    } else {
      // Works on a copy, because the merge below still needs the entries with their offsets into
      // puffer_. Sorting comes before the offsets are rewritten, as vor() reads names from
      // puffer_.
      std::vector<Eintrag> liste(o.eintraege.begin(), o.eintraege.begin() + static_cast<std::ptrdiff_t>(o.n));
      std::sort(liste.begin(), liste.end(), [this](const Eintrag& a, const Eintrag& b) { return vor(a, b); });
      for (Eintrag& e : liste) {
        const uint32_t ort = static_cast<uint32_t>(namen_.size());
        namen_.append(puffer_, e.namenOrt, e.namenLaenge);
        e.namenOrt = ort;
      }
      welcheListe_.emplace(o.knoten, static_cast<uint32_t>(listen_.size()));
      listen_.push_back(std::move(liste));
    }
  }
  if (tiefe_ == 0) return;

  Offen& e = offen_[tiefe_ - 1];
  // Passes on the count of the whole subtree, which the parent's own comparison with behaltenAb_
  // needs.
  e.dateien += o.dateien;
  for (std::size_t i = 0; i < o.n; ++i) {
    // An entry taken now may still be cut later: then the list is no
    // longer the child's alone, and counts as mixed (it is stored, not shared).
    if (!nehmen(e, o.eintraege[i])) continue;
    if (e.quelle == Verzeichnisbaum::kKein) {
      e.quelle = o.knoten;
    } else if (e.quelle != o.knoten) {
      e.quelle = kGemischt;
    }
  }
}

// Called only for a size that belongs among the K largest. With K = 3 and 5, 7, 9 stored, 8
// replaces the 5 and globaleSchwelle() rises from 5 to 7.
void GroessteDateien::global(uint64_t groesse) {
  const auto kleiner = std::greater<uint64_t>();
  if (alleGroessen_.size() == k_) {
    std::pop_heap(alleGroessen_.begin(), alleGroessen_.end(), kleiner);
    alleGroessen_.back() = groesse;
  } else {
    alleGroessen_.push_back(groesse);
  }
  std::push_heap(alleGroessen_.begin(), alleGroessen_.end(), kleiner);
}

std::optional<std::vector<GrosseDatei>> GroessteDateien::unter(Verzeichnisbaum::Index knoten) const {
  const auto it = welcheListe_.find(knoten);
  if (it == welcheListe_.end()) return std::nullopt;
  const std::vector<Eintrag>& liste = listen_[it->second];
  // Kept lists are sorted, so back() is the smallest. With K = 100 and a limit of 5000, a full
  // list ending at 6000 is answered, while one with 80 entries is not.
  if (untergrenze_ > 0 && knoten != 0 && (liste.size() < k_ || liste.back().groesse < untergrenze_)) {
    return std::nullopt;  // files left out by the walk may belong in it
  }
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

std::vector<Dateisatz> AlsFundliste(const Verzeichnisbaum& baum, const std::vector<GrosseDatei>& dateien) {
  std::vector<Dateisatz> r;
  r.reserve(dateien.size());
  for (const GrosseDatei& d : dateien) {
    if (d.verzeichnis >= baum.anzahl()) continue;  // not of this tree
    Dateisatz s;
    s.Pfad = baum.pfad(d.verzeichnis);
    // The root's path may already end in "/"; a second one must not follow.
    if (s.Pfad.empty() || s.Pfad.back() != '/') s.Pfad += '/';
    s.Name = d.name;
    s.Groesse = d.groesse;
    char datum[8], uhrzeit[5];
    zeitstempelTexte(static_cast<std::time_t>(d.mzeit), datum, uhrzeit);
    // The lengths are given explicitly, so the two buffers need no terminating zero.
    s.Datum.assign(datum, 8);
    s.Uhrzeit.assign(uhrzeit, 5);
    r.push_back(std::move(s));
  }
  return r;
}

}  // namespace dust
