// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/fundlistenmodell.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <numeric>

#include "app/common/hilfsmittel.h"
#include "app/common/zahltext.h"

namespace dust {

QString Spaltentitel(int spalte) {
  switch (spalte) {
    case 0: return QStringLiteral("Nr.");
    case 1: return QStringLiteral("Name");
    case 2: return QStringLiteral("Größe ");
    case 3: return QStringLiteral("Datum");
    case 4: return QStringLiteral("Zeit");
  }
  return {};
}

Qt::Alignment Spaltenausrichtung(int spalte) {
  return (spalte == 1 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
}

QString Zellentext(const Dateisatz& satz, int nummer, int spalte) {
  switch (spalte) {
    case 0: return mitVorzeichen(qint64(nummer) + 1);
    // Names are shown exactly as the file system holds them (a Linux name
    // may end with a blank), decoded from the locale.
    case 1: return QFile::decodeName(QByteArray::fromStdString(satz.vollerPfad()));
    case 2: return QString::number(satz.Groesse);
    case 3: return QString::fromStdString(satz.Datum);
    case 4: return QString::fromStdString(satz.Uhrzeit);
  }
  return {};
}

QColor UngeradeZeilenfarbe(const QPalette& palette) {
  const QColor text = palette.color(QPalette::Active, QPalette::Text);
  if (Kontrastverhaeltnis(text, kUngeradeZeilenfarbe) >= kLesbarerKontrast) return kUngeradeZeilenfarbe;
  // As much yellow as the text allows; the base alone is the palette's own pair.
  const QColor basis = palette.color(QPalette::Active, QPalette::Base);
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
  for (; n < 2 && i < s.size() && ziffer(s[i]); ++n, ++i) wert = (wert < 0 ? 0 : wert * 10) + (s[i] - '0');
  if (ziffern) *ziffern = n;
  if (i < s.size() && !ziffer(s[i])) ++i;
  return wert;
}

}  // namespace

int64_t Zeitpunkt(const std::string& datum, const std::string& uhrzeit) {
  std::size_t i = 0;
  const int tag = zahlLesen(datum, i);
  const int monat = zahlLesen(datum, i);
  int ziffern = 0;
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
  const std::string_view teileA[2] = {a.Pfad, a.Name}, teileB[2] = {b.Pfad, b.Name};
  std::size_t ta = 0, tb = 0, ia = 0, ib = 0;
  for (;;) {
    while (ta < 2 && ia == teileA[ta].size()) ++ta, ia = 0;
    while (tb < 2 && ib == teileB[tb].size()) ++tb, ib = 0;
    if (ta == 2 || tb == 2) return (ta == 2 ? 0 : 1) - (tb == 2 ? 0 : 1);
    const std::size_t n = std::min(teileA[ta].size() - ia, teileB[tb].size() - ib);
    if (const int c = std::memcmp(teileA[ta].data() + ia, teileB[tb].data() + ib, n); c != 0) return c;
    ia += n;
    ib += n;
  }
}

}  // namespace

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
    case 4: sortieren([](const Dateisatz& s) { return Zeitpunkt(s.Datum, s.Uhrzeit); }); break;
  }
  return folge;
}

void FolgeAnwenden(std::vector<Dateisatz>& liste, std::vector<uint32_t>& nummern, const std::vector<uint32_t>& folge) {
  if (folge.size() != liste.size()) return;
  std::vector<Dateisatz> neu;
  neu.reserve(liste.size());
  for (const uint32_t p : folge) neu.push_back(std::move(liste[p]));
  liste = std::move(neu);
  if (nummern.size() == folge.size()) {
    std::vector<uint32_t> n(folge.size());
    for (std::size_t i = 0; i < folge.size(); ++i) n[i] = nummern[folge[i]];
    nummern = std::move(n);
  }
}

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
    r = zaehler;
    zaehler += da;
  }
  for (uint32_t& n : nummern) n = rang[n];
}

uint64_t KilobyteGerundet(uint64_t bytes) { return bytes / 1024 + (bytes % 1024 >= 512 ? 1 : 0); }

FundlistenModell::FundlistenModell(const std::vector<Dateisatz>& liste, const std::vector<uint32_t>& nummern,
                                   QObject* parent)
    : QAbstractTableModel(parent), liste_(liste), nummern_(nummern) {}

int FundlistenModell::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // A view can hold at most INT_MAX rows; longer lists are not produced by the program.
  return liste_.size() > size_t(INT_MAX) ? INT_MAX : int(liste_.size());
}

int FundlistenModell::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kTabellenSpalten; }

QVariant FundlistenModell::data(const QModelIndex& index, int role) const {
  const int zeile = index.row();
  // The records may change shortly before the view is told: never read past them.
  if (!index.isValid() || zeile < 0 || size_t(zeile) >= liste_.size()) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      if (role == Qt::ToolTipRole && index.column() != 1) return {};
      return Zellentext(liste_[size_t(zeile)],
                        nummern_.size() == liste_.size() ? int(nummern_[size_t(zeile)]) : zeile, index.column());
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
  if (neu == ungerade_) return;
  ungerade_ = neu;
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, kTabellenSpalten - 1), {Qt::BackgroundRole});
}

void FundlistenModell::neuGelesen() {
  beginResetModel();
  endResetModel();
}

}  // namespace dust
