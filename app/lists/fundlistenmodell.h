// SPDX-License-Identifier: GPL-3.0-or-later
// The grid model of a result list: cells are computed from the records on
// demand, so a list of any length costs no copies of its texts.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QPalette>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/lists/dateisatz.h"
#include "app/lists/gruppen.h"

namespace dust {

inline constexpr int kTabellenSpalten = 5;
// The column a duplicate list has behind the five: its group number.
inline constexpr int kGruppenspalte = 5;

// Caption of a grid column ("Nr.", "Name", "Größe ", "Datum", "Zeit", "Gruppe").
QString Spaltentitel(int spalte);
// Alignment of a grid column: "Name" left, the others right.
Qt::Alignment Spaltenausrichtung(int spalte);
// The text of one cell for the record with found position `nummer` (0-based;
// "Nr." shows nummer + 1).
QString Zellentext(const Dateisatz& satz, int nummer, int spalte);
// Background of odd rows on a light grid; even rows keep the grid's own.
inline const QColor kUngeradeZeilenfarbe{255, 255, 128};
inline bool zeileHervorgehoben(int zeile) { return zeile % 2 == 1; }
// The odd rows' colour for a grid of this palette: light yellow on a light
// base, a yellow tint of the base on a dark one, so that the palette's text
// stays readable on both kinds of row.
QColor UngeradeZeilenfarbe(const QPalette& palette);

// --- sorting by a column -------------------------------------------------
// The moment of a record's "dd.mm.yy" and time text as one number (minutes
// since 1.1.1900; two-digit years 69..99 are 19xx, 00..68 20xx). A text that
// is no date sorts before every date, a missing time counts as 00:00.
int64_t Zeitpunkt(const std::string& datum, const std::string& uhrzeit);
// The order of the rows sorted by `spalte` (1 "Name", exact bytes of the full
// path; 2 size, numeric; 3 or 4 date and time as one moment): positions into
// `liste`, stable, so equal keys keep the order they are in now. Column 0
// gives the found order, ascending by `nummern` (found positions, one per record).
std::vector<uint32_t> Sortierfolge(const std::vector<Dateisatz>& liste, const std::vector<uint32_t>& nummern,
                                   int spalte, bool absteigend);
// Puts records and their found positions into the order `folge` (a permutation).
void FolgeAnwenden(std::vector<Dateisatz>& liste, std::vector<uint32_t>& nummern, const std::vector<uint32_t>& folge);
// Found positions that lost some of their records (a delete run) are counted
// again from 0, keeping their order; a complete set stays as it is.
void NummernVerdichten(std::vector<uint32_t>& nummern);

// Total size in KB, rounded to the nearest whole number, halves upwards.
uint64_t KilobyteGerundet(uint64_t bytes);

// The rows of one result list: the records, their found positions and
// their total. Every change goes through the operations below, which tell
// the views row by row, so selection and current row stay with their records.
class FundlistenModell : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit FundlistenModell(QObject* parent = nullptr);

  // The records at positions 0 .. n-1 in the order the grid shows them.
  const std::vector<Dateisatz>& saetze() const { return saetze_; }
  const Dateisatz& satz(std::size_t p) const { return saetze_[p]; }
  std::size_t anzahl() const { return saetze_.size(); }
  // Total size in bytes of the listed records.
  uint64_t summe() const { return summe_; }
  // Each record's position in the found order (0-based; "Nr." shows it + 1).
  const std::vector<uint32_t>& nummern() const { return nummern_; }

  // Appends records behind the others (rows inserted); they continue the
  // found order. The total grows by their sizes, or by `summe` when given
  // (the collector's own count of what it stored).
  void anhaengen(std::vector<Dateisatz> saetze);
  void anhaengen(std::vector<Dateisatz> saetze, uint64_t summe);
  // Replaces record p (its size moves the total).
  void ersetzen(std::size_t p, Dateisatz satz);
  // Removes the records at these positions (any order, repeats and positions
  // past the end ignored) and their sizes from the total. Neighbouring
  // positions leave as one range, ranges from the highest down; the others
  // are counted again in their found order. More ranges than
  // kEinzelneBereicheHoechstens at once leave in one layout change instead:
  // each removed range costs a view time linear in the indexes it holds (a
  // selection of thousands of single rows holds thousands).
  void entfernen(std::vector<std::size_t> positionen);
  static constexpr std::size_t kEinzelneBereicheHoechstens = 64;
  // Removes every row.
  void leeren();
  // Puts the rows into the order `folge` (folge[i] = old position of new row
  // i, a permutation) as one layout change: indexes held by the views move
  // with their records.
  void umordnen(const std::vector<uint32_t>& folge);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The palette of the grid: odd rows take their colour from it.
  void setzePalette(const QPalette& palette);

  // A list of duplicate groups: it has the group column (kGruppenspalte),
  // from the first record with a group until the list is emptied.
  bool doppeltliste() const { return doppelt_; }
  // Row `zeile` is one of several names of one file of its group (a hard
  // link, or a directory reached twice).
  bool mehrereNamen(int zeile) const;
  // The groups' balance, computed once after each change of the rows (the
  // status pane asks at every activation).
  const Gruppenbilanz& gruppenbilanz() const;
  // What the rows name: files only (also when empty), directories only, links only, or a mix.
  Listenart listenart() const;

 private:
  void gruppenspalteFalls(const std::vector<Dateisatz>& neu);

  void bereicheEntfernen(const std::vector<std::size_t>& positionen);
  void entfernenAufEinmal(const std::vector<std::size_t>& positionen);

  std::vector<Dateisatz> saetze_;
  std::vector<uint32_t> nummern_;
  uint64_t summe_ = 0;
  QColor ungerade_ = kUngeradeZeilenfarbe;
  bool doppelt_ = false;
  mutable std::optional<Gruppenbilanz> bilanz_;
  mutable std::optional<Listenart> art_;  // reset with bilanz_
};

}  // namespace dust
