// SPDX-License-Identifier: GPL-3.0-or-later
// The table of the largest files below a shown directory ("Größte
// Dateien"): full path, size in KB and the date and time of the last write,
// largest first.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "app/lists/dateisatz.h"

namespace dust {

class GroessteDateienModell : public QAbstractTableModel {
 public:
  explicit GroessteDateienModell(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  // The files to show, in their order (AlsFundliste of the largest files).
  void setzen(std::vector<Dateisatz> dateien);
  const std::vector<Dateisatz>& dateien() const { return dateien_; }

  int rowCount(const QModelIndex& p = {}) const override;
  int columnCount(const QModelIndex& p = {}) const override;
  QVariant data(const QModelIndex& i, int rolle) const override;
  QVariant headerData(int abschnitt, Qt::Orientation o, int rolle) const override;

 private:
  std::vector<Dateisatz> dateien_;
};

}  // namespace dust
