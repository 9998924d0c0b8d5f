// SPDX-License-Identifier: GPL-3.0-or-later
// The grid model of a result list: cells are computed from the records on
// demand, so a list of any length costs no copies of its texts.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <cstdint>
#include <vector>

#include "collector/dateisatz.h"

namespace dust {

inline constexpr int kTabellenSpalten = 5;

// Caption of a grid column ("Nr.", "Name", "Größe ", "Datum", "Zeit").
QString Spaltentitel(int spalte);
// Alignment of a grid column: "Name" left, the others right.
Qt::Alignment Spaltenausrichtung(int spalte);
// The text of one cell of row `zeile` (0-based) for the record shown there.
QString Zellentext(const Dateisatz& satz, int zeile, int spalte);
// Background of odd rows; even rows keep the grid's own.
inline const QColor kUngeradeZeilenfarbe{255, 255, 128};
inline bool zeileHervorgehoben(int zeile) { return zeile % 2 == 1; }

// Total size in KB, rounded to the nearest whole number, halves upwards.
uint64_t KilobyteGerundet(uint64_t bytes);

class FundlistenModell : public QAbstractTableModel {
  Q_OBJECT
 public:
  FundlistenModell(const std::vector<Dateisatz>& liste, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // The records changed (any way): the views read everything again.
  void neuGelesen();

 private:
  const std::vector<Dateisatz>& liste_;
};

}  // namespace dust
