// SPDX-License-Identifier: GPL-3.0-or-later
// The category table, the criterion rules, the titles and the drive entries.
#include <gtest/gtest.h>

#include "app/search/suchlogik.h"

namespace dust {
namespace {

// Tests the functions between the search dialog and the collector. A category's index gives its
// criterion, and index, criterion and limits together give the pattern string for the collector.
// The remaining cases cover window titles, the folders read from a user-dirs text, and the drive
// list with its way back from a remembered drive to an entry index. Most tests walk a table of
// cases. Only the drive test replaces shared state, the drive table, and it must put that back
// itself because there is no fixture.
TEST(Suchlogik, KategorienUndIhreKriterien) {
  // The position in this list is the category index, so inserting or reordering entries shifts the
  // plain numbers 0 to 5 used in the tests below.
  const QStringList erwartet{"Sicherungsdateien",   "Temporäre Dateien", "Archivdateien",
                             "Grafikdateien",       "Dateien mit Länge 0", "Selbst gewählte Dateiendungen",
                             "Doppelte Dateien",    "Große Dateien",     "Alte Dateien",
                             "Zwischenspeicher",    "Defekte Verknüpfungen", "Leere Verzeichnisse"};
  EXPECT_EQ(Kategorieneintraege(), erwartet);
  const char* kriterien[] = {
      "*.SIK; *.BAK; *.OLD", "*.TMP", "*.ARC; *.ARJ; *.LHA; *.ZIP",
      "*.BMP; *.CAL; *.CMP; *.EPS; *.GIF; *.GEM; *.JPG; *.MAC; *.MSP; *.PCD; *.PCX; *.PCT; *.RAS; *.TGA; *.TIF; "
      "*.WMF; *.WPG",
      "*"};
  // Index 4, the files of length 0, yields "*": the criterion matches names only and does not
  // express the length.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Kategoriekriterium(i), QString::fromUtf8(kriterien[i])) << i;
  // The own endings have no fixed criterion; theirs is built from the user's list by
  // KriteriumAktualisieren.
  EXPECT_EQ(Kategoriekriterium(5), QString());
  EXPECT_EQ(Kategoriekriterium(kKategorieDoppelte), QStringLiteral("Gleicher Inhalt (Dateien mit Länge über 0)"));
  // The duplicate search is recognised by its entry text, not by its index.
  EXPECT_TRUE(IstDoppeltsuche(Kategorieneintraege()[kKategorieDoppelte]));
  for (int i = 0; i < kKategorieDoppelte; ++i) EXPECT_FALSE(IstDoppeltsuche(Kategorieneintraege()[i])) << i;
  EXPECT_EQ(Kategoriekriterium(-1), QString());
}

// The pattern the collector gets: the criterion for the classic categories,
// its own "::" pattern for the others, with the dialog's numbers (MB in bytes).
TEST(Suchlogik, MusterDerKategorien) {
  // 7 MB and 30 days; the pattern carries 7 * 1048576 = 7340032 bytes, while the days go in
  // unchanged.
  const Suchgrenzen g{7, 30};
  const struct {
    int index;
    const char* muster;
  } faelle[] = {
      {0, "*.SIK; *.BAK; *.OLD"}, {4, "*"}, {5, "*.ABC"}, {kKategorieDoppelte, ""},
      {kKategorieGross, "::GROSS 7340032"}, {kKategorieAlt, "::ALT 30"}, {kKategorieZwischenspeicher, "::ALLE"},
      {kKategorieDefekteLinks, "::DEFEKT"}, {kKategorieLeereVerzeichnisse, "::LEER"},
  };
  for (const auto& f : faelle) {
    // Index 5 has no criterion of its own, so a sample stands in. Later categories get "x", which
    // must not show up in their pattern.
    const QString kriterium = f.index <= kKategorieEigene ? (f.index == 5 ? "*.ABC" : Kategoriekriterium(f.index)) : "x";
    EXPECT_EQ(Kategoriemuster(f.index, kriterium, g), QString::fromUtf8(f.muster)) << f.index;
  }
  // The upper limit of 1048576 MB gives 2^40 bytes, so the product needs 64-bit arithmetic.
  EXPECT_EQ(Kategoriemuster(kKategorieGross, {}, {kGrossHoechstens, 1}), "::GROSS 1099511627776");
  EXPECT_EQ(ErweitertesKriterium(kKategorieGross, g), "Dateien ab 7 MB");
  EXPECT_EQ(ErweitertesKriterium(kKategorieAlt, g), "Dateien, seit 30 Tagen nicht geändert");
  EXPECT_EQ(ErweitertesKriterium(kKategorieAlt, {1, 1}), "Dateien, seit 1 Tag nicht geändert");
  EXPECT_EQ(ErweitertesKriterium(0, g), QString());
  const Fenstertitel t = FensterzeileIn("Zwischenspeicher", "/home/anna/.cache");
  EXPECT_EQ(t.liste, "Suchergebnis: Zwischenspeicher in /home/anna/.cache");
  EXPECT_EQ(t.fortschritt, "Suche: Zwischenspeicher in /home/anna/.cache");
}

// The desktop's folders of a user-dirs.dirs: $HOME expanded, absolute paths
// as they are, the home itself and anything else none.
TEST(Suchlogik, BenutzerverzeichnisseAusUserDirs) {
  const std::string text =
      "# This file is written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/Downloads/\"\n"
      "XDG_PUBLICSHARE_DIR=\"$HOME/\"\n"
      "XDG_MUSIC_DIR=\"/srv/musik\"\n"
      "XDG_VIDEOS_DIR=relativ\n"
      "XDG_X_DIR=\"Videos\"\n"
      "OTHER_DIR=\"$HOME/anders\"\n"
      "XDG_=\"/x\"\n";
  // The trailing slash of Downloads is dropped, and file order is kept.
  EXPECT_EQ(Benutzerverzeichnisse(text, "/home/anna"),
            (std::vector<std::string>{"/home/anna/Schreibtisch", "/home/anna/Downloads", "/srv/musik"}));
  // With no home known, the $HOME lines are left out instead of turning into paths below the root.
  EXPECT_EQ(Benutzerverzeichnisse(text, ""), std::vector<std::string>{"/srv/musik"});
}

// Own endings are joined with ";" and no blank, unlike the "; " of the fixed criteria.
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
    // An empty drive stands for all drives.
    const Fenstertitel t = Fensterzeile(f.kategorie, f.drive);
    EXPECT_EQ(t.liste, f.liste);
    EXPECT_EQ(t.fortschritt, f.fortschritt);
  }
}

TEST(Suchlogik, LaufwerkseintraegeUndGemerktesLaufwerk) {
  setzeLaufwerkstabelle(std::vector<Laufwerk>{
      {"/", kTypFest}, {"/media/anna/STICK", kTypWechselbar}, {"/mnt/netz", kTypUnbekannt}, {"/home", kTypFest}});
  const std::vector<Laufwerk> l = SuchLaufwerke();
  // Reset before the first ASSERT, which leaves the test on failure and would let the replaced
  // table reach later tests.
  setzeLaufwerkstabelle(std::nullopt);
  // Only fixed and removable drives, in the table's order.
  ASSERT_EQ(l.size(), 3u);
  // "Alle Laufwerke" takes entry 0, so drive i of the vector is entry i + 1.
  const QStringList eintraege = Laufwerkseintraege(l);
  EXPECT_EQ(eintraege, (QStringList{"Alle Laufwerke", "/", "/media/anna/STICK", "/home"}));

  struct Fall {
    QString drive;
    int index;
  };
  // Whatever is not in the list falls back to 0, all drives; /mnt/netz does so because its type
  // was filtered out above.
  const Fall faelle[] = {{"", 0}, {"/", 1}, {"/home", 3}, {"D:", 0}, {"/mnt/netz", 0}, {"Alle Laufwerke", 0}};
  for (const Fall& f : faelle) EXPECT_EQ(Laufwerksindex(eintraege, f.drive), f.index) << f.drive.toStdString();
}

TEST(Suchlogik, LaufwerksnamenBleibenBytegenau) {
  // The name is given as raw UTF-8 bytes, since a Linux path is a byte string and must survive the
  // trip through QString unchanged.
  const std::string roh = "/media/J\xc3\xbcrgen/USB";
  EXPECT_EQ(LaufwerksBytes(LaufwerksText(roh)), roh);
}

}  // namespace
}  // namespace dust
