// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/analysis/verzeichnisbaum.h"

#include <algorithm>
#include <cstring>

namespace dust {

namespace {
// Records and names sit in blocks and are addressed by number, not by pointer, so a growing tree
// needn't copy what its full blocks hold. A number splits by division: record 70000 is slot 4464
// of block 1. Records are appended and stay in place even when discarded, so an index keeps its
// meaning, and a parent's index is below those of its children. fertig(), darunter() and the
// sorting by size rest on that order.
constexpr std::size_t kKnotenJeBlock = std::size_t{1} << 16;
constexpr std::size_t kNamenJeBlock = std::size_t{1} << 20;
constexpr std::size_t kLetzte = 256;
// As 64 bits, so that the "+ 1" in hinzufuegen() gives 2^32 instead of wrapping to 0.
constexpr uint64_t kNamenGrenze = UINT32_MAX;  // offsets are 32 bits
}  // namespace

// 40 bytes: three links, the name's place, the file count, the flags and two
// sizes.
struct Verzeichnisbaum::Knoten {
  Index eltern = kKein;
  Index erstesKind = kKein;
  Index naechstes = kKein;
  uint32_t namenOrt = 0;  // offset into the arena (blocks of kNamenJeBlock)
  uint32_t dateien = 0;
  // One byte is enough because hinzufuegen() refuses names longer than 255 bytes.
  uint8_t namenLaenge = 0;
  uint8_t merkmale = 0;
  uint64_t eigene = 0;
  // Own bytes plus those of everything below; worked out by fertig() and out of date after later
  // changes until it runs again.
  uint64_t gesamt = 0;
};
// With 8-byte links the padded record would grow from 40 to 56 bytes.
static_assert(sizeof(Verzeichnisbaum::Index) == 4);

Verzeichnisbaum::Verzeichnisbaum(std::string wurzel)
    : wurzel_(wurzel.empty() ? std::string("/") : std::move(wurzel)), letzte_(new Letztes[kLetzte]) {
  // Record 0 is the root. It has no parent and no name in the arena; its path is wurzel_.
  knotenBloecke_.emplace_back(1);
  anzahl_ = 1;
}
// Moves and destructor are defined here because Knoten is complete only in this file.
Verzeichnisbaum::Verzeichnisbaum(Verzeichnisbaum&&) noexcept = default;
Verzeichnisbaum& Verzeichnisbaum::operator=(Verzeichnisbaum&&) noexcept = default;
Verzeichnisbaum::~Verzeichnisbaum() = default;

Verzeichnisbaum::Knoten& Verzeichnisbaum::knoten(Index k) {
  return knotenBloecke_[k / kKnotenJeBlock][k % kKnotenJeBlock];
}
const Verzeichnisbaum::Knoten& Verzeichnisbaum::knoten(Index k) const {
  return knotenBloecke_[k / kKnotenJeBlock][k % kKnotenJeBlock];
}

Verzeichnisbaum::Index Verzeichnisbaum::hinzufuegen(Index eltern, std::string_view name, uint8_t merkmale,
                                                     Index nach) {
  // Every refusal comes before the first change to the tree, so kKein means that nothing was
  // added. Requiring an existing parent also gives each child a higher index than its parent.
  // Names already used below `eltern` aren't looked for.
  if (eltern >= anzahl_ || name.empty() || name.size() > 255 || name == "." || name == ".." ||
      name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
      anzahl_ >= kKein) {
    return kKein;
  }
  // The name goes into the last block, or a new one: a name never straddles.
  if (namenBloecke_.empty() || namenBloecke_.back().size() + name.size() > kNamenJeBlock) {
    // Allows 4096 blocks of 1 MiB, whose last byte has the offset 2^32 - 1.
    if ((namenBloecke_.size() + 1) * kNamenJeBlock > kNamenGrenze + 1) return kKein;
    namenBloecke_.emplace_back();
    // The first block grows as needed, which keeps a small tree small, but growing may move it: a
    // view from name() into it can dangle after the next addition. Later blocks get their full
    // capacity at once and stay put.
    if (namenBloecke_.size() > 1) namenBloecke_.back().reserve(kNamenJeBlock);
  }
  std::vector<char>& namen = namenBloecke_.back();
  // Earlier blocks count as full even when their end stayed unused; name() divides by the same
  // block size to find the place again.
  const uint32_t ort = static_cast<uint32_t>((namenBloecke_.size() - 1) * kNamenJeBlock + namen.size());
  namen.insert(namen.end(), name.begin(), name.end());

  if (anzahl_ % kKnotenJeBlock == 0) {
    knotenBloecke_.emplace_back();
    knotenBloecke_.back().reserve(kKnotenJeBlock);
  }
  knotenBloecke_.back().emplace_back();
  const Index neu = static_cast<Index>(anzahl_++);
  // References to records are taken only after the append, which may have moved the first block.
  Knoten& n = knoten(neu);
  n.eltern = eltern;
  n.namenOrt = ort;
  n.namenLaenge = static_cast<uint8_t>(name.size());
  n.merkmale = merkmale;

  // Append as the last child: from the cache, else along the sibling chain.
  Letztes& l = letzte_[(eltern * 2654435761u) % kLetzte];
  Knoten& e = knoten(eltern);
  if (e.erstesKind == kKein) {
    e.erstesKind = neu;
  } else {
    // `nach` must be a child of `eltern`; this isn't checked. It need not be the last one, as the
    // loop walks on to the end of the chain. Without a hint or a cache hit the walk starts at the
    // first child, which is slow for directories with many children.
    Index letztes = nach != kKein ? nach : l.eltern == eltern ? l.kind : e.erstesKind;
    while (knoten(letztes).naechstes != kKein) letztes = knoten(letztes).naechstes;
    knoten(letztes).naechstes = neu;
  }
  // Parents that share a slot overwrite each other; the stored parent tells a hit from such a
  // collision.
  l = {eltern, neu};
  return neu;
}

// Adds to what is there, so a directory's files may arrive in several calls. The count stops at
// UINT32_MAX instead of wrapping.
void Verzeichnisbaum::eigeneDateien(Index k, uint64_t bytes, uint32_t anzahl) {
  Knoten& n = knoten(k);
  n.eigene += bytes;
  n.dateien = n.dateien > UINT32_MAX - anzahl ? UINT32_MAX : n.dateien + anzahl;
}

void Verzeichnisbaum::merkmalSetzen(Index k, uint8_t merkmal) { knoten(k).merkmale |= merkmal; }

// Empties a directory so that it can be filled again. Its old children are cut off and marked, but
// their records stay in memory; `k` keeps its index and its place among its siblings. Only direct
// children need the mark, since fertig() stops their whole subtree's sum there.
void Verzeichnisbaum::leeren(Index k) {
  if (k >= anzahl_) return;
  Knoten& n = knoten(k);
  for (Index c = n.erstesKind; c != kKein; c = knoten(c).naechstes) knoten(c).merkmale |= kVerworfen;
  n.erstesKind = kKein;
  n.eigene = 0;
  n.dateien = 0;
  n.merkmale &= static_cast<uint8_t>(~(kUnlesbar | kNichtBetreten));
  for (std::size_t i = 0; i < kLetzte; ++i) {
    if (letzte_[i].eltern == k) letzte_[i] = {};
  }
}

// Going backwards, a directory's total is complete before it is added to its parent. With own
// sizes 10 for the root, 5 for record 1 and 7 for its child 2, record 1 gets 12 and the root 22.
// Totals restart from the own sizes, so it may run again after changes.
void Verzeichnisbaum::fertig() {
  for (std::size_t i = 0; i < anzahl_; ++i) knoten(static_cast<Index>(i)).gesamt = knoten(static_cast<Index>(i)).eigene;
  // A discarded record still adds up its own (unreachable) subtree, but
  // nothing of it reaches the tree.
  for (std::size_t i = anzahl_; i-- > 1;) {
    const Knoten& n = knoten(static_cast<Index>(i));
    if (!(n.merkmale & kVerworfen)) knoten(n.eltern).gesamt += n.gesamt;
  }
}

Verzeichnisbaum::Index Verzeichnisbaum::eltern(Index k) const { return knoten(k).eltern; }
std::string_view Verzeichnisbaum::name(Index k) const {
  if (k == 0) return {};
  const Knoten& n = knoten(k);
  return {namenBloecke_[n.namenOrt / kNamenJeBlock].data() + n.namenOrt % kNamenJeBlock, n.namenLaenge};
}
uint64_t Verzeichnisbaum::eigeneGroesse(Index k) const { return knoten(k).eigene; }
uint64_t Verzeichnisbaum::gesamt(Index k) const { return knoten(k).gesamt; }
uint32_t Verzeichnisbaum::dateien(Index k) const { return knoten(k).dateien; }
uint8_t Verzeichnisbaum::merkmale(Index k) const { return knoten(k).merkmale; }
Verzeichnisbaum::Index Verzeichnisbaum::erstesKind(Index k) const { return knoten(k).erstesKind; }
Verzeichnisbaum::Index Verzeichnisbaum::naechstesGeschwister(Index k) const { return knoten(k).naechstes; }

int Verzeichnisbaum::tiefe(Index k) const {
  int t = 0;
  for (; k != 0; k = knoten(k).eltern) ++t;
  return t;
}

std::vector<Verzeichnisbaum::Index> Verzeichnisbaum::kinder(Index k) const {
  std::vector<Index> r;
  for (Index c = knoten(k).erstesKind; c != kKein; c = knoten(c).naechstes) r.push_back(c);
  return r;
}

// Uses the totals, so fertig() must have run since the last change.
std::vector<Verzeichnisbaum::Index> Verzeichnisbaum::kinderNachGroesse(Index k) const {
  // Children are added in order, so their indexes ascend along the chain:
  // sorting by (total descending, index) is the stable sort by total.
  std::vector<std::pair<uint64_t, Index>> paare;
  for (Index c = knoten(k).erstesKind; c != kKein; c = knoten(c).naechstes) paare.emplace_back(knoten(c).gesamt, c);
  std::sort(paare.begin(), paare.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::vector<Index> r;
  r.reserve(paare.size());
  for (const auto& p : paare) r.push_back(p.second);
  return r;
}

std::string Verzeichnisbaum::pfad(Index k) const {
  std::vector<Index> kette;
  for (; k != 0; k = knoten(k).eltern) kette.push_back(k);
  std::string p = wurzel_;
  for (auto it = kette.rbegin(); it != kette.rend(); ++it) {
    // A root of "/" already ends in the separator: "/usr", not "//usr".
    if (p.empty() || p.back() != '/') p += '/';
    p += name(*it);
  }
  return p;
}

// The reverse of pfad(), comparing names level by level along the sibling chains. Only the exact
// spelling is found: doubled or trailing slashes give nullopt. Among equal names the first added
// wins.
std::optional<Verzeichnisbaum::Index> Verzeichnisbaum::suchen(std::string_view p) const {
  if (p == wurzel_) return Index{0};
  std::string_view w = wurzel_;
  if (p.size() <= w.size() || p.substr(0, w.size()) != w) return std::nullopt;
  std::string_view rest = p.substr(w.size());
  if (w.empty() || w.back() != '/') {
    // Below a root "/home", "/homes" shares the prefix but lies outside. `rest` isn't empty here,
    // as `p` is longer than the root.
    if (rest.front() != '/') return std::nullopt;
    rest.remove_prefix(1);
  }
  if (rest.empty()) return std::nullopt;
  Index k = 0;
  while (!rest.empty()) {
    const std::size_t schnitt = rest.find('/');
    const std::string_view teil = rest.substr(0, schnitt);
    if (teil.empty()) return std::nullopt;
    Index c = knoten(k).erstesKind;
    while (c != kKein && name(c) != teil) c = knoten(c).naechstes;
    if (c == kKein) return std::nullopt;
    k = c;
    if (schnitt == std::string_view::npos) break;
    rest.remove_prefix(schnitt + 1);
    if (rest.empty()) return std::nullopt;  // a trailing "/"
  }
  return k;
}

// Also true for `oben` itself. With `oben` 5 and `k` 9 whose parent is 4, the climb stops at 4 and
// the answer is no.
bool Verzeichnisbaum::darunter(Index k, Index oben) const {
  // Parents come before their children: no need to climb past `oben`.
  while (k > oben) k = knoten(k).eltern;
  return k == oben;
}

// Counts reserved capacity, not just what is filled; the root's path string is left out.
std::size_t Verzeichnisbaum::speicher() const {
  std::size_t s = 0;
  for (const auto& b : knotenBloecke_) s += b.capacity() * sizeof(Knoten);
  for (const auto& b : namenBloecke_) s += b.capacity();
  return s + knotenBloecke_.capacity() * sizeof(knotenBloecke_[0]) + namenBloecke_.capacity() * sizeof(namenBloecke_[0]) +
         kLetzte * sizeof(Letztes);
}

// Takes directories in listing order, each parent before its contents. pfad_ is the chain of open
// directories: entry 0 is the start, entry n the open one at depth n. An index outside the tree
// starts at the root.
Baumaufbau::Baumaufbau(Verzeichnisbaum& baum, Verzeichnisbaum::Index wurzel)
    : baum_(baum), aktuell_(wurzel < baum.anzahl() ? wurzel : 0) {
  pfad_.push_back({aktuell_, Verzeichnisbaum::kKein});
  for (Verzeichnisbaum::Index c = baum.erstesKind(aktuell_); c != Verzeichnisbaum::kKein;
       c = baum.naechstesGeschwister(c)) {
    // Ends at the last existing child, so that new ones are appended after it without another
    // walk.
    pfad_.back().letztesKind = c;
  }
  wurzel_ = baum.pfad(aktuell_);
}

Verzeichnisbaum::Index Baumaufbau::verzeichnis(int tiefe, std::string_view name, uint8_t merkmale) {
  if (tiefe < 1 || static_cast<std::size_t>(tiefe) > pfad_.size()) {
    aktuell_ = Verzeichnisbaum::kKein;  // its files go nowhere
    return Verzeichnisbaum::kKein;
  }
  // Closes everything at this depth or deeper. After "a" and "a/b" the chain has three entries; a
  // "c" at depth 1 cuts it to the start, which becomes the parent.
  pfad_.resize(static_cast<std::size_t>(tiefe));
  Offen& eltern = pfad_.back();
  const Verzeichnisbaum::Index neu = baum_.hinzufuegen(eltern.knoten, name, merkmale, eltern.letztesKind);
  // Refused: neither it nor anything below it is in the tree (its
  // children find no parent at its depth), and its files go nowhere.
  aktuell_ = neu;
  if (neu == Verzeichnisbaum::kKein) return neu;
  // Must come before the push_back, which may move the entries and leave `eltern` dangling.
  eltern.letztesKind = neu;
  pfad_.push_back({neu, Verzeichnisbaum::kKein});
  return neu;
}

// Turns a full path into depth and last name: with the start "/home", "/home/a/b" becomes depth 2
// and "b". The names in between aren't compared with the open chain, so the paths must come in
// listing order.
Verzeichnisbaum::Index Baumaufbau::verzeichnisPfad(std::string_view pfad, uint8_t merkmale) {
  if (pfad.size() <= wurzel_.size() || pfad.substr(0, wurzel_.size()) != wurzel_) return Verzeichnisbaum::kKein;
  std::string_view rest = pfad.substr(wurzel_.size());
  // wurzel_ isn't empty, because the tree replaces an empty root by "/".
  if (wurzel_.back() != '/') {
    if (rest.front() != '/') return Verzeichnisbaum::kKein;
    rest.remove_prefix(1);
  }
  const int tiefe = 1 + static_cast<int>(std::count(rest.begin(), rest.end(), '/'));
  const std::size_t schnitt = rest.rfind('/');
  return verzeichnis(tiefe, schnitt == std::string_view::npos ? rest : rest.substr(schnitt + 1), merkmale);
}

}  // namespace dust
