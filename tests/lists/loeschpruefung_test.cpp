// SPDX-License-Identifier: GPL-3.0-or-later
// What the delete run checks just before each removal, through the real list
// window on real trees: a file changed since it was listed stays, directories
// and broken links by their own rules, the last copy of a duplicate group
// stays, and a run into the trash is put back from the entries it made.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/common/programmzustand.h"
#include "app/lists/frmtabelle.h"
#include "app/lists/listendatei.h"
#include "app/lists/loeschen.h"
#include "app/shell/frmmain.h"
#include "platform/papierkorb.h"
#include "tests/support/gelistet.h"
#include "tests/support/testumgebung.h"
#include "tests/support/umgebung.h"

namespace dust {
namespace {

bool vorhanden(const std::string& pfad) {
  struct stat st {};
  return ::lstat(pfad.c_str(), &st) == 0;
}

std::string lies(const std::string& pfad) {
  QFile f(QFile::decodeName(QByteArray::fromStdString(pfad)));
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<fehlt>");
}

void schreibe(const std::string& pfad, const std::string& inhalt) {
  QFile f(QFile::decodeName(QByteArray::fromStdString(pfad)));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << pfad;
  f.write(inhalt.data(), qint64(inhalt.size()));
}

struct stat lstatVon(const std::string& pfad) {
  struct stat st {};
  EXPECT_EQ(::lstat(pfad.c_str(), &st), 0) << pfad;
  return st;
}

void zeitSetzen(const std::string& pfad, const timespec& mtime) {
  const timespec zeiten[2] = {mtime, mtime};
  ASSERT_EQ(::utimensat(AT_FDCWD, pfad.c_str(), zeiten, AT_SYMLINK_NOFOLLOW), 0) << pfad;
}

bool weg(const QPointer<frmTabelle>& f) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return f.isNull();
}

class Loeschpruefung : public test::MitHauptfenster {
 protected:
  void SetUp() override {
    MitHauptfenster::SetUp();
    wurzel = QFile::encodeName(verzeichnis()).toStdString();
    verz = wurzel + "/baum/";
    ASSERT_EQ(::mkdir(verz.c_str(), 0755), 0);
    // The trash of these tests is the temporary directory's.
    daten.emplace("XDG_DATA_HOME", QByteArray::fromStdString(wurzel + "/daten"));
    korb = wurzel + "/daten/Trash/";
    zustand().Papierkorb = false;
    zustand().Paketschutz = false;
    // The one row that is never marked keeps the window open.
    schreibe(verz + "bleibt.txt", "bleibt");
  }
  void TearDown() override {
    daten.reset();
    MitHauptfenster::TearDown();
  }

  Dateisatz satz(const std::string& name, bool kennung = true, Satzart art = Satzart::Datei, uint32_t gruppe = 0) {
    Dateisatz s = test::gelistet({name, verz, 0, "", ""}, kennung);
    s.Art = art;
    s.Gruppe = gruppe;
    return s;
  }

  // A list window of these records and the unmarked "bleibt.txt" row last;
  // `vonDatei`: saved to a list file and loaded from it, as a list of last month.
  QPointer<frmTabelle> liste(std::vector<Dateisatz> saetze, bool vonDatei = false) {
    saetze.push_back(satz("bleibt.txt", !vonDatei));
    if (vonDatei) {
      const QString datei = verzeichnis() + QStringLiteral("/liste.dlf");
      EXPECT_TRUE(ListendateiSchreiben(saetze, datei));
      return NeueListe(2, datei);
    }
    return NeueListeMit(3, [&](frmTabelle& f) { f.modell().anhaengen(std::move(saetze)); });
  }

  static void markiere(frmTabelle* f, const std::vector<int>& zeilen) { f->markieren(zeilen); }

  // Runs the delete of the marked rows, answering every question with Ja;
  // returns the final message.
  QString loeschen(frmTabelle* f) {
    meldungsprotokollLeeren();
    antworteMeldungen([](const Meldungsanfrage& a) {
      return a.knoepfe == MeldungKnoepfe::Ok ? Antwort::Ok : Antwort::Ja;
    });
    Loeschlauf(*f);
    test::laufAbwarten();
    test::ereignisseVerarbeiten();
    const auto& m = protokollierteMeldungen();
    return m.isEmpty() ? QString() : m.back().text;
  }

  std::vector<std::string> namenIn(const frmTabelle* f) const {
    std::vector<std::string> n;
    for (const Dateisatz& s : f->Fundliste()) n.push_back(s.Name);
    return n;
  }

  std::string wurzel, verz, korb;
  std::optional<test::Umgebungsvariable> daten;
};

// The stale-record rule, for records with their identity (a search of now)
// and without (a list file of the classic layout), in every confirmation
// mode and into the trash.
TEST_F(Loeschpruefung, VeraenderteDateiBleibtMarkiertInDerListe) {
  struct Fall {
    const char* was;
    std::function<void(const std::string& pfad)> aendern;
    bool bleibtMitKennung, bleibtOhneKennung;
  };
  const std::vector<Fall> faelle = {
      {"unverändert", [](const std::string&) {}, false, false},
      {"Größe geändert, Zeit wie gelistet",
       [](const std::string& p) {
         const timespec vorher = lstatVon(p).st_mtim;
         schreibe(p, "inhalt, länger");
         zeitSetzen(p, vorher);
       },
       true, true},
      {"Zeit eine Stunde später",
       [](const std::string& p) {
         timespec t = lstatVon(p).st_mtim;
         t.tv_sec += 3600;
         zeitSetzen(p, t);
       },
       true, true},
      // Only the exact time of the identity tells this one.
      {"Zeit eine Nanosekunde später",
       [](const std::string& p) {
         timespec t = lstatVon(p).st_mtim;
         if (++t.tv_nsec >= 1'000'000'000) t.tv_nsec -= 2;
         zeitSetzen(p, t);
       },
       true, false},
      // Another file of the same size and time in its place: only the inode
      // tells it, which the classic layout does not hold.
      {"ersetzt durch eine andere Datei gleicher Größe und Zeit",
       [](const std::string& p) {
         const timespec vorher = lstatVon(p).st_mtim;
         schreibe(p + ".neu", "inhalt");
         zeitSetzen(p + ".neu", vorher);
         ASSERT_EQ(::rename((p + ".neu").c_str(), p.c_str()), 0);
       },
       true, false},
  };
  struct Art {
    const char* was;
    int modus;
    bool papierkorb;
  };
  const Art arten[] = {{"Keine Abfrage", 0, false},
                       {"Einmal vor Löschbeginn", 1, false},
                       {"Bei jeder Datei", 2, false},
                       {"In den Papierkorb", 0, true},
                       {"In den Papierkorb, bei jeder Datei", 2, true}};
  int nummer = 0;
  for (const Art& art : arten) {
    for (const bool vonDatei : {false, true}) {
      for (const Fall& fall : faelle) {
        SCOPED_TRACE(std::string(art.was) + (vonDatei ? ", aus einer Listendatei: " : ", aus der Suche: ") + fall.was);
        zustand().AskDelMode = art.modus;
        zustand().Papierkorb = art.papierkorb;
        const std::string name = "f" + std::to_string(nummer++) + ".bak";
        ASSERT_NO_FATAL_FAILURE(schreibe(verz + name, "inhalt"));
        QPointer<frmTabelle> f = liste({satz(name)}, vonDatei);
        ASSERT_FALSE(f.isNull());
        // A list file of the classic layout holds no identity.
        ASSERT_EQ(f->Fundliste()[0].Kennung.has_value(), !vonDatei);
        ASSERT_NO_FATAL_FAILURE(fall.aendern(verz + name));
        const std::string inhaltVorher = lies(verz + name);
        markiere(f, {0});

        const QString schluss = loeschen(f);
        const bool bleibt = vonDatei ? fall.bleibtOhneKennung : fall.bleibtMitKennung;
        const QString ziel = art.papierkorb ? QStringLiteral(" in den Papierkorb verschoben")
                                            : QStringLiteral(" gelöscht");
        if (bleibt) {
          EXPECT_EQ(schluss, " 0 Dateien" + ziel + "!\n1 Datei wurde nicht" + ziel +
                                 ", weil sie sich seit der Suche verändert hat.");
          EXPECT_TRUE(vorhanden(verz + name));
          EXPECT_EQ(lies(verz + name), inhaltVorher);
          EXPECT_FALSE(vorhanden(korb + "files/" + name));
          ASSERT_FALSE(weg(f));
          EXPECT_EQ(namenIn(f), (std::vector<std::string>{name, "bleibt.txt"}));
          EXPECT_EQ(f->markierteZeilen(), (std::vector<int>{0}));
        } else {
          EXPECT_EQ(schluss, "1 Datei" + ziel + "!");
          EXPECT_FALSE(vorhanden(verz + name));
          EXPECT_EQ(vorhanden(korb + "files/" + name), art.papierkorb);
          ASSERT_FALSE(weg(f));
          EXPECT_EQ(namenIn(f), (std::vector<std::string>{"bleibt.txt"}));
        }
        // No message per kept file: only the questions asked and the end; and
        // per file no question about one that stays anyway.
        for (const Meldungsanfrage& m : protokollierteMeldungen()) EXPECT_NE(m.symbol, MeldungSymbol::Information);
        const qsizetype fragen = std::count_if(
            protokollierteMeldungen().begin(), protokollierteMeldungen().end(),
            [](const Meldungsanfrage& m) { return m.knoepfe == MeldungKnoepfe::JaNeinAbbrechen; });
        EXPECT_EQ(fragen, art.modus == 2 && !bleibt ? 1 : 0);
        f->schliessen();
        weg(f);
      }
    }
  }
}

// Into the trash the entry is checked once more where it landed: a file
// written to between the check and the move, or an empty directory that got
// an entry then, goes back to its place and keeps its row.
TEST_F(Loeschpruefung, ImPapierkorbNachDemVerschiebenGeprueft) {
  zustand().AskDelMode = 0;
  zustand().Papierkorb = true;
  schreibe(verz + "datei.bak", "inhalt");
  ASSERT_EQ(::mkdir((verz + "leer").c_str(), 0755), 0);
  QPointer<frmTabelle> f = liste({satz("datei.bak"), satz("leer", true, Satzart::Verzeichnis)});
  ASSERT_FALSE(f.isNull());
  markiere(f, {0, 1});
  setzeKorbhaken([&](int dirfd, const char* name) {
    if (std::string(name) == "datei.bak") {
      const int fd = ::openat(dirfd, name, O_WRONLY | O_APPEND);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, "!", 1), 1);
      ::close(fd);
    } else {
      const int d = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY);
      ASSERT_GE(d, 0);
      const int neu = ::openat(d, "neu", O_WRONLY | O_CREAT, 0644);
      ::close(neu);
      ::close(d);
    }
  });
  const QString schluss = loeschen(f);
  setzeKorbhaken(nullptr);
  EXPECT_EQ(schluss,
            " 0 Dateien in den Papierkorb verschoben!"
            "\n1 Datei wurde nicht in den Papierkorb verschoben, weil sie sich seit der Suche verändert hat."
            "\n1 Verzeichnis wurde nicht in den Papierkorb verschoben, weil es nicht mehr leer ist.");
  EXPECT_EQ(lies(verz + "datei.bak"), "inhalt!");
  EXPECT_TRUE(vorhanden(verz + "leer/neu"));
  EXPECT_FALSE(vorhanden(korb + "files/datei.bak"));
  EXPECT_FALSE(vorhanden(korb + "info/datei.bak.trashinfo"));
  EXPECT_FALSE(vorhanden(korb + "files/leer"));
  ASSERT_FALSE(weg(f));
  EXPECT_EQ(namenIn(f), (std::vector<std::string>{"datei.bak", "leer", "bleibt.txt"}));
  EXPECT_EQ(f->markierteZeilen(), (std::vector<int>{0, 1}));
  f->schliessen();
}

// Empty directories go with rmdir, broken links as links and only while they
// point nowhere; deleting and into the trash.
TEST_F(Loeschpruefung, VerzeichnisseUndVerknuepfungenNachIhrerArt) {
  for (const bool papierkorb : {false, true}) {
    SCOPED_TRACE(papierkorb ? "in den Papierkorb" : "löschen");
    zustand().AskDelMode = 0;
    zustand().Papierkorb = papierkorb;
    const std::string n = papierkorb ? "k" : "l";
    ASSERT_EQ(::mkdir((verz + n + "leer").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((verz + n + "voll").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("nirgends", (verz + n + "tot").c_str()), 0);
    ASSERT_EQ(::symlink((n + "ziel").c_str(), (verz + n + "wieder").c_str()), 0);
    // A directory listed with its identity that is another one now.
    ASSERT_EQ(::mkdir((verz + n + "anders").c_str(), 0755), 0);
    QPointer<frmTabelle> f = liste({satz(n + "leer", true, Satzart::Verzeichnis),
                                    satz(n + "voll", true, Satzart::Verzeichnis),
                                    satz(n + "tot", true, Satzart::Verknuepfung),
                                    satz(n + "wieder", true, Satzart::Verknuepfung),
                                    satz(n + "anders", true, Satzart::Verzeichnis)});
    ASSERT_FALSE(f.isNull());
    // After the search: the directory gets an entry, the link's target appears,
    // the other directory is replaced.
    schreibe(verz + n + "voll/neu.txt", "neu");
    schreibe(verz + n + "ziel", "ziel");
    // Made before the old one goes, so that it cannot get the old one's inode.
    ASSERT_EQ(::mkdir((verz + n + "anders.neu").c_str(), 0755), 0);
    ASSERT_EQ(::rmdir((verz + n + "anders").c_str()), 0);
    ASSERT_EQ(::rename((verz + n + "anders.neu").c_str(), (verz + n + "anders").c_str()), 0);
    markiere(f, {0, 1, 2, 3, 4});

    const QString schluss = loeschen(f);
    const QString ziel = papierkorb ? QStringLiteral(" in den Papierkorb verschoben") : QStringLiteral(" gelöscht");
    EXPECT_EQ(schluss, " 2 Dateien" + ziel + "!\n1 Verzeichnis wurde nicht" + ziel +
                           ", weil es seit der Suche durch ein anderes ersetzt wurde.\n1 Verzeichnis wurde nicht" + ziel +
                           ", weil es nicht mehr leer ist.\n1 Verknüpfung wurde nicht" + ziel +
                           ", weil ihr Ziel wieder vorhanden ist.");
    EXPECT_FALSE(vorhanden(verz + n + "leer"));
    EXPECT_FALSE(vorhanden(verz + n + "tot"));
    EXPECT_TRUE(vorhanden(verz + n + "voll/neu.txt"));
    EXPECT_TRUE(vorhanden(verz + n + "wieder"));
    EXPECT_EQ(lies(verz + n + "ziel"), "ziel");
    EXPECT_TRUE(vorhanden(verz + n + "anders"));
    if (papierkorb) {
      EXPECT_TRUE(S_ISDIR(lstatVon(korb + "files/" + n + "leer").st_mode));
      EXPECT_TRUE(S_ISLNK(lstatVon(korb + "files/" + n + "tot").st_mode));
      EXPECT_TRUE(vorhanden(korb + "info/" + n + "tot.trashinfo"));
      EXPECT_FALSE(vorhanden(korb + "files/" + n + "voll"));
      EXPECT_FALSE(vorhanden(korb + "files/" + n + "wieder"));
    }
    ASSERT_FALSE(weg(f));
    EXPECT_EQ(namenIn(f), (std::vector<std::string>{n + "voll", n + "wieder", n + "anders", "bleibt.txt"}));
    EXPECT_EQ(f->markierteZeilen(), (std::vector<int>{0, 1, 2}));
    f->schliessen();
    weg(f);
  }
}

// Empty directories listed deepest first, as their category lists them: the
// run goes from the last row up and so meets a parent before its children;
// once the rest is done it tries those again. Rows in between that stay must
// stay, each with its own record.
TEST_F(Loeschpruefung, VerschachtelteLeereVerzeichnisseGehenAlle) {
  for (const bool papierkorb : {false, true}) {
    for (const bool belegt : {false, true}) {
      SCOPED_TRACE(std::string(papierkorb ? "in den Papierkorb" : "löschen") + (belegt ? ", innen belegt" : ""));
      zustand().AskDelMode = 0;
      zustand().Papierkorb = papierkorb;
      const std::string a = std::string(papierkorb ? "k" : "l") + (belegt ? "b" : "f");
      ASSERT_EQ(::mkdir((verz + a).c_str(), 0755), 0);
      ASSERT_EQ(::mkdir((verz + a + "/b").c_str(), 0755), 0);
      ASSERT_EQ(::mkdir((verz + a + "/b/c").c_str(), 0755), 0);
      for (const char* n : {"x.bak", "y.bak", "z.bak"}) schreibe(verz + a + n, n);
      auto verzeichnis = [&](const std::string& oben, const std::string& name) {
        Dateisatz s = test::gelistet({name, verz + oben, 0, "", ""}, true);
        s.Art = Satzart::Verzeichnis;
        return s;
      };
      QPointer<frmTabelle> f =
          liste({satz(a + "x.bak"), verzeichnis(a + "/b/", "c"), satz(a + "y.bak"), verzeichnis(a + "/", "b"),
                 verzeichnis("", a), satz(a + "z.bak")});
      ASSERT_FALSE(f.isNull());
      if (belegt) schreibe(verz + a + "/b/c/neu", "neu");
      markiere(f, {1, 3, 4, 5});
      const QString ziel = papierkorb ? QStringLiteral(" in den Papierkorb verschoben") : QStringLiteral(" gelöscht");
      const QString schluss = loeschen(f);
      ASSERT_FALSE(weg(f));
      if (belegt) {
        EXPECT_EQ(schluss, "1 Datei" + ziel + "!\n 3 Verzeichnisse wurden nicht" + ziel +
                               ", weil sie nicht mehr leer sind.");
        EXPECT_TRUE(vorhanden(verz + a + "/b/c/neu"));
        EXPECT_EQ(namenIn(f),
                  (std::vector<std::string>{a + "x.bak", "c", a + "y.bak", "b", a, "bleibt.txt"}));
        EXPECT_EQ(f->markierteZeilen(), (std::vector<int>{1, 3, 4}));
      } else {
        EXPECT_EQ(schluss, " 4 Dateien" + ziel + "!");
        EXPECT_FALSE(vorhanden(verz + a));
        EXPECT_EQ(namenIn(f), (std::vector<std::string>{a + "x.bak", a + "y.bak", "bleibt.txt"}));
        EXPECT_EQ(f->Fundliste()[1].Pfad, verz);
        EXPECT_TRUE(f->markierteZeilen().empty());
      }
      EXPECT_TRUE(vorhanden(verz + a + "x.bak"));
      EXPECT_TRUE(vorhanden(verz + a + "y.bak"));
      EXPECT_FALSE(vorhanden(verz + a + "z.bak"));
      const bool verzeichnisBleibt = std::any_of(f->Fundliste().begin(), f->Fundliste().end(),
                                                 [](const Dateisatz& s) { return s.Art == Satzart::Verzeichnis; });
      EXPECT_EQ(haupt->statusSummeText(), Statussumme(f->Fundliste().size(), f->Fundsumme(),
                                                      verzeichnisBleibt ? Listenart::Gemischt : Listenart::Dateien));
      f->schliessen();
      weg(f);
    }
  }
}

// The last copy of a duplicate group is never removed.
TEST_F(Loeschpruefung, LetzteKopieEinerGruppeBleibt) {
  struct Fall {
    const char* was;
    std::vector<std::string> namen;  // rows of group 1, in list order ("=a": the path of "a" once more)
    std::function<void(const std::string& verz)> vorher;   // the tree at the search
    std::function<void(const std::string& verz)> danach;   // after the search
    std::vector<int> markiert;
    std::vector<std::string> bleiben;  // rows that stay (besides "bleibt.txt")
    std::vector<std::string> aufPlatte;
    QString schluss;
    // Which of them stays is the run's choice: one of `bleiben` on disk and in the list.
    bool eineVon = false;
  };
  const QString keineKopie = QStringLiteral(", weil keine andere Kopie mit demselben Inhalt mehr vorhanden ist.");
  auto kopien = [](std::vector<std::string> namen) {
    return [namen](const std::string& v) {
      for (const std::string& n : namen) schreibe(v + n, "derselbe Inhalt");
    };
  };
  auto nichts = [](const std::string&) {};
  const std::vector<Fall> faelle = {
      {"eine Kopie von zweien", {"a", "b"}, kopien({"a", "b"}), nichts, {1}, {"a"}, {"a"}, "1 Datei gelöscht!"},
      {"dasselbe Verzeichnis zweimal durchsucht", {"a", "=a"}, kopien({"a"}), nichts, {0, 1}, {"a", "a"}, {"a"},
       " 0 Dateien gelöscht!\n 2 Dateien wurden nicht gelöscht" + keineKopie},
      {"harter Link",
       {"a", "h"},
       [](const std::string& v) {
         schreibe(v + "a", "derselbe Inhalt");
         ASSERT_EQ(::link((v + "a").c_str(), (v + "h").c_str()), 0);
       },
       nichts, {0, 1}, {"a", "h"}, {"a", "h"}, " 0 Dateien gelöscht!\n 2 Dateien wurden nicht gelöscht" + keineKopie},
      {"Kopie nach der Suche geändert", {"a", "b"}, kopien({"a", "b"}),
       [](const std::string& v) { schreibe(v + "b", "anderer Inhalt"); }, {0}, {"a", "b"}, {"a", "b"},
       " 0 Dateien gelöscht!\n1 Datei wurde nicht gelöscht, weil ihre Kopien inzwischen einen anderen Inhalt haben."},
      {"Kopie nach der Suche entfernt", {"a", "b"}, kopien({"a", "b"}),
       [](const std::string& v) { ASSERT_EQ(::unlink((v + "b").c_str()), 0); }, {0}, {"a", "b"}, {"a"},
       " 0 Dateien gelöscht!\n1 Datei wurde nicht gelöscht" + keineKopie},
      {"alle einer Gruppe von Hand markiert", {"a", "b", "c"}, kopien({"a", "b", "c"}), nichts, {0, 1, 2},
       {"a", "b", "c"}, {"a", "b", "c"}, " 2 Dateien gelöscht!\n1 Datei wurde nicht gelöscht" + keineKopie, true},
  };
  int nummer = 0;
  for (const bool papierkorb : {false, true}) {
    for (const Fall& fall : faelle) {
      SCOPED_TRACE(std::string(papierkorb ? "in den Papierkorb: " : "löschen: ") + fall.was);
      zustand().AskDelMode = 0;
      zustand().Papierkorb = papierkorb;
      const std::string v = verz + "g" + std::to_string(nummer++) + "/";
      ASSERT_EQ(::mkdir(v.c_str(), 0755), 0);
      ASSERT_NO_FATAL_FAILURE(fall.vorher(v));
      std::vector<Dateisatz> saetze;
      for (const std::string& n : fall.namen) {
        Dateisatz s = test::gelistet({n[0] == '=' ? n.substr(1) : n, v, 0, "", ""}, true);
        s.Gruppe = 1;
        saetze.push_back(s);
      }
      QPointer<frmTabelle> f = liste(saetze);
      ASSERT_FALSE(f.isNull());
      ASSERT_NO_FATAL_FAILURE(fall.danach(v));
      markiere(f, fall.markiert);
      QString erwartet = fall.schluss;
      if (papierkorb)
        erwartet.replace(QStringLiteral(" gelöscht"), QStringLiteral(" in den Papierkorb verschoben"));
      EXPECT_EQ(loeschen(f), erwartet);
      ASSERT_FALSE(weg(f));
      if (fall.eineVon) {
        const std::vector<std::string> zeilen = namenIn(f);
        ASSERT_EQ(zeilen.size(), 2u);
        EXPECT_EQ(zeilen[1], "bleibt.txt");
        for (const std::string& n : fall.bleiben) EXPECT_EQ(vorhanden(v + n), n == zeilen[0]) << n;
        EXPECT_EQ(lies(v + zeilen[0]), "derselbe Inhalt");
      } else {
        for (const char* n : {"a", "b", "c", "h"}) {
          const bool soll = std::find(fall.aufPlatte.begin(), fall.aufPlatte.end(), n) != fall.aufPlatte.end();
          EXPECT_EQ(vorhanden(v + n), soll) << n;
        }
        std::vector<std::string> zeilen = fall.bleiben;
        zeilen.push_back("bleibt.txt");
        EXPECT_EQ(namenIn(f), zeilen);
      }
      f->schliessen();
      weg(f);
    }
  }
}

class RueckgaengigPapierkorb : public Loeschpruefung {
 protected:
  QString rueckgaengig() {
    meldungsprotokollLeeren();
    antworteMeldungen(Antwort::Ok);
    QAction* a = haupt->menuEintrag(QStringLiteral("MnuRueckgaengigPapierkorb"));
    EXPECT_NE(a, nullptr);
    if (!a) return {};
    a->trigger();
    test::ereignisseVerarbeiten();
    const auto& m = protokollierteMeldungen();
    return m.isEmpty() ? QString() : m.back().text;
  }
};

// Back from the trash, each to its own path with its time stamps and mode;
// a path taken since is left alone, an entry that is no longer the one the
// run made (the same name, another file) is not taken.
TEST_F(RueckgaengigPapierkorb, LegtDieDateienDesLetztenLaufsZurueck) {
  QAction* eintrag = haupt->menuEintrag(QStringLiteral("MnuRueckgaengigPapierkorb"));
  ASSERT_NE(eintrag, nullptr);
  EXPECT_EQ(eintrag->text(), "Rückgängig: &Papierkorb");
  EXPECT_TRUE(haupt->bearbeitenMenu()->actions().contains(eintrag));

  zustand().AskDelMode = 1;
  zustand().Papierkorb = true;
  const timespec zeiten[3] = {{1'000'000'000, 123456789}, {1'100'000'000, 5}, {1'200'000'000, 0}};
  const mode_t modi[3] = {0640, 0600, 0444};
  for (int i = 0; i < 3; ++i) {
    const std::string p = verz + "d" + std::to_string(i) + ".bak";
    ASSERT_NO_FATAL_FAILURE(schreibe(p, "inhalt " + std::to_string(i)));
    ASSERT_EQ(::chmod(p.c_str(), modi[i]), 0);
    ASSERT_NO_FATAL_FAILURE(zeitSetzen(p, zeiten[i]));
  }
  QPointer<frmTabelle> f = liste({satz("d0.bak"), satz("d1.bak"), satz("d2.bak")});
  ASSERT_FALSE(f.isNull());
  markiere(f, {0, 1, 2});
  EXPECT_EQ(loeschen(f), " 3 Dateien in den Papierkorb verschoben!");
  ASSERT_TRUE(PapierkorbRueckgaengigMoeglich());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(vorhanden(korb + "files/d" + std::to_string(i) + ".bak"));
  ASSERT_EQ(namenIn(f), (std::vector<std::string>{"bleibt.txt"}));

  // Since: d1's path is taken; d2's trash entry was put back by someone else
  // and another file of that name was trashed.
  schreibe(verz + "d1.bak", "neu");
  ASSERT_EQ(::rename((korb + "files/d2.bak").c_str(), (wurzel + "/d2.gerettet").c_str()), 0);
  schreibe(korb + "files/d2.bak", "fremd");
  schreibe(korb + "info/d2.bak.trashinfo", "[Trash Info]\nPath=" + verz + "d2.bak\nDeletionDate=2026-01-01T00:00:00\n");

  const QString d1 = QFile::decodeName(QByteArray::fromStdString(verz + "d1.bak"));
  const QString d2 = QFile::decodeName(QByteArray::fromStdString(verz + "d2.bak"));
  EXPECT_EQ(rueckgaengig(), "1 Datei aus dem Papierkorb zurückgelegt!\n\nIm Papierkorb geblieben, weil ihr Pfad "
                            "inzwischen belegt ist:\n" + d1 + "\n\nNicht mehr im Papierkorb:\n" + d2);
  // d0 as it was: mode, time stamps (before it is read), content; its entry has left the trash.
  const struct stat st = lstatVon(verz + "d0.bak");
  EXPECT_EQ(lies(verz + "d0.bak"), "inhalt 0");
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, zeiten[0].tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, zeiten[0].tv_nsec);
  EXPECT_EQ(st.st_atim.tv_sec, zeiten[0].tv_sec);
  EXPECT_FALSE(vorhanden(korb + "files/d0.bak"));
  EXPECT_FALSE(vorhanden(korb + "info/d0.bak.trashinfo"));
  // The taken path is left alone, its file stays in the trash.
  EXPECT_EQ(lies(verz + "d1.bak"), "neu");
  EXPECT_EQ(lies(korb + "files/d1.bak"), "inhalt 1");
  EXPECT_TRUE(vorhanden(korb + "info/d1.bak.trashinfo"));
  // The other file of d2's name is not taken for it.
  EXPECT_FALSE(vorhanden(verz + "d2.bak"));
  EXPECT_EQ(lies(korb + "files/d2.bak"), "fremd");
  // The row came back into its list, as listed: it can be deleted again.
  ASSERT_FALSE(weg(f));
  EXPECT_EQ(namenIn(f), (std::vector<std::string>{"bleibt.txt", "d0.bak"}));
  EXPECT_EQ(haupt->statusSummeText(), Statussumme(2, f->Fundsumme()));

  // Once the path is free again, the rest goes back on the next try.
  ASSERT_TRUE(PapierkorbRueckgaengigMoeglich());
  ASSERT_EQ(::unlink((verz + "d1.bak").c_str()), 0);
  EXPECT_EQ(rueckgaengig(), "1 Datei aus dem Papierkorb zurückgelegt!");
  EXPECT_EQ(lies(verz + "d1.bak"), "inhalt 1");
  EXPECT_EQ(lstatVon(verz + "d1.bak").st_mtim.tv_nsec, zeiten[1].tv_nsec);
  EXPECT_EQ(namenIn(f), (std::vector<std::string>{"bleibt.txt", "d0.bak", "d1.bak"}));
  EXPECT_FALSE(PapierkorbRueckgaengigMoeglich());

  // A run that deletes for good leaves nothing to put back.
  zustand().Papierkorb = false;
  markiere(f, {1});
  EXPECT_EQ(loeschen(f), "1 Datei gelöscht!");
  EXPECT_FALSE(PapierkorbRueckgaengigMoeglich());
  f->schliessen();
}

// A directory swapped for a link since: nothing goes back through the link.
TEST_F(RueckgaengigPapierkorb, NichtUeberEineVerknuepfungZurueck) {
  zustand().AskDelMode = 0;
  zustand().Papierkorb = true;
  ASSERT_EQ(::mkdir((verz + "u").c_str(), 0755), 0);
  schreibe(verz + "u/x.bak", "x");
  QPointer<frmTabelle> f = NeueListeMit(3, [&](frmTabelle& t) {
    t.modell().anhaengen({test::gelistet({"x.bak", verz + "u/", 0, "", ""}, true), satz("bleibt.txt")});
  });
  ASSERT_FALSE(f.isNull());
  f->markieren({0});
  EXPECT_EQ(loeschen(f), "1 Datei in den Papierkorb verschoben!");
  ASSERT_EQ(::rename((verz + "u").c_str(), (verz + "woanders").c_str()), 0);
  ASSERT_EQ(::symlink("woanders", (verz + "u").c_str()), 0);
  EXPECT_EQ(rueckgaengig(), " 0 Dateien aus dem Papierkorb zurückgelegt!\n\nIm Papierkorb geblieben, weil ihr "
                            "Verzeichnis fehlt oder über eine Verknüpfung führt:\n" +
                                QFile::decodeName(QByteArray::fromStdString(verz + "u/x.bak")));
  EXPECT_FALSE(vorhanden(verz + "woanders/x.bak"));
  EXPECT_EQ(lies(korb + "files/x.bak"), "x");
  EXPECT_TRUE(PapierkorbRueckgaengigMoeglich());
  EXPECT_EQ(namenIn(f), (std::vector<std::string>{"bleibt.txt"}));
  f->schliessen();
}

// A list emptied into the trash closes itself; its rows come back in a new
// list with its caption.
TEST_F(RueckgaengigPapierkorb, NachDemSchliessenInEineNeueListe) {
  zustand().AskDelMode = 0;
  zustand().Papierkorb = true;
  schreibe(verz + "x.bak", "x");
  QPointer<frmTabelle> f = NeueListeMit(3, [&](frmTabelle& t) {
    t.setWindowTitle(QStringLiteral("Suchergebnis: Test"));
    t.modell().anhaengen({satz("x.bak"), satz("bleibt.txt")});
  });
  ASSERT_FALSE(f.isNull());
  EXPECT_EQ(loeschen(f), " 2 Dateien in den Papierkorb verschoben!");
  ASSERT_TRUE(weg(f));
  EXPECT_FALSE(haupt->menuEintrag(QStringLiteral("MnuBearbeiten"))->isEnabled());
  // Without a list the menu is off, its key Ctrl+Z is not.
  meldungsprotokollLeeren();
  antworteMeldungen(Antwort::Ok);
  haupt->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(haupt.get()));
  QTest::keyClick(haupt.get(), Qt::Key_Z, Qt::ControlModifier);
  test::ereignisseVerarbeiten();
  ASSERT_FALSE(protokollierteMeldungen().isEmpty());
  EXPECT_EQ(protokollierteMeldungen().back().text, " 2 Dateien aus dem Papierkorb zurückgelegt!");
  QPointer<frmTabelle> andere;
  EXPECT_EQ(lies(verz + "x.bak"), "x");
  frmTabelle* neu = nullptr;
  for (int slot = 1; slot <= 8; ++slot)
    if (auto* t = qobject_cast<frmTabelle*>(Listenfenster().fenster(slot)); t && t != andere) neu = t;
  ASSERT_NE(neu, nullptr);
  EXPECT_EQ(neu->windowTitle(), "Suchergebnis: Test");
  EXPECT_EQ(namenIn(neu), (std::vector<std::string>{"x.bak", "bleibt.txt"}));
  neu->schliessen();
  if (andere) andere->schliessen();
}

}  // namespace
}  // namespace dust
