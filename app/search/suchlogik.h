// SPDX-License-Identifier: GPL-3.0-or-later
// Plain logic of the unused-file search: the category table, the criterion,
// the window titles.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "app/common/laufwerksliste.h"

namespace dust {

inline constexpr int kAnzahlKategorien = 6;
inline constexpr int kKategorieEigene = 5;  // "Selbst gewählte Dateiendungen"
// Files of equal content: compared by the duplicate search, not the collector.
inline constexpr int kKategorieDoppelte = 6;  // "Doppelte Dateien"

// Entries of the category combo box in order.
QStringList Kategorieneintraege();
// The fixed criterion of categories 0..4 and of the duplicate search ("" for any other index).
QString Kategoriekriterium(int index);
// The criterion of the user's own extensions: "*.BAK;*.TMP;*.XYZ"; "" for an empty list.
QString EigenesKriterium(const QStringList& indexliste);
// The criterion after the category `index` was chosen or the own extensions
// changed. An empty Indexliste keeps `bisher` for the own category.
QString KriteriumAktualisieren(int index, const QStringList& indexliste, const QString& bisher);

struct Fenstertitel {
  QString liste;        // the result list window
  QString fortschritt;  // the progress window
};
// Titles for a category and the setting Drive ("" = all drives).
Fenstertitel Fensterzeile(const QString& kategorie, const QString& drive);
// True for the entry of the duplicate search.
bool IstDoppeltsuche(const QString& kategorie);



}  // namespace dust
