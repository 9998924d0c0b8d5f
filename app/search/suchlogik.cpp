// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/search/suchlogik.h"

#include <array>

namespace dust {

namespace {

struct Kategorie {
  const char* eintrag;
  const char* kriterium;
};

const std::array<Kategorie, kAnzahlKategorien>& kategorien() {
  static const std::array<Kategorie, kAnzahlKategorien> t{{
      {"Sicherungsdateien", "*.SIK; *.BAK; *.OLD"},
      {"Temporäre Dateien", "*.TMP"},
      {"Archivdateien", "*.ARC; *.ARJ; *.LHA; *.ZIP"},
      {"Grafikdateien",
       "*.BMP; *.CAL; *.CMP; *.EPS; *.GIF; *.GEM; *.JPG; *.MAC; *.MSP; *.PCD; *.PCX; *.PCT; *.RAS; "
       "*.TGA; *.TIF; *.WMF; *.WPG"},
      {"Dateien mit Länge 0", "*"},
      {"Selbst gewählte Dateiendungen", ""},
  }};
  return t;
}

const char kDoppeltEintrag[] = "Doppelte Dateien";
const char kDoppeltKriterium[] = "Gleicher Inhalt (Dateien mit Länge über 0)";

}  // namespace

QStringList Kategorieneintraege() {
  QStringList l;
  for (const auto& k : kategorien()) l << QString::fromUtf8(k.eintrag);
  l << QString::fromUtf8(kDoppeltEintrag);
  return l;
}

bool IstDoppeltsuche(const QString& kategorie) { return kategorie == QString::fromUtf8(kDoppeltEintrag); }

QString Kategoriekriterium(int index) {
  if (index == kKategorieDoppelte) return QString::fromUtf8(kDoppeltKriterium);
  if (index < 0 || index >= kKategorieEigene) return {};
  return QString::fromUtf8(kategorien()[static_cast<std::size_t>(index)].kriterium);
}

QString EigenesKriterium(const QStringList& indexliste) {
  QString k;
  for (int i = 0; i < indexliste.size(); ++i) {
    k += i == 0 ? QStringLiteral("*.") : QStringLiteral(";*.");
    k += indexliste[i];
  }
  return k;
}

QString KriteriumAktualisieren(int index, const QStringList& indexliste, const QString& bisher) {
  if (index == kKategorieEigene) return indexliste.isEmpty() ? bisher : EigenesKriterium(indexliste);
  if ((index >= 0 && index < kKategorieEigene) || index == kKategorieDoppelte) return Kategoriekriterium(index);
  return bisher;
}

Fenstertitel Fensterzeile(const QString& kategorie, const QString& drive) {
  if (!drive.isEmpty())
    return {QStringLiteral("Suchergebnis: ") + kategorie + QStringLiteral(" auf ") + drive,
            QStringLiteral("Suche: ") + kategorie + QStringLiteral(" auf ") + drive};
  // The doubled "auf" is the program's own text of the progress window.
  return {QStringLiteral("Suchergebnis: ") + kategorie + QStringLiteral(" auf allen Laufwerken"),
          QStringLiteral("Suche: ") + kategorie + QStringLiteral(" auf auf allen Laufwerken")};
}


}  // namespace dust
