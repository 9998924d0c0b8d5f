// SPDX-License-Identifier: GPL-3.0-or-later
// A delete run over a list file that names files of an installed package (a
// fixture dpkg database): they are refused in every confirmation mode and in
// trash mode, with the package named and their rows kept, while the file
// beside them goes; with the switch off they are deleted as before.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QTableView>
#include <memory>
#include <optional>

#include "app/lists/frmtabelle.h"
#include "app/lists/listendatei.h"
#include "app/lists/loeschen.h"
#include "app/lists/loeschlogik.h"
#include "app/shell/frmmain.h"
#include "app/common/programmzustand.h"
#include "tests/support/paketdatenbank.h"
#include "tests/support/testumgebung.h"
#include "tests/support/umgebung.h"

namespace dust {
namespace {

bool vorhanden(const std::string& pfad) {
  struct stat st {};
  return ::lstat(pfad.c_str(), &st) == 0;
}

class PaketschutzBeimLoeschen : public test::MitHauptfenster {
 protected:
  void SetUp() override {
    MitHauptfenster::SetUp();
    basis = QFile::encodeName(verzeichnis()).toStdString();
    for (const char* v : {"/usr", "/usr/lib", "/usr/lib/paket"}) ASSERT_EQ(::mkdir((basis + v).c_str(), 0755), 0);
    ASSERT_EQ(::symlink("usr/lib", (basis + "/lib").c_str()), 0);  // merged /usr
    paket = basis + "/usr/lib/paket/";
    db = std::make_unique<test::Paketdatenbank>(basis + "/dpkg");
    // Installed as /lib/paket/modul.py: found by its real place all the same.
    db->liste("python3-foo", {basis + "/lib", basis + "/lib/paket", basis + "/lib/paket/modul.py"});
    setzePaketquellen(db->quellen());
    datenVariable.emplace("XDG_DATA_HOME", QByteArray::fromStdString(basis + "/daten"));
  }
  void TearDown() override {
    setzePaketquellen(std::nullopt);
    datenVariable.reset();
    MitHauptfenster::TearDown();
  }
  void schreiben(const std::string& pfad, const QByteArray& inhalt) {
    QFile f(QFile::decodeName(QByteArray::fromStdString(pfad)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(inhalt);
  }
  std::vector<std::string> namenUndOrte(const frmTabelle* f) const {
    std::vector<std::string> n;
    for (const Dateisatz& s : f->Fundliste()) n.push_back(s.Pfad.substr(basis.size()) + s.Name);
    return n;
  }

  std::string basis, paket;
  std::unique_ptr<test::Paketdatenbank> db;
  std::optional<test::Umgebungsvariable> datenVariable;
};

TEST_F(PaketschutzBeimLoeschen, PaketdateiBleibtIhrNachbarGeht) {
  const QString paketfehler =
      QStringLiteral("Sonstiger Fehler beim Zugriff auf Datei modul.py Fehler:gehört zum Paket python3-foo");
  struct Fall {
    const char* was;
    int modus;
    bool papierkorb;
    bool schutz;
    std::vector<QString> meldungen;
    std::vector<std::string> bleibenInListe;
    bool modulBleibt;
  };
  const QString frageNachbar = frageJeDatei(QStringLiteral("nachbar.bak"));
  const QString frageNachbarKorb = frageJeDatei(QStringLiteral("nachbar.bak"), true);
  const std::vector<std::string> beide{"/usr/lib/paket/modul.py", "/lib/paket/modul.py"};
  const Fall faelle[] = {
      {"Modus 0", 0, false, true, {paketfehler, paketfehler, "1 Datei gelöscht!"}, beide, true},
      {"Modus 1", 1, false, true, {frageVorLauf(false), paketfehler, paketfehler, "1 Datei gelöscht!"}, beide, true},
      // Nothing is asked about a file that is refused anyway.
      {"Modus 2", 2, false, true, {paketfehler, paketfehler, frageNachbar, "1 Datei gelöscht!"}, beide, true},
      {"Papierkorb, Modus 0", 0, true, true, {paketfehler, paketfehler, "1 Datei in den Papierkorb verschoben!"}, beide,
       true},
      {"Papierkorb, Modus 2", 2, true, true,
       {paketfehler, paketfehler, frageNachbarKorb, "1 Datei in den Papierkorb verschoben!"}, beide, true},
      // Off: as before: the record through the link is refused for the link, the rest goes.
      {"Schutz aus", 0, false, false,
       {"Sonstiger Fehler beim Zugriff auf Datei modul.py Fehler:" + systemFehlertext(ELOOP), " 2 Dateien gelöscht!"},
       {"/lib/paket/modul.py"}, false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    zustand().AskDelMode = f.modus;
    zustand().Papierkorb = f.papierkorb;
    zustand().Paketschutz = f.schutz;
    ASSERT_NO_FATAL_FAILURE(schreiben(paket + "modul.py", "# paket"));
    ASSERT_NO_FATAL_FAILURE(schreiben(paket + "nachbar.bak", "eigen"));
    // A list file from elsewhere that names the package's file twice, once
    // by its real place and once as the package installed it.
    const std::vector<Dateisatz> saetze{{"nachbar.bak", paket, 5, "24.12.25", "18:05"},
                                        {"modul.py", paket, 7, "24.12.25", "18:05"},
                                        {"modul.py", basis + "/lib/paket/", 7, "24.12.25", "18:05"}};
    const QString listendatei = verzeichnis() + QStringLiteral("/liste.dlf");
    ASSERT_TRUE(ListendateiSchreiben(saetze, listendatei));
    QPointer<frmTabelle> fenster = NeueListe(2, listendatei);
    ASSERT_FALSE(fenster.isNull());
    ASSERT_EQ(fenster->Fundliste().size(), 3u);

    meldungsprotokollLeeren();
    antworteMeldungen([](const Meldungsanfrage& a) {
      return a.knoepfe == MeldungKnoepfe::Ok ? Antwort::Ok : Antwort::Ja;
    });
    Loeschlauf(*fenster);
    test::laufAbwarten();
    test::ereignisseVerarbeiten();

    const auto& m = protokollierteMeldungen();
    ASSERT_EQ(std::size_t(m.size()), f.meldungen.size());
    for (std::size_t i = 0; i < f.meldungen.size(); ++i) {
      EXPECT_EQ(m[qsizetype(i)].text, f.meldungen[i]);
      if (m[qsizetype(i)].text.startsWith(QStringLiteral("Sonstiger"))) {
        EXPECT_EQ(m[qsizetype(i)].symbol, MeldungSymbol::Information);
      }
    }
    EXPECT_EQ(vorhanden(paket + "modul.py"), f.modulBleibt);
    EXPECT_FALSE(vorhanden(paket + "nachbar.bak"));
    EXPECT_EQ(vorhanden(basis + "/daten/Trash/files/nachbar.bak"), f.papierkorb);
    EXPECT_FALSE(vorhanden(basis + "/daten/Trash/files/modul.py"));
    ASSERT_FALSE(fenster.isNull());
    EXPECT_EQ(namenUndOrte(fenster), f.bleibenInListe);
    EXPECT_EQ(fenster->Fundsumme(), 7u * f.bleibenInListe.size());
    EXPECT_EQ(fenster->Liste()->model()->rowCount(), int(f.bleibenInListe.size()));
    fenster->schliessen();
    ::unlink((basis + "/daten/Trash/files/nachbar.bak").c_str());
    ::unlink((basis + "/daten/Trash/info/nachbar.bak.trashinfo").c_str());
  }
}

TEST(Paketgrund, NenntDasPaket) {
  EXPECT_EQ(paketGrund("python3-foo"), "gehört zum Paket python3-foo");
  EXPECT_EQ(paketGrund("libc6:amd64"), "gehört zum Paket libc6:amd64");
  EXPECT_EQ(paketGrund(""), "von der Paketverwaltung umgeleitet");
  Loeschergebnis e{Loeschfehler::Sonstiger, 0, true};
  const std::string p = "dash";
  e.paket = &p;
  EXPECT_EQ(loeschfehlerText(e, QStringLiteral("sh")), "Sonstiger Fehler beim Zugriff auf Datei sh Fehler:gehört zum Paket dash");
}

}  // namespace
}  // namespace dust
