// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/fundlistenmodell.h"

#include <QFile>
#include <QFont>
#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <numeric>

#include "app/common/hilfsmittel.h"
#include "app/common/zahltext.h"
#include "app/lists/gruppen.h"

namespace dust {

// Turns result records into a Qt table and keeps its rows, found positions and byte total in step.
// Free functions produce cell texts, colours and sort orders as position lists, and the model
// applies such a list through umordnen. saetze_ and nummern_ run in parallel, so code that
// inserts, erases or moves in one must do the same in the other, between the matching begin and
// end signals of Qt. Group balance and kind of list are computed on demand and dropped when
// records are added, replaced or removed.
QString Spaltentitel(int spalte) {
  switch (spalte) {
    case 0: return QStringLiteral("Nr.");
    case 1: return QStringLiteral("Name");
    case 2: return QStringLiteral("Größe ");
    case 3: return QStringLiteral("Datum");
    case 4: return QStringLiteral("Zeit");
    case kGruppenspalte: return QStringLiteral("Gruppe");
  }
  return {};
}

Qt::Alignment Spaltenausrichtung(int spalte) {
  return (spalte == 1 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
}

// Column 0 uses only nummer and the others use only satz, so a caller wanting the name may pass
// any nummer, as the tooltip does with 0. An unknown column gives an empty text.
QString Zellentext(const Dateisatz& satz, int nummer, int spalte) {
  switch (spalte) {
    // Widened before adding, so even INT_MAX cannot overflow.
    case 0: return mitVorzeichen(qint64(nummer) + 1);
    // Names are shown exactly as the file system holds them (a Linux name
    // may end with a blank), decoded from the locale.
    case 1: return QFile::decodeName(QByteArray::fromStdString(satz.vollerPfad()));
    case 2: return QString::number(satz.Groesse);
    case 3: return QString::fromStdString(satz.Datum);
    case 4: return QString::fromStdString(satz.Uhrzeit);
    // Group 0 means the record belongs to no group, and its cell stays blank.
    case kGruppenspalte: return satz.Gruppe == 0 ? QString() : QString::number(satz.Gruppe);
  }
  return {};
}

QColor UngeradeZeilenfarbe(const QPalette& palette) {
  const QColor text = palette.color(QPalette::Active, QPalette::Text);
  // The fixed yellow wins whenever the text is readable on it, which keeps light grids uniform
  // whatever their exact base colour.
  if (Kontrastverhaeltnis(text, kUngeradeZeilenfarbe) >= kLesbarerKontrast) return kUngeradeZeilenfarbe;
  // As much yellow as the text allows; the base alone is the palette's own pair.
  const QColor basis = palette.color(QPalette::Active, QPalette::Base);
  // Tries shares of 20, 18 and so on down to 2 percent and takes the first that is readable, hence
  // the strongest. On a black base, 20 percent gives (51, 51, 25) in integer arithmetic.
  for (int anteil = 20; anteil > 0; anteil -= 2) {
    const auto mischen = [anteil](int b, int g) { return (b * (100 - anteil) + g * anteil) / 100; };
    const QColor c(mischen(basis.red(), 255), mischen(basis.green(), 255), mischen(basis.blue(), 128));
    if (Kontrastverhaeltnis(text, c) >= kLesbarerKontrast) return c;
  }
  return basis;
}

namespace {

bool ziffer(char c) { return c >= '0' && c <= '9'; }

// Up to two digits at i (-1 when there is none), then one separator.
int zahlLesen(const std::string& s, std::size_t& i, int* ziffern = nullptr) {
  int wert = -1, n = 0;
  // The first digit replaces the -1 and the second shifts it: "07" gives 0, then 7. Stopping after
  // two digits leaves the rest of a longer number for the next call.
  for (; n < 2 && i < s.size() && ziffer(s[i]); ++n, ++i) wert = (wert < 0 ? 0 : wert * 10) + (s[i] - '0');
  if (ziffern) *ziffern = n;
  // Any single non-digit counts as a separator. A digit is left in place, which is how Zeitpunkt
  // recognises a four-digit year.
  if (i < s.size() && !ziffer(s[i])) ++i;
  return wert;
}

}  // namespace

// Reads day, month and year in turn through the shared index i, so the order of the calls is the
// order of the fields. INT64_MIN marks a text that is no date; a missing hour or minute becomes 0
// instead.
int64_t Zeitpunkt(const std::string& datum, const std::string& uhrzeit) {
  std::size_t i = 0;
  const int tag = zahlLesen(datum, i);
  const int monat = zahlLesen(datum, i);
  int ziffern = 0;
  // For "05.03.2024" this reads 20 with two digits and stops before "24"; the second read below
  // then makes 20 * 100 + 24 = 2024. For "05.03.24" nothing is left, and the century rule applies.
  int jahr = zahlLesen(datum, i, &ziffern);
  if (tag < 1 || tag > 31 || monat < 1 || monat > 12 || jahr < 0) return INT64_MIN;
  // A four-digit year (a hand-edited list) counts as it is written.
  if (int rest = 0; ziffern == 2 && i < datum.size() && ziffer(datum[i]) && (rest = zahlLesen(datum, i, &ziffern)) >= 0 &&
                    ziffern == 2)
    jahr = jahr * 100 + rest;
  else
    jahr += jahr >= 69 ? 1900 : 2000;
  std::size_t k = 0;
  const int stunde = std::max(zahlLesen(uhrzeit, k), 0);
  const int minute = std::max(zahlLesen(uhrzeit, k), 0);
  // Calendar order is all that counts: 31 days a month leave no overlap.
  return ((int64_t(jahr) * 12 + (monat - 1)) * 31 + (tag - 1)) * 1440 + int64_t(stunde) * 60 + minute;
}

namespace {

// Byte order of Pfad + Name without joining them.
int pfadVergleich(const Dateisatz& a, const Dateisatz& b) {
  // Both records are walked as two pieces each; ta and tb name the current piece, ia and ib the
  // offset in it. The views point into the records, so nothing is allocated per comparison.
  const std::string_view teileA[2] = {a.Pfad, a.Name}, teileB[2] = {b.Pfad, b.Name};
  std::size_t ta = 0, tb = 0, ia = 0, ib = 0;
  for (;;) {
    while (ta < 2 && ia == teileA[ta].size()) ++ta, ia = 0;
    while (tb < 2 && ib == teileB[tb].size()) ++tb, ib = 0;
    // Reached with equal bytes so far: the path that has ended is a prefix of the other and sorts
    // first, and 0 means both ended together.
    if (ta == 2 || tb == 2) return (ta == 2 ? 0 : 1) - (tb == 2 ? 0 : 1);
    // Compares up to the nearer piece end. With "/a/" + "b.txt" against "/a/b/" + "c", three equal
    // bytes come first, then "b." against "b/", where '.' is below '/', so the first path is
    // smaller. Finished and empty pieces were skipped above, so n is at least 1 and the loop
    // advances.
    const std::size_t n = std::min(teileA[ta].size() - ia, teileB[tb].size() - ib);
    if (const int c = std::memcmp(teileA[ta].data() + ia, teileB[tb].data() + ib, n); c != 0) return c;
    ia += n;
    ib += n;
  }
}

}  // namespace

// Sorts positions and leaves the records alone; FolgeAnwenden does the moving. A column without a
// sort rule returns the present order. For column 0 absteigend has no effect, and so does a
// nummern of the wrong length.
std::vector<uint32_t> Sortierfolge(const std::vector<Dateisatz>& liste, const std::vector<uint32_t>& nummern,
                                   int spalte, bool absteigend) {
  std::vector<uint32_t> folge(liste.size());
  std::iota(folge.begin(), folge.end(), 0u);
  if (spalte == 0) {
    // Found positions are distinct: a plain sort gives the found order.
    if (nummern.size() == liste.size())
      std::sort(folge.begin(), folge.end(), [&](uint32_t a, uint32_t b) { return nummern[a] < nummern[b]; });
    return folge;
  }
  // Keys computed once: a comparison must be cheap for a full list.
  auto sortieren = [&](auto schluessel) {
    using S = decltype(schluessel(liste.front()));
    std::vector<S> k(liste.size());
    // Keys are indexed by record position, not by rank, so they stay valid while folge is being
    // rearranged.
    for (std::size_t i = 0; i < liste.size(); ++i) k[i] = schluessel(liste[i]);
    if (absteigend)
      std::stable_sort(folge.begin(), folge.end(), [&](uint32_t a, uint32_t b) { return k[b] < k[a]; });
    else
      std::stable_sort(folge.begin(), folge.end(), [&](uint32_t a, uint32_t b) { return k[a] < k[b]; });
  };
  if (liste.empty()) return folge;
  switch (spalte) {
    case 1:
      if (absteigend)
        std::stable_sort(folge.begin(), folge.end(),
                         [&](uint32_t a, uint32_t b) { return pfadVergleich(liste[b], liste[a]) < 0; });
      else
        std::stable_sort(folge.begin(), folge.end(),
                         [&](uint32_t a, uint32_t b) { return pfadVergleich(liste[a], liste[b]) < 0; });
      break;
    case 2: sortieren([](const Dateisatz& s) { return s.Groesse; }); break;
    case 3:
    // Both columns share one key, so sorting by time still goes by date first.
    case 4: sortieren([](const Dateisatz& s) { return Zeitpunkt(s.Datum, s.Uhrzeit); }); break;
  }
  return folge;
}

// Does nothing when the lengths differ. The found positions follow only if there is one per
// record.
void FolgeAnwenden(std::vector<Dateisatz>& liste, std::vector<uint32_t>& nummern, const std::vector<uint32_t>& folge) {
  if (folge.size() != liste.size()) return;
  std::vector<Dateisatz> neu;
  neu.reserve(liste.size());
  // Each record is moved out, so a position occurring twice in folge would yield an emptied record
  // the second time.
  for (const uint32_t p : folge) neu.push_back(std::move(liste[p]));
  liste = std::move(neu);
  if (nummern.size() == folge.size()) {
    std::vector<uint32_t> n(folge.size());
    for (std::size_t i = 0; i < folge.size(); ++i) n[i] = nummern[folge[i]];
    nummern = std::move(n);
  }
}

// Needs distinct numbers. For 4, 0, 2 the marks are 1, 0, 1, 0, 1 and the running count turns them
// into ranks 0, 1, 1, 2, 2, so the result is 2, 0, 1. This takes linear time without a sort.
void NummernVerdichten(std::vector<uint32_t>& nummern) {
  if (nummern.empty()) return;
  const uint32_t hoechste = *std::max_element(nummern.begin(), nummern.end());
  if (hoechste + 1 == nummern.size()) return;  // distinct by construction: complete
  // Rank of each remaining number among the others.
  std::vector<uint32_t> rang(std::size_t(hoechste) + 1, 0);
  for (const uint32_t n : nummern) rang[n] = 1;
  uint32_t zaehler = 0;
  for (uint32_t& r : rang) {
    const uint32_t da = r;
    // The count is stored before this number is added, so a rank is the count of smaller numbers
    // present.
    r = zaehler;
    zaehler += da;
  }
  for (uint32_t& n : nummern) n = rang[n];
}

// Rounds by the remainder, because adding 512 first could overflow near the top of the range: 1535
// gives 1, 1536 gives 2.
uint64_t KilobyteGerundet(uint64_t bytes) { return bytes / 1024 + (bytes % 1024 >= 512 ? 1 : 0); }

FundlistenModell::FundlistenModell(QObject* parent) : QAbstractTableModel(parent) {}

void FundlistenModell::anhaengen(std::vector<Dateisatz> saetze) {
  uint64_t dazu = 0;
  // Summed before the vector is moved into the other overload.
  for (const Dateisatz& s : saetze) dazu += s.Groesse;
  anhaengen(std::move(saetze), dazu);
}

// Has to run before the caller opens its own row insertion, since Qt's begin and end pairs must
// not be nested. The column is only ever added here; leeren takes it away.
void FundlistenModell::gruppenspalteFalls(const std::vector<Dateisatz>& neu) {
  if (doppelt_ || !IstDoppeltliste(neu)) return;
  beginInsertColumns(QModelIndex(), kGruppenspalte, kGruppenspalte);
  // columnCount reads this flag, so it changes between the two calls, when Qt expects the count to
  // change.
  doppelt_ = true;
  endInsertColumns();
}

// The reference points into the cache and ends with the next change that resets it, so callers
// should not keep it.
const Gruppenbilanz& FundlistenModell::gruppenbilanz() const {
  if (!bilanz_) bilanz_ = GruppenBilanz(saetze_);
  return *bilanz_;
}

Listenart FundlistenModell::listenart() const {
  if (!art_) {
    bool datei = false, verzeichnis = false, link = false;
    for (const Dateisatz& s : saetze_) {
      datei |= s.Art == Satzart::Datei;
      verzeichnis |= s.Art == Satzart::Verzeichnis;
      link |= s.Art == Satzart::Verknuepfung;
    }
    // More than one kind present makes a mix. With no flag set, as in an empty list, the chain
    // falls through to Dateien.
    art_ = int(datei) + int(verzeichnis) + int(link) > 1 ? Listenart::Gemischt
           : verzeichnis                                 ? Listenart::Verzeichnisse
           : link                                        ? Listenart::Verknuepfungen
                                                         : Listenart::Dateien;
  }
  return *art_;
}

// Scans outwards from the row in both directions and stops at the first row of another group, so
// the cost depends on the group's size and not on the list's length. It relies on groups being
// contiguous.
bool FundlistenModell::mehrereNamen(int zeile) const {
  if (zeile < 0 || size_t(zeile) >= saetze_.size()) return false;
  const Dateisatz& s = saetze_[size_t(zeile)];
  if (s.Gruppe == 0 || !s.Kennung) return false;
  // The rows of a group stand together (found order, and every sort of a duplicate list).
  for (int z = zeile - 1; z >= 0 && saetze_[size_t(z)].Gruppe == s.Gruppe; --z)
    if (selbeDatei(saetze_[size_t(z)], s)) return true;
  for (size_t z = size_t(zeile) + 1; z < saetze_.size() && saetze_[z].Gruppe == s.Gruppe; ++z)
    if (selbeDatei(saetze_[z], s)) return true;
  return false;
}

// The column has to appear before the rows do, and the rows are announced before they are stored.
void FundlistenModell::anhaengen(std::vector<Dateisatz> saetze, uint64_t summe) {
  bilanz_.reset();
  art_.reset();
  gruppenspalteFalls(saetze);
  if (saetze.empty()) {
    // An empty batch can still carry a total, so summe_ may be non-zero while the list has no
    // rows; leeren allows for that.
    summe_ += summe;
    return;
  }
  const std::size_t vorher = saetze_.size();
  // Qt counts rows in int, so records beyond INT_MAX are cut off before the insertion is
  // announced.
  const std::size_t nachher = std::min(vorher + saetze.size(), std::size_t(INT_MAX));
  saetze.resize(nachher - vorher);
  // Qt takes the last row inclusively: two records behind three existing ones are rows 3 to 4.
  beginInsertRows(QModelIndex(), int(vorher), int(nachher) - 1);
  if (saetze_.empty()) {
    saetze_ = std::move(saetze);
  } else {
    saetze_.reserve(nachher);
    std::move(saetze.begin(), saetze.end(), std::back_inserter(saetze_));
  }
  nummern_.resize(nachher);
  // New records are numbered from their row count onwards. That leaves no gap or repeat because
  // entfernen renumbers the rest to 0 .. n-1 and umordnen merely permutes the numbers.
  std::iota(nummern_.begin() + std::ptrdiff_t(vorher), nummern_.end(), uint32_t(vorher));
  summe_ += summe;
  endInsertRows();
}

void FundlistenModell::ersetzen(std::size_t p, Dateisatz satz) {
  if (p >= saetze_.size()) return;
  const uint64_t alt = saetze_[p].Groesse;
  // The total can come from the caller's own count, so it may be smaller than the old size; the
  // unsigned subtraction is held at 0 rather than wrapping.
  summe_ = (summe_ >= alt ? summe_ - alt : 0) + satz.Groesse;
  // A copy, because satz itself is moved into the list only after the group check.
  std::vector<Dateisatz> neu{satz};
  bilanz_.reset();
  art_.reset();
  gruppenspalteFalls(neu);
  saetze_[p] = std::move(satz);
  // Its neighbours of the same file may have got or lost a further name.
  const int von = p > 0 ? int(p) - 1 : 0, bis = std::min(int(p) + 1, rowCount() - 1);
  emit dataChanged(index(von, 0), index(bis, columnCount() - 1));
}

// Sorting, removing repeats and dropping positions past the end give both helpers the strictly
// ascending, valid list they depend on.
void FundlistenModell::entfernen(std::vector<std::size_t> positionen) {
  std::sort(positionen.begin(), positionen.end());
  positionen.erase(std::unique(positionen.begin(), positionen.end()), positionen.end());
  while (!positionen.empty() && positionen.back() >= saetze_.size()) positionen.pop_back();
  if (positionen.empty()) return;
  bilanz_.reset();
  art_.reset();
  // Sizes are subtracted while the positions still refer to the records being removed.
  for (const std::size_t p : positionen) {
    const uint64_t g = saetze_[p].Groesse;
    summe_ = summe_ >= g ? summe_ - g : 0;
  }
  std::size_t bereiche = 1;
  // A new range starts wherever a position does not follow its predecessor: 3, 4, 7, 9 count as
  // three ranges.
  for (std::size_t i = 1; i < positionen.size(); ++i) bereiche += positionen[i] != positionen[i - 1] + 1;
  if (bereiche > kEinzelneBereicheHoechstens) {
    entfernenAufEinmal(positionen);
  } else {
    bereicheEntfernen(positionen);
  }
  // "Nr." counts the remaining records again.
  std::vector<uint32_t> vorher = nummern_;
  // Compared with the copy taken before, this finds the first row whose number changed, and only
  // column 0 from there on is reported. If just the last found records went, nothing is reported.
  NummernVerdichten(nummern_);
  std::size_t erste = 0;
  while (erste < nummern_.size() && nummern_[erste] == vorher[erste]) ++erste;
  if (erste < nummern_.size())
    emit dataChanged(index(int(erste), 0), index(rowCount() - 1, 0), {Qt::DisplayRole});
}

void FundlistenModell::bereicheEntfernen(const std::vector<std::size_t>& positionen) {
  // From the highest range down: the positions of the lower ranges stay as
  // they were given. Ranges near the end (a delete run works from there)
  // move little.
  std::size_t k = positionen.size();
  while (k > 0) {
    // Collects one run downwards: 3, 4, 7, 9 leave as 9, then 7, then 3 to 4.
    const std::size_t bis = positionen[--k];
    std::size_t von = bis;
    while (k > 0 && positionen[k - 1] + 1 == von) von = positionen[--k];
    beginRemoveRows(QModelIndex(), int(von), int(bis));
    saetze_.erase(saetze_.begin() + std::ptrdiff_t(von), saetze_.begin() + std::ptrdiff_t(bis) + 1);
    nummern_.erase(nummern_.begin() + std::ptrdiff_t(von), nummern_.begin() + std::ptrdiff_t(bis) + 1);
    endRemoveRows();
  }
}

void FundlistenModell::entfernenAufEinmal(const std::vector<std::size_t>& positionen) {
  // One pass over the records; the indexes the views hold (selection,
  // current row) move to their records' new rows, those of removed rows end.
  emit layoutAboutToBeChanged();
  // Cannot clash with a real row, since rows stay within INT_MAX.
  constexpr uint32_t kWeg = UINT32_MAX;
  std::vector<uint32_t> neuePosition(saetze_.size());
  std::size_t ziel = 0, naechsterWeg = 0;
  for (std::size_t quelle = 0; quelle < saetze_.size(); ++quelle) {
    if (naechsterWeg < positionen.size() && positionen[naechsterWeg] == quelle) {
      neuePosition[quelle] = kWeg;
      ++naechsterWeg;
      continue;
    }
    // The kept records slide down in place; up to the first removed row source and target
    // coincide, and a record must not be moved onto itself. Removing 1 and 2 of five rows gives
    // new positions 0, gone, gone, 1, 2.
    if (ziel != quelle) {
      saetze_[ziel] = std::move(saetze_[quelle]);
      nummern_[ziel] = nummern_[quelle];
    }
    neuePosition[quelle] = uint32_t(ziel++);
  }
  saetze_.resize(ziel);
  nummern_.resize(ziel);
  // These indexes still carry the old rows, which is what neuePosition is keyed by.
  const QModelIndexList alt = persistentIndexList();
  QModelIndexList neu;
  neu.reserve(alt.size());
  for (const QModelIndex& i : alt) {
    // A negative row turns into a huge size_t and so counts as removed.
    const uint32_t z = size_t(i.row()) < neuePosition.size() ? neuePosition[size_t(i.row())] : kWeg;
    neu.append(z == kWeg ? QModelIndex() : createIndex(int(z), i.column()));
  }
  changePersistentIndexList(alt, neu);
  emit layoutChanged();
}

void FundlistenModell::leeren() {
  bilanz_.reset();
  art_.reset();
  // Qt requires a non-empty range, so an empty list skips the row removal.
  if (!saetze_.empty()) {
    beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
    saetze_.clear();
    nummern_.clear();
    summe_ = 0;
    endRemoveRows();
  }
  // Repeated for the list without rows, whose total may still be non-zero after an empty batch was
  // added.
  summe_ = 0;
  if (doppelt_) {
    beginRemoveColumns(QModelIndex(), kGruppenspalte, kGruppenspalte);
    doppelt_ = false;
    endRemoveColumns();
  }
}

// Refuses a folge of the wrong length but does not check that it is a permutation, which the
// caller must ensure.
void FundlistenModell::umordnen(const std::vector<uint32_t>& folge) {
  if (folge.size() != saetze_.size() || folge.empty()) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<uint32_t> neuePosition(folge.size());
  // Inverts folge, because the views' indexes need old row to new row: 2, 0, 1 becomes 1, 2, 0.
  for (std::size_t i = 0; i < folge.size(); ++i) neuePosition[folge[i]] = uint32_t(i);
  FolgeAnwenden(saetze_, nummern_, folge);
  const QModelIndexList alt = persistentIndexList();
  QModelIndexList neu;
  neu.reserve(alt.size());
  for (const QModelIndex& i : alt)
    neu.append(size_t(i.row()) < neuePosition.size() ? index(int(neuePosition[size_t(i.row())]), i.column())
                                                      : QModelIndex());
  changePersistentIndexList(alt, neu);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int FundlistenModell::rowCount(const QModelIndex& parent) const {
  // A table has no child rows, so any valid parent has none.
  if (parent.isValid()) return 0;
  // A view can hold at most INT_MAX rows; longer lists are not produced by the program.
  return saetze_.size() > size_t(INT_MAX) ? INT_MAX : int(saetze_.size());
}

int FundlistenModell::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kTabellenSpalten + (doppelt_ ? 1 : 0);
}

QVariant FundlistenModell::data(const QModelIndex& index, int role) const {
  const int zeile = index.row();
  if (!index.isValid() || zeile < 0 || size_t(zeile) >= saetze_.size()) return {};
  switch (role) {
    case Qt::DisplayRole:
      // Passes the found position, not the row, so "Nr." stays with its record after sorting.
      return Zellentext(saetze_[size_t(zeile)], int(nummern_[size_t(zeile)]), index.column());
    case Qt::ToolTipRole:
      if (index.column() != 1) return {};
      // Testing doppelt_ first spares ordinary lists the neighbour scan.
      if (doppelt_ && mehrereNamen(zeile))
        return Zellentext(saetze_[size_t(zeile)], 0, 1) +
               QStringLiteral("\nEin weiterer Name dieser Datei steht in derselben Gruppe (harter Link): "
                              "Löschen nur eines Namens gibt keinen Platz frei.");
      return Zellentext(saetze_[size_t(zeile)], int(nummern_[size_t(zeile)]), index.column());
    case Qt::FontRole:
      // The names of one file of several names stand in italics.
      if (doppelt_ && index.column() == 1 && mehrereNamen(zeile)) {
        // Only the italic attribute is set; Qt's standard delegate takes the rest from the view's
        // font.
        QFont f;
        f.setItalic(true);
        return f;
      }
      return {};
    case Qt::TextAlignmentRole: return QVariant::fromValue(Spaltenausrichtung(index.column()));
    case Qt::BackgroundRole:
      // The colour goes with the palette's text, so rows keep the grid's own text colour.
      if (zeileHervorgehoben(zeile)) return ungerade_;
      return {};
  }
  return {};
}

QVariant FundlistenModell::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) return Spaltentitel(section);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Spaltenausrichtung(section));
  return {};
}

void FundlistenModell::setzePalette(const QPalette& palette) {
  const QColor neu = UngeradeZeilenfarbe(palette);
  // An unchanged colour needs no repaint of the grid.
  if (neu == ungerade_) return;
  ungerade_ = neu;
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

}  // namespace dust
