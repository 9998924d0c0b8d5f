// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/analysis/groesstedateienmodell.h"

#include <QFile>

#include "app/analysis/analyselogik.h"
#include "app/common/zahltext.h"

namespace dust {

namespace {
// Presents a finished list of file records as a flat table of three columns for Qt's views.
// setzen() exchanges all records within a model reset, so views drop their old indexes, and data()
// then answers from the stored vector by row and column. Paths and names remain file-system bytes
// in the records and are decoded only for display.
QString alsText(const std::string& bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}
}  // namespace

void GroessteDateienModell::setzen(std::vector<Dateisatz> dateien) {
  beginResetModel();
  dateien_ = std::move(dateien);
  endResetModel();
}

int GroessteDateienModell::rowCount(const QModelIndex& p) const {
  // A valid parent is a record, and records have no children; this keeps the model a table rather
  // than a tree.
  return p.isValid() ? 0 : static_cast<int>(dateien_.size());
}
int GroessteDateienModell::columnCount(const QModelIndex& p) const { return p.isValid() ? 0 : 3; }

QVariant GroessteDateienModell::data(const QModelIndex& i, int rolle) const {
  if (!i.isValid() || static_cast<std::size_t>(i.row()) >= dateien_.size()) return {};
  const Dateisatz& d = dateien_[static_cast<std::size_t>(i.row())];
  if (rolle == Qt::DisplayRole) {
    switch (i.column()) {
      case 0: return alsText(d.vollerPfad());
      // The cell shows kilobytes only; the tooltip gives the exact number of bytes.
      case 1: return deutsch().toString(static_cast<qulonglong>(KilobyteGanz(d.Groesse)));
      default: return QString::fromStdString(d.Datum + " " + d.Uhrzeit);
    }
  }
  if (rolle == Qt::ToolTipRole) {
    return alsText(d.vollerPfad()) + QLatin1Char('\n') + deutsch().toString(static_cast<qulonglong>(d.Groesse)) +
           QStringLiteral(" Bytes");
  }
  if (rolle == Qt::TextAlignmentRole) {
    // Figures and dates align right, as do their headings in headerData().
    return QVariant::fromValue(Qt::AlignVCenter | (i.column() == 0 ? Qt::AlignLeft : Qt::AlignRight));
  }
  return {};
}

QVariant GroessteDateienModell::headerData(int abschnitt, Qt::Orientation o, int rolle) const {
  if (o != Qt::Horizontal) return {};
  if (rolle == Qt::DisplayRole) {
    switch (abschnitt) {
      case 0: return QStringLiteral("Datei");
      case 1: return QStringLiteral("Größe in KB");
      default: return QStringLiteral("Geändert");
    }
  }
  if (rolle == Qt::TextAlignmentRole) {
    return QVariant::fromValue(Qt::AlignVCenter | (abschnitt == 0 ? Qt::AlignLeft : Qt::AlignRight));
  }
  return {};
}

}  // namespace dust
