// SPDX-License-Identifier: GPL-3.0-or-later
// Plain logic of the unused-file search: the category table, the criterion,
// the window titles and the drive table the search offers and walks.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/laufwerke.h"

namespace dust {

inline constexpr int kAnzahlKategorien = 6;
inline constexpr int kKategorieEigene = 5;  // "Selbst gewählte Dateiendungen"

// Entries of the category combo box in order.
QStringList Kategorieneintraege();
// The fixed criterion of categories 0..4 ("" for any other index).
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

inline const QString kAlleLaufwerke = QStringLiteral("Alle Laufwerke");

// The drives a search offers and walks: the live table of the platform, or the
// table set by setzeLaufwerkstabelle. Only fixed and removable drives.
std::vector<Laufwerk> SuchLaufwerke();
// Entries of the drive combo box: "Alle Laufwerke", then the mount points.
QStringList Laufwerkseintraege(const std::vector<Laufwerk>& laufwerke);
// Index of the entry that equals `drive`; 0 ("Alle Laufwerke") when none does.
int Laufwerksindex(const QStringList& eintraege, const QString& drive);

// Mount point text <-> file-system bytes.
QString LaufwerksText(const std::string& einhaengepunkt);
std::string LaufwerksBytes(const QString& text);

// --- for tests ---------------------------------------------------------
// Makes the search see `tabelle` instead of the machine's drives (nullopt:
// the live table again). Tests hand in temporary directories.
void setzeLaufwerkstabelle(std::optional<std::vector<Laufwerk>> tabelle);

}  // namespace dust
