// SPDX-License-Identifier: GPL-3.0-or-later
// The grid model of a result list: cells are computed from the records on
// demand, so a list of any length costs no copies of its texts.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QPalette>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "app/lists/dateisatz.h"

namespace dust {

inline constexpr int kTabellenSpalten = 5;

// Caption of a grid column ("Nr.", "Name", "Größe ", "Datum", "Zeit").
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

class FundlistenModell : public QAbstractTableModel {
  Q_OBJECT
 public:
  // `nummern` holds each record's found position; while it does not match the
  // records (a list being filled), "Nr." counts the rows.
  FundlistenModell(const std::vector<Dateisatz>& liste, const std::vector<uint32_t>& nummern,
                   QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The records changed (any way): the views read everything again.
  void neuGelesen();
  // The palette of the grid: odd rows take their colour from it.
  void setzePalette(const QPalette& palette);

 private:
  const std::vector<Dateisatz>& liste_;
  const std::vector<uint32_t>& nummern_;
  QColor ungerade_ = kUngeradeZeilenfarbe;
};

}  // namespace dust
