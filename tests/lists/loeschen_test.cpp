// SPDX-License-Identifier: GPL-3.0-or-later
// The delete run of a list window on real temporary trees: the confirmation
// modes, the order of the rows, the answers, the messages and what stays.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QAbstractButton>
#include <QKeySequence>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "app/lists/frmstatusloeschen.h"
#include "app/lists/frmtabelle.h"
#include "app/lists/loeschen.h"
#include "app/lists/loeschlogik.h"
#include "app/shell/frmmain.h"
#include "app/common/programmzustand.h"
#include "tests/support/gelistet.h"
#include "tests/support/testumgebung.h"
#include "tests/support/umgebung.h"

namespace dust {
namespace {

// lstat does not follow links, so a link counts as present even when its target is gone. The tests
// with links depend on telling the two apart.
bool vorhanden(const std::string& pfad) {
  struct stat st {};
  return ::lstat(pfad.c_str(), &st) == 0;
}

// A closed list window's sub-window deletes itself later; deliver that now.
bool weg(const QPointer<frmTabelle>& f) {
  // Qt holds a deleteLater back until control returns to an event loop, which a test does not do
  // by itself. Naming the event type delivers it here; afterwards the QPointer is null if the
  // window is gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return f.isNull();
}

// A progress window that is closed but not yet deleted may still be among the top-level widgets,
// so just a visible one counts as open.
frmStatusLoeschen* offenerStatus() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* s = qobject_cast<frmStatusLoeschen*>(w); s && s->isVisible()) return s;
  return nullptr;
}

class Loeschen : public test::MitHauptfenster {
 protected:
  void SetUp() override {
    MitHauptfenster::SetUp();
    // Ends in a slash because the records keep their directory that way and the tests join
    // directory and name without a separator.
    verz = QFile::encodeName(verzeichnis()).toStdString() + "/baum/";
    ASSERT_EQ(::mkdir(verz.c_str(), 0755), 0);
  }

  // n files datei0.bak ... of 100, 101, ... bytes, listed in that order.
  frmTabelle* listeMitDateien(int n) {
    return NeueListeMit(3, [&](frmTabelle& f) {
      std::vector<Dateisatz> saetze;
      for (int i = 0; i < n; ++i) {
        const std::string name = "datei" + std::to_string(i) + ".bak";
        QFile d(QFile::decodeName(QByteArray::fromStdString(verz + name)));
        EXPECT_TRUE(d.open(QIODevice::WriteOnly));
        d.write(QByteArray(100 + i, 'x'));
        d.close();
        saetze.push_back(test::gelistet({name, verz, uint64_t(100 + i), "24.12.25", "18:05"}));
      }
      f.modell().anhaengen(std::move(saetze));
    });
  }

  static void markiere(frmTabelle* f, const std::vector<int>& zeilen) {
    // Select adds to the marks already there, so the order in `zeilen` has no influence and an
    // empty list marks nothing. A run without marks takes the whole list.
    QItemSelectionModel* s = f->Liste()->selectionModel();
    for (int z : zeilen)
      s->select(f->Liste()->model()->index(z, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }

  std::vector<std::string> namenIn(const frmTabelle* f) const {
    std::vector<std::string> n;
    for (const Dateisatz& s : f->Fundliste()) n.push_back(s.Name);
    return n;
  }

  // "woanders/a.BAK" ("wichtig") outside the tree and the link baum/linkdir
  // to its directory, for records whose directory part runs through a link.
  void linkAufWoanders() {
    // The ASSERT checks leave just this helper. Tests that depend on it call it inside
    // ASSERT_NO_FATAL_FAILURE, so that they stop when the link could not be made.
    woanders = QFile::encodeName(verzeichnis()).toStdString() + "/woanders/";
    ASSERT_EQ(::mkdir(woanders.c_str(), 0755), 0);
    {
      // The inner block closes the file, which brings its 7 bytes to disk before the test goes on.
      QFile z(QFile::decodeName(QByteArray::fromStdString(woanders + "a.BAK")));
      ASSERT_TRUE(z.open(QIODevice::WriteOnly));
      z.write("wichtig");
    }
    ASSERT_EQ(::symlink(woanders.c_str(), (verz + "linkdir").c_str()), 0);
  }

  std::string verz;
  std::string woanders;
};

// One run and what must be left of it. List and disk are given separately because they can differ:
// a file kept by "No" in a run over the whole list is still on disk while its window closes.
struct Fall {
  const char* was;
  int modus;
  int anzahl;
  std::vector<int> markiert;
  std::vector<int> fehlen;                   // files removed behind the program's back
  std::map<std::string, Antwort> antworten;  // per-file answers by file name; others Ja
  Antwort vorab = Antwort::Ja;               // the question of mode 1
  std::vector<QString> meldungen;            // every box, in order (prefixes for the error ones)
  // Positions before the run. They are compared just when the window is still open, so a case that
  // closes it leaves this empty.
  std::vector<int> bleibenInListe;
  std::set<int> bleibenAufPlatte;
  bool fensterWeg;
};

QString frage(int i) { return frageJeDatei(QStringLiteral("datei%1.bak").arg(i)); }

TEST_F(Loeschen, TabelleDerFaelle) {
  auto sonstigerFuer = [](int i) {
    return QStringLiteral("Sonstiger Fehler beim Zugriff auf Datei datei%1.bak Fehler:").arg(i);
  };
  const QString sonstiger = sonstigerFuer(1);
  const std::vector<Fall> faelle = {
      {"Modus 0, alle", 0, 3, {}, {}, {}, Antwort::Ja, {" 3 Dateien gelöscht!"}, {}, {}, true},
      {"Modus 0, eine Datei", 0, 1, {}, {}, {}, Antwort::Ja, {"1 Datei gelöscht!"}, {}, {}, true},
      {"Modus 0, eine von drei markiert", 0, 3, {1}, {}, {}, Antwort::Ja, {"1 Datei gelöscht!"}, {0, 2}, {0, 2}, false},
      {"Modus 1, zwei markiert, Ja", 1, 3, {0, 2}, {}, {}, Antwort::Ja,
       {frageVorLauf(true), " 2 Dateien gelöscht!"}, {1}, {1}, false},
      {"Modus 1, zwei markiert, Nein", 1, 3, {0, 2}, {}, {}, Antwort::Nein,
       {frageVorLauf(true)}, {0, 1, 2}, {0, 1, 2}, false},
      {"Modus 1, nichts markiert, Nein", 1, 3, {}, {}, {}, Antwort::Nein,
       {frageVorLauf(false)}, {0, 1, 2}, {0, 1, 2}, false},
      {"Modus 1, nichts markiert, Ja", 1, 2, {}, {}, {}, Antwort::Ja,
       {frageVorLauf(false), " 2 Dateien gelöscht!"}, {}, {}, true},
      {"Modus 2, Nein fuer die mittlere", 2, 3, {}, {}, {{"datei1.bak", Antwort::Nein}}, Antwort::Ja,
       {frage(2), frage(1), frage(0), " 2 Dateien gelöscht!"}, {}, {1}, true},
      {"Modus 2, markiert 5, 2, 9", 2, 10, {5, 2, 9}, {}, {}, Antwort::Ja,
       {frage(9), frage(5), frage(2), " 3 Dateien gelöscht!"}, {0, 1, 3, 4, 6, 7, 8}, {0, 1, 3, 4, 6, 7, 8}, false},
      {"Modus 2, Abbrechen bei der zweiten", 2, 3, {}, {}, {{"datei1.bak", Antwort::Abbrechen}}, Antwort::Ja,
       {frage(2), frage(1)}, {}, {0, 1}, true},
      {"Modus 2, alle Nein", 2, 2, {}, {}, {{"datei0.bak", Antwort::Nein}, {"datei1.bak", Antwort::Nein}},
       Antwort::Ja, {frage(1), frage(0), " 0 Dateien gelöscht!"}, {}, {0, 1}, true},
      {"Modus 0, eine verschwunden", 0, 3, {}, {1}, {}, Antwort::Ja, {sonstiger, " 2 Dateien gelöscht!"}, {}, {}, true},
      // Reported from the highest position down, whatever order the removal took.
      {"Modus 0, drei von vierzig verschwunden", 0, 40, {}, {1, 17, 33}, {}, Antwort::Ja,
       {sonstigerFuer(33), sonstigerFuer(17), sonstigerFuer(1), " 37 Dateien gelöscht!"}, {}, {}, true},
  };

  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    zustand().AskDelMode = f.modus;
    frmTabelle* fenster = listeMitDateien(f.anzahl);
    ASSERT_NE(fenster, nullptr);
    QPointer<frmTabelle> wache(fenster);
    markiere(fenster, f.markiert);
    for (int i : f.fehlen) ::unlink((verz + "datei" + std::to_string(i) + ".bak").c_str());

    meldungsprotokollLeeren();
    bool statusGesehen = false;
    antworteMeldungen([&](const Meldungsanfrage& a) {
      statusGesehen = statusGesehen || offenerStatus() != nullptr;
      if (a.knoepfe == MeldungKnoepfe::JaNein) return f.vorab;
      if (a.knoepfe == MeldungKnoepfe::JaNeinAbbrechen) {
        for (const auto& [name, antwort] : f.antworten)
          if (a.text == frageJeDatei(QString::fromStdString(name))) return antwort;
        return Antwort::Ja;
      }
      return Antwort::Ok;
    });
    Loeschlauf(*fenster);
    test::laufAbwarten();
    test::ereignisseVerarbeiten();

    const auto& protokoll = protokollierteMeldungen();
    ASSERT_EQ(std::size_t(protokoll.size()), f.meldungen.size());
    for (std::size_t i = 0; i < f.meldungen.size(); ++i) {
      EXPECT_TRUE(protokoll[qsizetype(i)].text.startsWith(f.meldungen[i])) << protokoll[qsizetype(i)].text.toStdString();
      EXPECT_EQ(protokoll[qsizetype(i)].titel, kProgrammTitel);
      const Meldungsanfrage& m = protokoll[qsizetype(i)];
      if (m.text.startsWith("Wollen Sie die Datei ")) {
        EXPECT_EQ(m.knoepfe, MeldungKnoepfe::JaNeinAbbrechen);
      } else if (m.text.startsWith("Wollen")) {
        EXPECT_EQ(m.knoepfe, MeldungKnoepfe::JaNein);
      }
      if (m.text.startsWith("Wollen")) {
        EXPECT_EQ(m.symbol, MeldungSymbol::Frage);
      } else if (m.text.endsWith("gelöscht!")) {
        EXPECT_EQ(m.symbol, MeldungSymbol::Keines);
      } else {
        EXPECT_EQ(m.symbol, MeldungSymbol::Information);
      }
    }
    // No progress window for a run that never started; none left after any run.
    if (f.modus == 1 && f.vorab != Antwort::Ja) {
      EXPECT_FALSE(statusGesehen);
    }
    EXPECT_EQ(offenerStatus(), nullptr);
    EXPECT_FALSE(EinLaufAktiv());

    for (int i = 0; i < f.anzahl; ++i)
      EXPECT_EQ(vorhanden(verz + "datei" + std::to_string(i) + ".bak"), f.bleibenAufPlatte.count(i) == 1) << i;

    EXPECT_EQ(weg(wache), f.fensterWeg);
    if (wache) {
      std::vector<std::string> erwartet;
      uint64_t summe = 0;
      for (int i : f.bleibenInListe) {
        erwartet.push_back("datei" + std::to_string(i) + ".bak");
        summe += 100 + i;
      }
      EXPECT_EQ(namenIn(fenster), erwartet);
      EXPECT_EQ(fenster->Fundsumme(), summe);
      EXPECT_EQ(fenster->Liste()->model()->rowCount(), int(erwartet.size()));
      if (f.vorab == Antwort::Ja) {
        EXPECT_EQ(haupt->statusSummeText(), Statussumme(erwartet.size(), summe));
      }
      fenster->schliessen();
      weg(wache);
    }
    for (int i = 0; i < f.anzahl; ++i) ::unlink((verz + "datei" + std::to_string(i) + ".bak").c_str());
  }
}

TEST_F(Loeschen, LetzteListeWegSchaltetDieListenbefehleAus) {
  zustand().AskDelMode = 0;
  QPointer<frmTabelle> f = listeMitDateien(2);
  ASSERT_TRUE(haupt->menuEintrag("MnuBearbeiten")->isEnabled());
  antworteMeldungen(Antwort::Ok);
  Loeschlauf(*f);
  test::laufAbwarten();
  ASSERT_TRUE(weg(f));
  EXPECT_FALSE(haupt->menuEintrag("MnuBearbeiten")->isEnabled());
  EXPECT_FALSE(haupt->menuEintrag("MnuSpeichernUnter")->isEnabled());
  EXPECT_FALSE(haupt->menuEintrag("MnuDrucken")->isEnabled());
}

// The cancel button is pressed while the second file's question is open: that
// file is still processed, the next is not.
TEST_F(Loeschen, AbbruchImFortschrittsfensterHaeltVorDerNaechstenDatei) {
  for (const bool schliessfeld : {false, true}) {
    SCOPED_TRACE(schliessfeld ? "Schliessfeld" : "Abbruch-Knopf");
    zustand().AskDelMode = 2;
    QPointer<frmTabelle> f = listeMitDateien(4);
    QString statusname;
    antworteMeldungen([&](const Meldungsanfrage& a) {
      if (a.text == QStringLiteral("Wollen Sie wirklich abbrechen?")) return Antwort::Ja;
      if (a.text == frage(2)) {
        frmStatusLoeschen* s = offenerStatus();
        EXPECT_NE(s, nullptr);
        if (s) {
          statusname = s->dateiname();
          EXPECT_EQ(s->SSNr()->text(), " 2");
          if (schliessfeld) s->close();
          else s->BtnAbbruch()->click();
        }
      }
      return a.knoepfe == MeldungKnoepfe::Ok ? Antwort::Ok : Antwort::Ja;
    });
    Loeschlauf(*f);
    test::laufAbwarten();
    test::ereignisseVerarbeiten();
    EXPECT_EQ(statusname, "datei2.bak");
    ASSERT_FALSE(f.isNull());
    EXPECT_EQ(namenIn(f), (std::vector<std::string>{"datei0.bak", "datei1.bak"}));
    EXPECT_EQ(f->Fundsumme(), 201u);
    EXPECT_TRUE(vorhanden(verz + "datei0.bak"));
    EXPECT_TRUE(vorhanden(verz + "datei1.bak"));
    EXPECT_FALSE(vorhanden(verz + "datei2.bak"));
    EXPECT_TRUE(protokollierteMeldungen().last().text == " 2 Dateien gelöscht!");
    EXPECT_EQ(offenerStatus(), nullptr);
    f->schliessen();
    weg(f);
    for (int i = 0; i < 4; ++i) ::unlink((verz + "datei" + std::to_string(i) + ".bak").c_str());
    meldungsprotokollLeeren();
  }
}

// A run without questions still serves the window after every file: the
// cancel pressed once the first file is shown stops before the second.
TEST_F(Loeschen, LangerLaufBleibtBedienbarUndHaeltBeimAbbruch) {
  zustand().AskDelMode = 0;
  const int n = 500;
  QPointer<frmTabelle> f = listeMitDateien(n);
  QString gezeigt, position;
  QTimer beobachter;
  beobachter.setInterval(0);
  QObject::connect(&beobachter, &QTimer::timeout, [&] {
    frmStatusLoeschen* s = offenerStatus();
    if (!s || s->SSNr()->text().isEmpty() || !s->BtnAbbruch()->isEnabled()) return;
    gezeigt = s->dateiname();
    position = s->SSNr()->text();
    s->BtnAbbruch()->click();
  });
  beobachter.start();
  antworteMeldungen([](const Meldungsanfrage& a) { return a.knoepfe == MeldungKnoepfe::Ok ? Antwort::Ok : Antwort::Ja; });
  Loeschlauf(*f);
  test::laufAbwarten();
  beobachter.stop();
  EXPECT_EQ(gezeigt, "datei499.bak");
  EXPECT_EQ(position, " 499");
  ASSERT_FALSE(weg(f));
  ASSERT_EQ(f->Fundliste().size(), std::size_t(n - 1));
  EXPECT_EQ(f->Fundliste().back().Name, "datei498.bak");
  EXPECT_FALSE(vorhanden(verz + "datei499.bak"));
  EXPECT_TRUE(vorhanden(verz + "datei498.bak"));
  EXPECT_EQ(protokollierteMeldungen().last().text, "1 Datei gelöscht!");
  f->schliessen();
}

// A cancel in the middle of a long run: whatever was removed has left the
// list, whatever is listed is still on disk, the removed ones are the
// highest positions, and the final count says how many went.
TEST_F(Loeschen, AbbruchMittenImLaufLaesstListeUndPlatteUebereinstimmen) {
  zustand().AskDelMode = 0;
  const int n = 3000;
  QPointer<frmTabelle> f = listeMitDateien(n);
  int takte = 0;
  QTimer beobachter;
  beobachter.setInterval(0);
  QObject::connect(&beobachter, &QTimer::timeout, [&] {
    frmStatusLoeschen* s = offenerStatus();
    // At the first file shown the run has begun deleting. (Later ticks may
    // come too late: on a fast file system the whole run takes a few of them.)
    if (s && !s->SSDateiname()->text().isEmpty() && ++takte == 1) s->BtnAbbruch()->click();
  });
  beobachter.start();
  antworteMeldungen([](const Meldungsanfrage& a) { return a.knoepfe == MeldungKnoepfe::Ok ? Antwort::Ok : Antwort::Ja; });
  Loeschlauf(*f);
  test::laufAbwarten();
  beobachter.stop();
  ASSERT_FALSE(weg(f));
  const std::size_t rest = f->Fundliste().size();
  ASSERT_GT(rest, 0u);
  ASSERT_LT(rest, std::size_t(n));
  uint64_t summe = 0;
  for (std::size_t i = 0; i < rest; ++i) {
    EXPECT_EQ(f->Fundliste()[i].Name, "datei" + std::to_string(i) + ".bak");
    summe += 100 + i;
  }
  EXPECT_EQ(f->Fundsumme(), summe);
  for (int i = 0; i < n; ++i)
    ASSERT_EQ(vorhanden(verz + "datei" + std::to_string(i) + ".bak"), std::size_t(i) < rest) << i;
  EXPECT_EQ(protokollierteMeldungen().last().text, loeschzahlMeldung(n - static_cast<int>(rest)));
  f->schliessen();
}

// While mode 2 asks, the grid shows the list as it is, the asked file in its
// row; a cancel leaves the selected rows not yet processed selected.
TEST_F(Loeschen, DasGitterFolgtDemLaufUndDieRestauswahlBleibt) {
  zustand().AskDelMode = 2;
  QPointer<frmTabelle> f = listeMitDateien(6);
  markiere(f, {1, 3, 5});
  int zeilenBeiFrage = -1;
  QString zeileDerFrage;
  antworteMeldungen([&](const Meldungsanfrage& a) {
    if (a.text == frage(3)) {
      zeilenBeiFrage = f->Liste()->model()->rowCount();
      zeileDerFrage = f->Liste()->model()->index(3, 1).data().toString();
      LaufAbbrechen();  // as the progress window's cancel does
    }
    return a.knoepfe == MeldungKnoepfe::Ok ? Antwort::Ok : Antwort::Ja;
  });
  Loeschlauf(*f);
  test::laufAbwarten();
  EXPECT_EQ(zeilenBeiFrage, 5) << "datei5.bak has left the grid";
  EXPECT_TRUE(zeileDerFrage.endsWith(QStringLiteral("datei3.bak"))) << zeileDerFrage.toStdString();
  ASSERT_FALSE(weg(f));
  EXPECT_EQ(namenIn(f), (std::vector<std::string>{"datei0.bak", "datei1.bak", "datei2.bak", "datei4.bak"}));
  EXPECT_EQ(f->Liste()->model()->rowCount(), 4);
  EXPECT_EQ(f->markierteZeilen(), (std::vector<int>{1}));
  f->schliessen();
}

// "No" to the cancel question keeps the run going and the window open.
TEST_F(Loeschen, NeinZurAbbruchfrageLaesstDenLaufWeiterlaufen) {
  zustand().AskDelMode = 2;
  QPointer<frmTabelle> f = listeMitDateien(3);
  bool offenNachNein = false;
  antworteMeldungen([&](const Meldungsanfrage& a) {
    if (a.text == QStringLiteral("Wollen Sie wirklich abbrechen?")) return Antwort::Nein;
    if (a.text == frage(1)) {
      frmStatusLoeschen* s = offenerStatus();
      if (s) {
        s->close();
        offenNachNein = s->isVisible();
      }
    }
    return a.knoepfe == MeldungKnoepfe::Ok ? Antwort::Ok : Antwort::Ja;
  });
  Loeschlauf(*f);
  test::laufAbwarten();
  EXPECT_TRUE(offenNachNein);
  EXPECT_TRUE(weg(f));
  EXPECT_EQ(protokollierteMeldungen().last().text, " 3 Dateien gelöscht!");
}

// Links, directories, a FIFO, look-alike names and read-only files in one run.
TEST_F(Loeschen, LoeschtNurDieGelistetenEintraege) {
  zustand().AskDelMode = 0;
  auto datei = [&](const std::string& name) {
    QFile d(QFile::decodeName(QByteArray::fromStdString(verz + name)));
    EXPECT_TRUE(d.open(QIODevice::WriteOnly));
    d.write("inhalt");
  };
  datei("ziel.txt");
  datei("name ");
  datei("name");
  datei("nurlesen.tmp");
  ASSERT_EQ(::chmod((verz + "nurlesen.tmp").c_str(), 0444), 0);
  ASSERT_EQ(::symlink((verz + "ziel.txt").c_str(), (verz + "link.bak").c_str()), 0);
  ASSERT_EQ(::mkdir((verz + "zielverz").c_str(), 0755), 0);
  datei("zielverz/drin.txt");
  ASSERT_EQ(::symlink((verz + "zielverz").c_str(), (verz + "verzlink.bak").c_str()), 0);
  ASSERT_EQ(::mkdir((verz + "verz.bak").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((verz + "rohr.bak").c_str(), 0644), 0);

  QPointer<frmTabelle> f = NeueListeMit(3, [&](frmTabelle& t) {
    // Sizes as listed: a link's is its own, a FIFO's 0, the directory's as given.
    uint64_t summe = 0;
    for (const char* n : {"rohr.bak", "link.bak", "verzlink.bak", "name ", "nurlesen.tmp", "verz.bak"}) {
      const Dateisatz s = test::gelistet({n, verz, 6, "24.12.25", "18:05"});
      summe += s.Groesse;
      t.modell().anhaengen({s});
    }
    EXPECT_EQ(t.Fundsumme(), summe);
  });
  antworteMeldungen(Antwort::Ok);
  Loeschlauf(*f);
  test::laufAbwarten();
  test::ereignisseVerarbeiten();

  EXPECT_FALSE(vorhanden(verz + "link.bak"));
  EXPECT_FALSE(vorhanden(verz + "verzlink.bak"));
  EXPECT_FALSE(vorhanden(verz + "name "));
  EXPECT_FALSE(vorhanden(verz + "nurlesen.tmp"));
  EXPECT_TRUE(vorhanden(verz + "verz.bak"));
  EXPECT_TRUE(vorhanden(verz + "rohr.bak"));
  EXPECT_TRUE(vorhanden(verz + "name"));
  EXPECT_TRUE(vorhanden(verz + "ziel.txt"));
  EXPECT_TRUE(vorhanden(verz + "zielverz/drin.txt"));
  const auto& m = protokollierteMeldungen();
  ASSERT_EQ(m.size(), 3);
  EXPECT_TRUE(m[0].text.startsWith("Sonstiger Fehler beim Zugriff auf Datei verz.bak Fehler:"));
  EXPECT_EQ(m[0].symbol, MeldungSymbol::Information);
  EXPECT_EQ(m[1].text, "Sonstiger Fehler beim Zugriff auf Datei rohr.bak Fehler:" + systemFehlertext(EOPNOTSUPP));
  EXPECT_EQ(m[2].text, " 4 Dateien gelöscht!");
  EXPECT_EQ(m[2].symbol, MeldungSymbol::Keines);
  EXPECT_EQ(m[2].knoepfe, MeldungKnoepfe::Ok);
  // The directory's record left the list with the others.
  EXPECT_TRUE(weg(f));
}

// A record whose directory part runs through a link is refused: the file
// behind the link stays, the row stays (still selected), the others go.
TEST_F(Loeschen, LinkImVerzeichnisteilBleibtMitSeinerZeile) {
  zustand().AskDelMode = 0;
  ASSERT_NO_FATAL_FAILURE(linkAufWoanders());
  QPointer<frmTabelle> f = listeMitDateien(4);
  f->modell().ersetzen(1, test::gelistet({"a.BAK", verz + "linkdir/", 7, "24.12.25", "18:05"}));
  ASSERT_EQ(f->Fundsumme(), 100u + 7u + 102u + 103u);
  markiere(f, {0, 1, 3});
  antworteMeldungen(Antwort::Ok);
  Loeschlauf(*f);
  test::laufAbwarten();
  test::ereignisseVerarbeiten();

  EXPECT_TRUE(vorhanden(woanders + "a.BAK"));
  EXPECT_FALSE(vorhanden(verz + "datei0.bak"));
  EXPECT_TRUE(vorhanden(verz + "datei2.bak"));
  EXPECT_FALSE(vorhanden(verz + "datei3.bak"));
  const auto& m = protokollierteMeldungen();
  ASSERT_EQ(m.size(), 2);
  EXPECT_EQ(m[0].text, "Sonstiger Fehler beim Zugriff auf Datei a.BAK Fehler:" + systemFehlertext(ELOOP));
  EXPECT_EQ(m[0].symbol, MeldungSymbol::Information);
  EXPECT_EQ(m[1].text, " 2 Dateien gelöscht!");
  ASSERT_FALSE(weg(f));
  EXPECT_EQ(namenIn(f), (std::vector<std::string>{"a.BAK", "datei2.bak"}));
  EXPECT_EQ(f->Fundsumme(), 7u + 102u);
  EXPECT_EQ(f->Liste()->model()->rowCount(), 2);
  EXPECT_EQ(f->markierteZeilen(), (std::vector<int>{0}));
  EXPECT_EQ(haupt->statusSummeText(), Statussumme(2, 109));
  f->schliessen();
}

// "In den Papierkorb löschen": the files go to the trash under XDG_DATA_HOME
// with their .trashinfo, a link through the directory part is refused as for
// deleting, and the report speaks of the trash.
class LoeschenInDenPapierkorb : public Loeschen {
 protected:
  // The variable is set after the base class has prepared the test directory and before a window
  // exists. The trash used by the run thus lies inside that directory and not in the home
  // directory of the user.
  void SetUp() override {
    Loeschen::SetUp();
    daten = QFile::encodeName(verzeichnis()).toStdString() + "/daten";
    datenVariable.emplace("XDG_DATA_HOME", QByteArray::fromStdString(daten));
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the variable goes first, while the directory it points
    // to still belongs to the test.
    datenVariable.reset();
    Loeschen::TearDown();
  }
  static QByteArray lies(const std::string& pfad) {
    QFile f(QFile::decodeName(QByteArray::fromStdString(pfad)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  std::string daten;
  std::optional<test::Umgebungsvariable> datenVariable;
};

TEST_F(LoeschenInDenPapierkorb, DerMenuepunktSchaltetUndDerLaufVerschiebt) {
  QAction* menue = haupt->menuEintrag("MnuPapierkorb");
  ASSERT_NE(menue, nullptr);
  EXPECT_EQ(menue->text(), "In den &Papierkorb löschen");
  EXPECT_EQ(menue->statusTip(), "Verschiebt gelöschte Dateien in den Papierkorb");
  EXPECT_TRUE(menue->isCheckable());
  EXPECT_FALSE(menue->isChecked());
  menue->trigger();
  EXPECT_TRUE(zustand().Papierkorb);

  zustand().AskDelMode = 2;
  ASSERT_NO_FATAL_FAILURE(linkAufWoanders());
  ASSERT_EQ(::symlink((verz + "datei0.bak").c_str(), (verz + "link.bak").c_str()), 0);
  QPointer<frmTabelle> f = listeMitDateien(3);
  f->modell().anhaengen(test::gelistet({{"a.BAK", verz + "linkdir/", 7, "24.12.25", "18:05"}, {"link.bak", verz, 30, "24.12.25", "18:05"}}));
  // Rows: datei0, datei1, datei2, the record through the link, the link.
  auto korbfrage = [](const QString& name) { return frageJeDatei(name, true); };
  antworteMeldungen([&](const Meldungsanfrage& a) {
    if (a.text == korbfrage("datei1.bak")) return Antwort::Nein;
    return a.knoepfe == MeldungKnoepfe::Ok ? Antwort::Ok : Antwort::Ja;
  });
  Loeschlauf(*f);
  test::laufAbwarten();
  test::ereignisseVerarbeiten();

  const std::string t = daten + "/Trash/";
  // The questions say where the files go.
  const auto& m = protokollierteMeldungen();
  ASSERT_EQ(m.size(), 7);
  EXPECT_EQ(m[0].text, "Wollen Sie die Datei link.bak in den Papierkorb verschieben?");
  EXPECT_EQ(m[1].text, korbfrage("a.BAK"));
  EXPECT_EQ(m[2].text, "Sonstiger Fehler beim Zugriff auf Datei a.BAK Fehler:" + systemFehlertext(ELOOP));
  EXPECT_EQ(m[3].text, korbfrage("datei2.bak"));
  EXPECT_EQ(m[4].text, korbfrage("datei1.bak"));
  EXPECT_EQ(m[5].text, korbfrage("datei0.bak"));
  EXPECT_EQ(m[6].text, " 3 Dateien in den Papierkorb verschoben!");
  EXPECT_EQ(m[6].symbol, MeldungSymbol::Keines);

  for (int i : {0, 2}) {
    const std::string n = "datei" + std::to_string(i) + ".bak";
    EXPECT_FALSE(vorhanden(verz + n));
    EXPECT_EQ(lies(t + "files/" + n), QByteArray(100 + i, 'x'));
    EXPECT_TRUE(lies(t + "info/" + n + ".trashinfo").contains("\nPath=" + QByteArray::fromStdString(verz) + n.c_str()));
  }
  EXPECT_TRUE(vorhanden(verz + "datei1.bak"));
  EXPECT_FALSE(vorhanden(t + "files/datei1.bak"));
  struct stat st {};
  ASSERT_EQ(::lstat((t + "files/link.bak").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(lies(woanders + "a.BAK"), "wichtig");
  ASSERT_FALSE(weg(f));
  EXPECT_EQ(namenIn(f), (std::vector<std::string>{"a.BAK"}));
  f->schliessen();
}

TEST_F(LoeschenInDenPapierkorb, EineDateiUndEinKorbDerNichtsNimmt) {
  zustand().Papierkorb = true;
  zustand().AskDelMode = 0;
  QPointer<frmTabelle> f = listeMitDateien(1);
  antworteMeldungen(Antwort::Ok);
  Loeschlauf(*f);
  test::laufAbwarten();
  EXPECT_EQ(protokollierteMeldungen().last().text, "1 Datei in den Papierkorb verschoben!");
  EXPECT_TRUE(weg(f));

  // A trash that cannot take the file: the message says so, not that the
  // file is at fault, and that the file was kept.
  ASSERT_TRUE(vorhanden(daten + "/Trash/files/datei0.bak"));
  ASSERT_EQ(::rename((daten + "/Trash").c_str(), (daten + "/Trash.alt").c_str()), 0);
  {
    QFile z(QFile::decodeName(QByteArray::fromStdString(daten + "/Trash")));
    ASSERT_TRUE(z.open(QIODevice::WriteOnly));
  }
  meldungsprotokollLeeren();
  f = listeMitDateien(2);
  Loeschlauf(*f);
  test::laufAbwarten();
  const auto& m = protokollierteMeldungen();
  ASSERT_EQ(m.size(), 3);
  const QString anfang = QStringLiteral("Der Papierkorb ist auf dem Laufwerk ");
  const QString ende = " nicht verfügbar. Die Datei datei1.bak wurde nicht verschoben und bleibt erhalten. Fehler:" +
                       systemFehlertext(ENOTDIR);
  ASSERT_TRUE(m[0].text.startsWith(anfang) && m[0].text.endsWith(ende)) << m[0].text.toStdString();
  // The drive is the mount point the file lives on.
  const QString laufwerk = m[0].text.mid(anfang.size(), m[0].text.size() - anfang.size() - ende.size());
  EXPECT_TRUE(QFile::decodeName(QByteArray::fromStdString(verz)).startsWith(laufwerk == "/" ? laufwerk : laufwerk + "/"))
      << laufwerk.toStdString();
  EXPECT_EQ(m[0].symbol, MeldungSymbol::Information);
  EXPECT_EQ(m[2].text, " 0 Dateien in den Papierkorb verschoben!");
  EXPECT_TRUE(vorhanden(verz + "datei0.bak"));
  EXPECT_TRUE(vorhanden(verz + "datei1.bak"));
}

TEST_F(Loeschen, ZweiterLaufStartetNichtWaehrendEinerLaeuft) {
  zustand().AskDelMode = 2;
  QPointer<frmTabelle> a = listeMitDateien(1);
  bool zweiterGestartet = true;
  antworteMeldungen([&](const Meldungsanfrage& m) {
    if (m.knoepfe == MeldungKnoepfe::JaNeinAbbrechen && m.text == frage(0)) {
      const int vorher = protokollierteMeldungen().size();
      Loeschlauf(*a);  // e.g. the main menu's "&Löschen" while the question is open
      zweiterGestartet = protokollierteMeldungen().size() != vorher;
      return Antwort::Nein;
    }
    return Antwort::Ok;
  });
  Loeschlauf(*a);
  test::laufAbwarten();
  EXPECT_FALSE(zweiterGestartet);
  EXPECT_TRUE(vorhanden(verz + "datei0.bak"));
}

// The question before the run names the trash too.
TEST_F(LoeschenInDenPapierkorb, DieFrageVorDemLaufNenntDenPapierkorb) {
  zustand().Papierkorb = true;
  zustand().AskDelMode = 1;
  QPointer<frmTabelle> f = listeMitDateien(2);
  antworteMeldungen(Antwort::Nein);
  Loeschlauf(*f);
  test::laufAbwarten();
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].text,
            "Wollen Sie alle Dateien im aktuellen Fenster in den Papierkorb verschieben?");
  markiere(f, {1});
  meldungsprotokollLeeren();
  Loeschlauf(*f);
  test::laufAbwarten();
  EXPECT_EQ(protokollierteMeldungen()[0].text,
            "Wollen Sie die gewählten Dateien im aktuellen Fenster in den Papierkorb verschieben?");
  EXPECT_TRUE(vorhanden(verz + "datei0.bak"));
  EXPECT_TRUE(vorhanden(verz + "datei1.bak"));
  f->schliessen();
}

// While the run asks file by file, the row asked about is the current row
// and in view, also far down a long list and among files of one name.
TEST_F(Loeschen, DieGefragteZeileIstAktuellUndSichtbar) {
  zustand().AskDelMode = 2;
  QPointer<frmTabelle> f = listeMitDateien(300);
  f->Liste()->scrollToTop();
  markiere(f, {3, 150, 299});
  std::vector<int> gefragt;
  bool alleSichtbar = true;
  antworteMeldungen([&](const Meldungsanfrage& a) {
    if (a.knoepfe != MeldungKnoepfe::JaNeinAbbrechen) return Antwort::Ok;
    QTableView* liste = f->Liste();
    const int zeile = liste->currentIndex().row();
    gefragt.push_back(zeile);
    EXPECT_EQ(a.text, frageJeDatei(QString::fromStdString(f->Fundliste()[size_t(zeile)].Name)));
    const QRect r = liste->visualRect(liste->model()->index(zeile, 0));
    alleSichtbar = alleSichtbar && r.isValid() && liste->viewport()->rect().contains(r.center());
    // The selection of the rows still queued stays.
    EXPECT_TRUE(liste->selectionModel()->isRowSelected(zeile, QModelIndex()));
    return Antwort::Nein;
  });
  Loeschlauf(*f);
  test::laufAbwarten();
  EXPECT_EQ(gefragt, (std::vector<int>{299, 150, 3}));
  EXPECT_TRUE(alleSichtbar);
  f->schliessen();
}

// The question per file on the screen, answered from the keyboard: Alt+J,
// Alt+N and Alt+A, each letter once among the buttons.
TEST_F(Loeschen, DieFrageJeDateiHatFuerJedenKnopfEineTaste) {
  zustand().AskDelMode = 2;
  QPointer<frmTabelle> andere = NeueListeMit(2, [](frmTabelle& l) {
    l.modell().anhaengen({{"x.bak", "/nirgends/", 1, "24.12.25", "18:05"}});
  });
  QPointer<frmTabelle> f = listeMitDateien(3);
  // The real box, no responder; the final report is answered by the same keys.
  setzeMeldungsbeantworter({});
  const std::vector<std::pair<Qt::Key, QString>> tasten = {
      {Qt::Key_N, "&Nein"}, {Qt::Key_J, "&Ja"}, {Qt::Key_A, "&Abbrechen"}};
  std::size_t gedrueckt = 0;
  bool haengen = false;
  QPointer<QMessageBox> beantwortet;
  // The timers live no longer than the test's variables.
  auto kontext = std::make_unique<QObject>();
  QElapsedTimer seit;
  seit.start();
  std::function<void()> antworten = [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box && box != beantwortet && QApplication::activeWindow() != box && seit.hasExpired(10000)) {
      // A box that never takes the keyboard is closed, and the test fails.
      ADD_FAILURE() << "the question never became the active window";
      haengen = true;
      gedrueckt = tasten.size();
      box->reject();
      return;
    }
    // The button answers a moment after its key (it shows itself pressed first): until then, wait.
    if (!box || !box->isVisible() || box == beantwortet || QApplication::activeWindow() != box) {
      QTimer::singleShot(20, kontext.get(), antworten);
      return;
    }
    seit.restart();
    if (gedrueckt == tasten.size()) {
      // A box after the Cancel: the run went on. It is closed, and the test fails.
      haengen = true;
      box->reject();
      return;
    }
    QStringList texte;
    for (QAbstractButton* b : box->buttons()) texte << b->text();
    texte.sort();
    EXPECT_EQ(texte, (QStringList{"&Abbrechen", "&Ja", "&Nein"}));
    QWidget* ziel = QApplication::focusWidget() ? QApplication::focusWidget() : box;
    EXPECT_TRUE(ziel == box || box->isAncestorOf(ziel));
    QTest::keyClick(ziel, tasten[gedrueckt].first, Qt::AltModifier);
    ++gedrueckt;
    beantwortet = box;
    // A key that answers nothing leaves the box open: it is closed after a while, and the test fails.
    QPointer<QMessageBox> wache(box);
    const std::size_t jetzt = gedrueckt;
    QTimer::singleShot(3000, kontext.get(), [&, wache, jetzt] {
      if (!wache || !wache->isVisible() || gedrueckt != jetzt) return;
      haengen = true;
      ADD_FAILURE() << "Alt+" << QKeySequence(tasten[jetzt - 1].first).toString().toStdString()
                    << " did not answer the question";
      wache->reject();
    });
    QTimer::singleShot(20, kontext.get(), antworten);
  };
  QTimer::singleShot(0, kontext.get(), antworten);
  Loeschlauf(*f);
  test::laufAbwarten();
  kontext.reset();
  setzeMeldungsbeantworter([](const Meldungsanfrage&) { return Antwort::Ok; });
  EXPECT_FALSE(haengen);
  EXPECT_EQ(gedrueckt, 3u);
  // datei2 was kept (Nein), datei1 deleted (Ja), and Abbrechen ended the run with its window.
  EXPECT_TRUE(vorhanden(verz + "datei2.bak"));
  EXPECT_FALSE(vorhanden(verz + "datei1.bak"));
  EXPECT_TRUE(vorhanden(verz + "datei0.bak"));
  EXPECT_TRUE(weg(f));
  const QList<Meldungsanfrage>& m = protokollierteMeldungen();
  ASSERT_EQ(m.size(), 3);
  EXPECT_EQ(m[2].text, frage(0));
  // The list beside it is the active one and has the focus: the keys act on it
  // (once the window manager hands the frame back its activation).
  haupt->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(haupt.get()));
  test::ereignisseVerarbeiten();
  ASSERT_FALSE(andere.isNull());
  EXPECT_EQ(haupt->aktiveListe(), andere.data());
  EXPECT_TRUE(andere->isAncestorOf(QApplication::focusWidget()))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : haupt.get(), Qt::Key_W,
                  Qt::ControlModifier);
  EXPECT_TRUE(weg(andere));
}

TEST_F(Loeschen, EineSortierteListeLoeschtInDerGezeigtenFolge) {
  zustand().AskDelMode = 2;
  frmTabelle* f = listeMitDateien(5);
  ASSERT_NE(f, nullptr);
  // Largest first: datei4 ... datei0; the user marks the first and the third row.
  f->nachSpalteSortieren(2);
  f->nachSpalteSortieren(2);
  ASSERT_EQ(namenIn(f), (std::vector<std::string>{"datei4.bak", "datei3.bak", "datei2.bak", "datei1.bak", "datei0.bak"}));
  markiere(f, {0, 2});
  meldungsprotokollLeeren();
  antworteMeldungen(Antwort::Ja);
  Loeschlauf(*f);
  test::laufAbwarten();
  test::ereignisseVerarbeiten();
  const auto& m = protokollierteMeldungen();
  ASSERT_EQ(m.size(), 3);
  // From the last marked row shown upwards.
  EXPECT_EQ(m[0].text, frage(2));
  EXPECT_EQ(m[1].text, frage(4));
  EXPECT_FALSE(vorhanden(verz + "datei4.bak"));
  EXPECT_FALSE(vorhanden(verz + "datei2.bak"));
  EXPECT_TRUE(vorhanden(verz + "datei3.bak"));
  // The rest keeps the shown order; "Nr." counts the found order of what is left.
  EXPECT_EQ(namenIn(f), (std::vector<std::string>{"datei3.bak", "datei1.bak", "datei0.bak"}));
  QAbstractItemModel* mod = f->Liste()->model();
  EXPECT_EQ(mod->index(0, 0).data().toString(), " 3");
  EXPECT_EQ(mod->index(1, 0).data().toString(), " 2");
  EXPECT_EQ(mod->index(2, 0).data().toString(), " 1");
  EXPECT_EQ(f->Fundsumme(), 103u + 101u + 100u);
  // "Nr." still sorts back to the found order.
  f->nachSpalteSortieren(0);
  EXPECT_EQ(namenIn(f), (std::vector<std::string>{"datei0.bak", "datei1.bak", "datei3.bak"}));
}

}  // namespace
}  // namespace dust

namespace dust {
namespace {

// The list window closed while its delete run asks: the run ends there, the
// file asked about and those after it stay, nothing more is reported, and the
// next run may start.
TEST_F(Loeschen, FensterZuWaehrendDesLaufsBeendetIhnSicher) {
  zustand().AskDelMode = 2;
  QPointer<frmTabelle> f = listeMitDateien(4);
  int fragen = 0;
  antworteMeldungen([&](const Meldungsanfrage& a) {
    if (a.knoepfe != MeldungKnoepfe::JaNeinAbbrechen) return Antwort::Ok;
    // Yes to datei3; the window is closed while datei2 is asked about.
    if (++fragen == 2) f->schliessen();
    return Antwort::Ja;
  });
  Loeschlauf(*f);
  test::laufAbwarten();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(weg(f));
  EXPECT_EQ(fragen, 2);
  EXPECT_FALSE(vorhanden(verz + "datei3.bak"));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(vorhanden(verz + "datei" + std::to_string(i) + ".bak")) << i;
  EXPECT_EQ(offenerStatus(), nullptr);
  EXPECT_FALSE(EinLaufAktiv());
  for (const Meldungsanfrage& m : protokollierteMeldungen()) EXPECT_FALSE(m.text.endsWith("gelöscht!")) << m.text.toStdString();

  // Without questions: closed at the first file shown, the run stops there.
  zustand().AskDelMode = 0;
  QPointer<frmTabelle> g = listeMitDateien(3000);
  QTimer beobachter;
  beobachter.setInterval(0);
  QObject::connect(&beobachter, &QTimer::timeout, [&] {
    if (frmStatusLoeschen* s = offenerStatus(); s && g && !s->dateiname().isEmpty()) g->schliessen();
  });
  beobachter.start();
  Loeschlauf(*g);
  test::laufAbwarten();
  beobachter.stop();
  EXPECT_TRUE(weg(g));
  EXPECT_EQ(offenerStatus(), nullptr);
  int uebrig = 0;
  for (int i = 0; i < 3000; ++i) uebrig += vorhanden(verz + "datei" + std::to_string(i) + ".bak");
  EXPECT_GT(uebrig, 0) << "the run stopped with its window";
  EXPECT_TRUE(vorhanden(verz + "datei0.bak"));
  EXPECT_FALSE(vorhanden(verz + "datei2999.bak"));

  // And the next run starts.
  QPointer<frmTabelle> h = listeMitDateien(1);
  Loeschlauf(*h);
  test::laufAbwarten();
  EXPECT_TRUE(weg(h));
  EXPECT_EQ(protokollierteMeldungen().last().text, "1 Datei gelöscht!");
}

}  // namespace
}  // namespace dust

namespace dust {
namespace {

// While the user is asked whether to cancel, the run deletes nothing more;
// "No" lets it go on to the end.
TEST_F(Loeschen, WaehrendDerAbbruchfrageRuhtDerLauf) {
  zustand().AskDelMode = 0;
  const int n = 3000;
  QPointer<frmTabelle> f = listeMitDateien(n);
  auto uebrig = [&] {
    int z = 0;
    for (int i = 0; i < n; ++i) z += vorhanden(verz + "datei" + std::to_string(i) + ".bak");
    return z;
  };
  int vorher = -1, nachher = -1;
  QTimer beobachter;
  beobachter.setInterval(0);
  QObject::connect(&beobachter, &QTimer::timeout, [&] {
    frmStatusLoeschen* s = offenerStatus();
    if (!s || s->SSDateiname()->text().isEmpty() || vorher >= 0) return;
    beobachter.stop();
    s->BtnAbbruch()->click();
  });
  antworteMeldungen([&](const Meldungsanfrage& a) {
    if (a.text != QStringLiteral("Wollen Sie wirklich abbrechen?")) return Antwort::Ok;
    // As a real message box does, the window goes on being served meanwhile;
    // the block under way when the question came may still finish.
    test::ereignisseVerarbeiten(20);
    vorher = uebrig();
    test::ereignisseVerarbeiten(150);
    nachher = uebrig();
    return Antwort::Nein;
  });
  beobachter.start();
  Loeschlauf(*f);
  test::laufAbwarten();
  ASSERT_GT(vorher, 0) << "asked while files were left";
  EXPECT_EQ(nachher, vorher);
  EXPECT_EQ(uebrig(), 0);
  EXPECT_TRUE(weg(f));
  EXPECT_EQ(protokollierteMeldungen().last().text, loeschzahlMeldung(n));
}

}  // namespace
}  // namespace dust
