// SPDX-License-Identifier: GPL-3.0-or-later
// A delete run over a list file that names files of an installed package (a
// fixture dpkg database): they are refused in every confirmation mode and in
// trash mode, with the package named and their rows kept, while the file
// beside them goes; with the switch off they are deleted as before.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QTableView>
#include <chrono>
#include <climits>
#include <memory>
#include <optional>
#include <thread>

#include "app/lists/frmtabelle.h"
#include "app/lists/listendatei.h"
#include "app/lists/loeschen.h"
#include "app/lists/loeschlogik.h"
#include "app/shell/frmmain.h"
#include "app/common/programmzustand.h"
#include "tests/support/baum.h"
#include "tests/support/kindprozess.h"
#include "tests/support/paketdatenbank.h"
#include "tests/support/gelistet.h"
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
    const std::vector<Dateisatz> saetze = test::gelistet({{"nachbar.bak", paket, 5, "24.12.25", "18:05"},
                                                          {"modul.py", paket, 7, "24.12.25", "18:05"},
                                                          {"modul.py", basis + "/lib/paket/", 7, "24.12.25", "18:05"}});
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

// A package installed while the first question is open: its file, asked
// about second, is refused, as the index is read again once dpkg's
// database changed.
TEST_F(PaketschutzBeimLoeschen, PaketWaehrendDerFrageInstalliert) {
  zustand().AskDelMode = 2;
  zustand().Papierkorb = false;
  zustand().Paketschutz = true;
  ASSERT_NO_FATAL_FAILURE(schreiben(paket + "erst.bak", "spaet"));
  ASSERT_NO_FATAL_FAILURE(schreiben(paket + "zweit.bak", "eigen"));
  // Processed from the last row up: zweit.bak is asked about first.
  const std::vector<Dateisatz> saetze = test::gelistet({{"erst.bak", paket, 5, "24.12.25", "18:05"},
                                                        {"zweit.bak", paket, 5, "24.12.25", "18:05"}});
  const QString listendatei = verzeichnis() + QStringLiteral("/liste.dlf");
  ASSERT_TRUE(ListendateiSchreiben(saetze, listendatei));
  QPointer<frmTabelle> fenster = NeueListe(2, listendatei);
  ASSERT_FALSE(fenster.isNull());
  // The list's index must have been read and be current before the install,
  // else it would be read again for the time stamps alone.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  meldungsprotokollLeeren();
  bool installiert = false;
  antworteMeldungen([&](const Meldungsanfrage& a) {
    if (a.knoepfe == MeldungKnoepfe::Ok) return Antwort::Ok;
    if (!installiert) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the run's index is current by now
      db->liste("spaet", {paket + "erst.bak"});
      installiert = true;
    }
    return Antwort::Ja;
  });
  Loeschlauf(*fenster);
  test::laufAbwarten();
  test::ereignisseVerarbeiten();
  const auto& m = protokollierteMeldungen();
  ASSERT_EQ(m.size(), 3);
  EXPECT_EQ(m[0].text, frageJeDatei(QStringLiteral("zweit.bak")));
  EXPECT_EQ(m[1].text, QStringLiteral("Sonstiger Fehler beim Zugriff auf Datei erst.bak Fehler:gehört zum Paket spaet"));
  EXPECT_EQ(m[2].text, QStringLiteral("1 Datei gelöscht!"));
  EXPECT_TRUE(vorhanden(paket + "erst.bak"));
  EXPECT_FALSE(vorhanden(paket + "zweit.bak"));
  ASSERT_FALSE(fenster.isNull());
  EXPECT_EQ(namenUndOrte(fenster), std::vector<std::string>{"/usr/lib/paket/erst.bak"});
  fenster->schliessen();
}

// The package is decided by the directory the removal opened: a path past
// PATH_MAX (which no single lookup of its text resolves) to a package's
// file, on a kernel with openat2 and on one without (ENOSYS, the component
// walk); the package manager's own files are refused the same way. The
// user's file beside them goes.
TEST(PaketschutzImVerzeichnis, LangerPfadUndOhneOpenat2) {
  test::Baum b;
  // The package names its file by the short way.
  const std::string relativ = b.tiefMitKurzweg("kurz", "modul.so");
  ASSERT_FALSE(relativ.empty());
  const std::string tief = b.pfad(relativ) + "/";
  ASSERT_GT(tief.size(), static_cast<std::size_t>(PATH_MAX));
  test::Paketdatenbank db(b.pfad("dpkg"));
  db.liste("tief", {b.pfad("kurz/modul.so")});
  db.schreiben("lock", "");
  db.schreiben("info/tief.md5sums", "");
  const Paketdateien index = Paketdateien::lesen(db.quellen());
  auto eigenesAnlegen = [&] {
    const int d = sicherVerzeichnisOeffnen(tief, Aufloesung::Schrittweise);
    ASSERT_GE(d, 0) << -d;
    const int f = ::openat(d, "eigen.bak", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(f, 0);
    ::close(f);
    ::close(d);
  };
  auto gibtEs = [&](const std::string& name) {
    const int d = sicherVerzeichnisOeffnen(tief, Aufloesung::Schrittweise);
    struct stat st {};
    const bool da = d >= 0 && ::fstatat(d, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (d >= 0) ::close(d);
    return da;
  };
  for (const bool ohneOpenat2 : {false, true}) {
    SCOPED_TRACE(ohneOpenat2 ? "ohne openat2" : "mit openat2");
    setzeOhneOpenat2(ohneOpenat2);
    ASSERT_NO_FATAL_FAILURE(eigenesAnlegen());
    const Dateisatz modul = test::gelistet({"modul.so", tief, 0, "24.12.25", "18:05"});
    const Dateisatz eigen = test::gelistet({"eigen.bak", tief, 0, "24.12.25", "18:05"});
    const std::string* p = paketDesSatzes(modul, index);
    EXPECT_TRUE(p && *p == "tief") << (p ? *p : "nullptr");
    EXPECT_EQ(paketDesSatzes(eigen, index), nullptr);
    Verzeichnisoeffner oeffner;
    Loeschergebnis e = satzLoeschen(modul, oeffner, nullptr, &index);
    EXPECT_TRUE(e.paket && *e.paket == "tief");
    EXPECT_TRUE(e.bleibt);
    EXPECT_TRUE(gibtEs("modul.so"));
    e = dateiLoeschen(tief + "modul.so", oeffner, nullptr, &index);
    EXPECT_NE(e.paket, nullptr);
    // The threads of a run without questions decide the same way.
    Loeschtrupp trupp(0);
    std::vector<Loeschergebnis> ergebnisse;
    trupp.loeschen({&modul}, ergebnisse, &index);
    ASSERT_EQ(ergebnisse.size(), 1u);
    EXPECT_NE(ergebnisse[0].paket, nullptr);
    EXPECT_TRUE(gibtEs("modul.so"));
    e = satzLoeschen(eigen, oeffner, nullptr, &index);
    EXPECT_EQ(e.art, Loeschfehler::Keiner) << e.fehlernummer;
    EXPECT_FALSE(gibtEs("eigen.bak"));

    for (const char* name : {"lock", "info/tief.md5sums"}) {
      SCOPED_TRACE(name);
      const std::string pfad = db.wurzel() + "/" + name;
      e = dateiLoeschen(pfad, oeffner, nullptr, &index);
      EXPECT_TRUE(e.paket && Paketdateien::istVerwaltung(*e.paket));
      EXPECT_EQ(loeschfehlerText(e, QStringLiteral("lock")),
                QStringLiteral("Sonstiger Fehler beim Zugriff auf Datei lock Fehler:gehört zur Paketverwaltung (") +
                    QString::fromStdString(db.wurzel()) + ")");
      EXPECT_TRUE(vorhanden(pfad));
    }
  }
  setzeOhneOpenat2(false);
}

// The same through a bind mount: the package's directory mounted once more
// at a place past PATH_MAX (the mount's own device and inode are the
// package directory's), on a kernel without openat2.
TEST(PaketschutzImVerzeichnis, UeberEinenBindMountOhneOpenat2) {
  test::Baum b;
  b.verzeichnis("paket");
  b.datei("paket/modul.so", 0);
  b.datei("paket/eigen.bak", 0);
  const std::string relativ = b.tief("", 24);
  ASSERT_FALSE(relativ.empty());
  const std::string tief = b.pfad(relativ) + "/";
  ASSERT_GT(tief.size(), static_cast<std::size_t>(PATH_MAX));
  test::Paketdatenbank db(b.pfad("dpkg"));
  db.liste("gebunden", {b.pfad("paket/modul.so")});
  const Paketdateien index = Paketdateien::lesen(db.quellen());
  const test::Kindbericht k = test::imKind([&]() -> std::string {
    if (!test::eigenerMountraum()) _exit(test::kKeinMountraum);
    // mount(2) takes no path this long: the target by its descriptor.
    const int ziel = sicherVerzeichnisOeffnen(tief, Aufloesung::Schrittweise);
    if (ziel < 0) return "Ziel nicht offen";
    const std::string zielPfad = "/proc/self/fd/" + std::to_string(ziel);
    if (::mount(b.pfad("paket").c_str(), zielPfad.c_str(), nullptr, MS_BIND, nullptr) != 0)
      _exit(test::kKeinMountraum);
    setzeOhneOpenat2(true);
    std::string bericht;
    Verzeichnisoeffner oeffner;
    const Loeschergebnis e = satzLoeschen(test::gelistet({"modul.so", tief, 0, "24.12.25", "18:05"}), oeffner, nullptr, &index);
    if (!e.paket || *e.paket != "gebunden") bericht += "nicht als Paketdatei abgelehnt;";
    if (!vorhanden(b.pfad("paket/modul.so"))) bericht += "Paketdatei gelöscht;";
    const Loeschergebnis eigen = satzLoeschen(test::gelistet({"eigen.bak", tief, 0, "24.12.25", "18:05"}), oeffner, nullptr, &index);
    if (eigen.art != Loeschfehler::Keiner || vorhanden(b.pfad("paket/eigen.bak")))
      bericht += "eigene Datei nicht gelöscht: " + std::to_string(eigen.fehlernummer) + ";";
    return bericht;
  });
  if (k.code == test::kKeinMountraum) GTEST_SKIP() << "no mount namespace for a bind mount";
  EXPECT_EQ(k.code, 0);
  EXPECT_EQ(k.text, "");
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
