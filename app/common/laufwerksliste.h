// SPDX-License-Identifier: GPL-3.0-or-later
// The drives the search and the analysis offer: fixed and removable drives
// of the platform's table, as the entries of their drive boxes.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "platform/laufwerke.h"

namespace dust {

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
