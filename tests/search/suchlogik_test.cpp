// SPDX-License-Identifier: GPL-3.0-or-later
// The category table, the criterion rules, the titles and the drive entries.
#include <gtest/gtest.h>

#include "app/search/suchlogik.h"

namespace dust {
namespace {

TEST(Suchlogik, KategorienUndIhreKriterien) {
  const QStringList erwartet{"Sicherungsdateien", "Temporäre Dateien", "Archivdateien", "Grafikdateien",
                             "Dateien mit Länge 0", "Selbst gewählte Dateiendungen", "Doppelte Dateien"};
  EXPECT_EQ(Kategorieneintraege(), erwartet);
  const char* kriterien[] = {
      "*.SIK; *.BAK; *.OLD", "*.TMP", "*.ARC; *.ARJ; *.LHA; *.ZIP",
      "*.BMP; *.CAL; *.CMP; *.EPS; *.GIF; *.GEM; *.JPG; *.MAC; *.MSP; *.PCD; *.PCX; *.PCT; *.RAS; *.TGA; *.TIF; "
      "*.WMF; *.WPG",
      "*"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Kategoriekriterium(i), QString::fromUtf8(kriterien[i])) << i;
  EXPECT_EQ(Kategoriekriterium(5), QString());
  EXPECT_EQ(Kategoriekriterium(kKategorieDoppelte), QStringLiteral("Gleicher Inhalt (Dateien mit Länge über 0)"));
  EXPECT_TRUE(IstDoppeltsuche(Kategorieneintraege()[kKategorieDoppelte]));
  for (int i = 0; i < kKategorieDoppelte; ++i) EXPECT_FALSE(IstDoppeltsuche(Kategorieneintraege()[i])) << i;
  EXPECT_EQ(Kategoriekriterium(-1), QString());
}

TEST(Suchlogik, KriteriumNachKategorieUndIndexliste) {
  struct Fall {
    int index;
    QStringList indexliste;
    QString bisher;
    QString erwartet;
  };
  const Fall faelle[] = {
      {5, {"BAK", "TMP", "XYZ"}, "*", "*.BAK;*.TMP;*.XYZ"},
      {5, {"ABC", "DE"}, "*", "*.ABC;*.DE"},
      {5, {"ONE"}, "*.TMP", "*.ONE"},
      // An empty list keeps whatever the panel showed before.
      {5, {}, "*.TMP", "*.TMP"},
      {5, {}, "", ""},
      // The fixed categories ignore the own list.
      {0, {"XYZ"}, "*.XYZ", "*.SIK; *.BAK; *.OLD"},
      {4, {"XYZ"}, "", "*"},
      {1, {}, "*.ABC", "*.TMP"},
  };
  for (const Fall& f : faelle)
    EXPECT_EQ(KriteriumAktualisieren(f.index, f.indexliste, f.bisher), f.erwartet)
        << f.index << " " << f.indexliste.join(',').toStdString();
}

TEST(Suchlogik, Fensterzeilen) {
  struct Fall {
    QString kategorie, drive, liste, fortschritt;
  };
  const Fall faelle[] = {
      {"Sicherungsdateien", "C:", "Suchergebnis: Sicherungsdateien auf C:", "Suche: Sicherungsdateien auf C:"},
      {"Temporäre Dateien", "/home", "Suchergebnis: Temporäre Dateien auf /home", "Suche: Temporäre Dateien auf /home"},
      {"Grafikdateien", "", "Suchergebnis: Grafikdateien auf allen Laufwerken",
       "Suche: Grafikdateien auf auf allen Laufwerken"},
  };
  for (const Fall& f : faelle) {
    const Fenstertitel t = Fensterzeile(f.kategorie, f.drive);
    EXPECT_EQ(t.liste, f.liste);
    EXPECT_EQ(t.fortschritt, f.fortschritt);
  }
}

TEST(Suchlogik, LaufwerkseintraegeUndGemerktesLaufwerk) {
  setzeLaufwerkstabelle(std::vector<Laufwerk>{
      {"/", kTypFest}, {"/media/anna/STICK", kTypWechselbar}, {"/mnt/netz", kTypUnbekannt}, {"/home", kTypFest}});
  const std::vector<Laufwerk> l = SuchLaufwerke();
  setzeLaufwerkstabelle(std::nullopt);
  // Only fixed and removable drives, in the table's order.
  ASSERT_EQ(l.size(), 3u);
  const QStringList eintraege = Laufwerkseintraege(l);
  EXPECT_EQ(eintraege, (QStringList{"Alle Laufwerke", "/", "/media/anna/STICK", "/home"}));

  struct Fall {
    QString drive;
    int index;
  };
  const Fall faelle[] = {{"", 0}, {"/", 1}, {"/home", 3}, {"D:", 0}, {"/mnt/netz", 0}, {"Alle Laufwerke", 0}};
  for (const Fall& f : faelle) EXPECT_EQ(Laufwerksindex(eintraege, f.drive), f.index) << f.drive.toStdString();
}

TEST(Suchlogik, LaufwerksnamenBleibenBytegenau) {
  const std::string roh = "/media/J\xc3\xbcrgen/USB";
  EXPECT_EQ(LaufwerksBytes(LaufwerksText(roh)), roh);
}

}  // namespace
}  // namespace dust
