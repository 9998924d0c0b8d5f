// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/fundlistenmodell.h"

#include <QFile>

#include "app/shell/zahltext.h"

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

QString Zellentext(const Dateisatz& satz, int zeile, int spalte) {
  switch (spalte) {
    case 0: return mitVorzeichen(qint64(zeile) + 1);
    // Names are shown exactly as the file system holds them (a Linux name
    // may end with a blank), decoded from the locale.
    case 1: return QFile::decodeName(QByteArray::fromStdString(satz.vollerPfad()));
    case 2: return QString::number(satz.Groesse);
    case 3: return QString::fromStdString(satz.Datum);
    case 4: return QString::fromStdString(satz.Uhrzeit);
  }
  return {};
}

uint64_t KilobyteGerundet(uint64_t bytes) { return bytes / 1024 + (bytes % 1024 >= 512 ? 1 : 0); }

FundlistenModell::FundlistenModell(const std::vector<Dateisatz>& liste, QObject* parent)
    : QAbstractTableModel(parent), liste_(liste) {}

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
      return Zellentext(liste_[size_t(zeile)], zeile, index.column());
    case Qt::TextAlignmentRole: return QVariant::fromValue(Spaltenausrichtung(index.column()));
    case Qt::BackgroundRole:
      if (zeileHervorgehoben(zeile)) return kUngeradeZeilenfarbe;
      return {};
    case Qt::ForegroundRole:
      // The light yellow rows must stay readable under a dark desktop theme.
      if (zeileHervorgehoben(zeile)) return QColor(Qt::black);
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

void FundlistenModell::neuGelesen() {
  beginResetModel();
  endResetModel();
}

}  // namespace dust
