// SPDX-License-Identifier: GPL-3.0-or-later
// Duplicate lists: marking all but one file of every group (never a whole
// group), what deleting all but one frees, sorting that keeps groups
// together, and the group in the window, the text export, the printout and
// a saved and loaded list.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>
#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "app/common/hauptfenster.h"
#include "app/lists/doppeltbefehle.h"
#include "app/lists/frmtabelle.h"
#include "app/lists/fundlistenmodell.h"
#include "app/lists/gruppen.h"
#include "app/lists/listendatei.h"
#include "app/lists/textexport.h"
#include "app/print/drucklayout.h"
#include "app/print/frmdruckliste.h"
#include "app/common/programmzustand.h"
#include "tests/support/paketdatenbank.h"
#include "tests/support/testumgebung.h"

namespace dust {
namespace {

// A row: group, device/inode (0 = no identity), time in seconds, directory, name, size.
Dateisatz satz(uint32_t gruppe, uint64_t inode, int64_t sekunden, std::string pfad, std::string name,
               uint64_t groesse = 100) {
  Dateisatz s;
  s.Pfad = std::move(pfad);
  s.Name = std::move(name);
  s.Groesse = groesse;
  s.Datum = "01.01.24";
  s.Uhrzeit = "12:00";
  s.Gruppe = gruppe;
  if (inode != 0) s.Kennung = Dateikennung{7, inode, sekunden * 1000000000LL};
  return s;
}

std::vector<std::string> namen(const std::vector<Dateisatz>& l, const std::vector<int>& zeilen) {
  std::vector<std::string> n;
  for (const int z : zeilen) n.push_back(l[size_t(z)].vollerPfad());
  return n;
}

// Two groups: the first with an old file of two names (hard links), a new
// one and a middle one; the second with two files of equal age.
std::vector<Dateisatz> beispiel() {
  return {
      satz(1, 11, 300, "/home/a/", "neu.jpg"),   satz(1, 12, 100, "/home/b/", "alt.jpg"),
      satz(1, 12, 100, "/home/c/", "alt-link.jpg"), satz(1, 13, 200, "/mnt/sicher/", "mitte.jpg"),
      satz(2, 21, 500, "/mnt/sicher/", "x.txt", 10), satz(2, 22, 500, "/home/a/", "x.txt", 10),
  };
}

TEST(Gruppen, MarkierenBisAufEineDatei) {
  const std::vector<Dateisatz> l = beispiel();
  struct Fall {
    const char* was;
    Behaltwahl behalten;
    std::string verzeichnis;
    std::vector<std::string> markiert;
    uint64_t ohneTreffer;
  };
  const Fall faelle[] = {
      // The oldest file keeps both its names; equal ages keep the first.
      {"älteste", Behaltwahl::Aelteste, "", {"/home/a/neu.jpg", "/mnt/sicher/mitte.jpg", "/home/a/x.txt"}, 0},
      // Keeping the newest marks both names of the old file: deleting them frees its space.
      {"neueste", Behaltwahl::Neueste, "",
       {"/home/b/alt.jpg", "/home/c/alt-link.jpg", "/mnt/sicher/mitte.jpg", "/home/a/x.txt"}, 0},
      {"unter /mnt/sicher", Behaltwahl::UnterVerzeichnis, "/mnt/sicher",
       {"/home/a/neu.jpg", "/home/b/alt.jpg", "/home/c/alt-link.jpg", "/home/a/x.txt"}, 0},
      // A name of the file below the directory keeps the whole file.
      {"unter /home/c/", Behaltwahl::UnterVerzeichnis, "/home/c/",
       {"/home/a/neu.jpg", "/mnt/sicher/mitte.jpg"}, 1},
      // A prefix of a name is no directory.
      {"unter /home/a", Behaltwahl::UnterVerzeichnis, "/home/a",
       {"/home/b/alt.jpg", "/home/c/alt-link.jpg", "/mnt/sicher/mitte.jpg", "/mnt/sicher/x.txt"}, 0},
      {"unter /mnt/sich", Behaltwahl::UnterVerzeichnis, "/mnt/sich", {}, 2},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    const Markierung m = DoppelteMarkieren(l, f.behalten, f.verzeichnis);
    std::vector<std::string> n = namen(l, m.zeilen), e = f.markiert;
    std::sort(n.begin(), n.end());
    std::sort(e.begin(), e.end());
    EXPECT_EQ(n, e);
    EXPECT_EQ(m.ohneTreffer, f.ohneTreffer);
    EXPECT_TRUE(std::is_sorted(m.zeilen.begin(), m.zeilen.end()));
  }
}

// Random lists, also with files that lost their copies, files without
// identity and times in a loaded list's text only: every group with two
// files or more keeps exactly one file whole, and a group of one file keeps it.
TEST(Gruppen, NieEineGanzeGruppeMarkiert) {
  std::mt19937 z(42);
  for (int runde = 0; runde < 300; ++runde) {
    std::vector<Dateisatz> l;
    const int gruppen = 1 + int(z() % 6);
    for (int g = 1; g <= gruppen; ++g) {
      const int dateien = 1 + int(z() % 4);
      for (int d = 0; d < dateien; ++d) {
        const uint64_t inode = z() % 5 == 0 ? 0 : uint64_t(g * 100 + d);
        const int namen = 1 + int(z() % 3);
        for (int n = 0; n < (inode ? namen : 1); ++n)
          l.push_back(satz(uint32_t(g), inode, int64_t(z() % 3), z() % 2 ? "/a/" : "/b/",
                           "f" + std::to_string(g) + "_" + std::to_string(d) + "_" + std::to_string(n)));
      }
    }
    std::shuffle(l.begin(), l.end(), z);
    for (const Behaltwahl b : {Behaltwahl::Aelteste, Behaltwahl::Neueste, Behaltwahl::UnterVerzeichnis}) {
      const Markierung m = DoppelteMarkieren(l, b, "/a");
      std::set<int> markiert(m.zeilen.begin(), m.zeilen.end());
      std::map<uint32_t, std::vector<int>> je;
      for (std::size_t i = 0; i < l.size(); ++i) je[l[i].Gruppe].push_back(int(i));
      for (const auto& [g, zeilen] : je) {
        // The files of the group and which of them keep a name.
        std::vector<std::vector<int>> dateien;
        for (const int r : zeilen) {
          auto it = std::find_if(dateien.begin(), dateien.end(),
                                 [&](const std::vector<int>& d) { return selbeDatei(l[size_t(d[0])], l[size_t(r)]); });
          if (it == dateien.end())
            dateien.push_back({r});
          else
            it->push_back(r);
        }
        int ganzUnmarkiert = 0, teilweise = 0;
        for (const auto& d : dateien) {
          const auto n = std::count_if(d.begin(), d.end(), [&](int r) { return markiert.count(r); });
          ganzUnmarkiert += n == 0;
          teilweise += n > 0 && n < std::ptrdiff_t(d.size());
        }
        ASSERT_GE(ganzUnmarkiert, 1) << "round " << runde << ": a whole group marked";
        EXPECT_EQ(teilweise, 0) << "a file is marked with all its names or none";
        if (b != Behaltwahl::UnterVerzeichnis || ganzUnmarkiert < int(dateien.size())) {
          EXPECT_EQ(ganzUnmarkiert, 1) << "round " << runde;
        }
      }
    }
  }
}

TEST(Gruppen, BilanzZaehltDateienNichtNamen) {
  const std::vector<Dateisatz> l = beispiel();
  const Gruppenbilanz b = GruppenBilanz(l);
  EXPECT_EQ(b.gruppen, 2u);
  EXPECT_EQ(b.dateien, 5u);
  EXPECT_EQ(b.frei, 2 * 100u + 10u);
  // A group whose other files are gone frees nothing; neither do two names of one file.
  const std::vector<Dateisatz> rest{satz(1, 5, 0, "/a/", "x"), satz(1, 5, 0, "/b/", "x"), satz(0, 0, 0, "/c/", "y")};
  EXPECT_EQ(GruppenBilanz(rest).frei, 0u);
  EXPECT_EQ(GruppenBilanz(rest).gruppen, 0u);
  EXPECT_EQ(Gruppenstatus(rest), QStringLiteral("; 0 Gruppen, Löschen bis auf eine Datei je Gruppe gibt 0 Bytes frei"));
  EXPECT_EQ(Gruppenstatus({satz(0, 0, 0, "/c/", "y")}), QString());
  struct Fall {
    uint64_t bytes;
    const char* text;
  };
  for (const Fall& f : {Fall{0, "0 Bytes"}, Fall{1023, "1.023 Bytes"}, Fall{1536, "1,5 KB"}, Fall{1024 * 1024, "1 MB"},
                        Fall{uint64_t(4.33 * 1024 * 1024 * 1024), "4,33 GB"}, Fall{123456789, "118 MB"}})
    EXPECT_EQ(Groessentext(f.bytes), QString::fromUtf8(f.text)) << f.bytes;
}

TEST(Gruppen, SortierenHaeltGruppenZusammen) {
  std::vector<Dateisatz> l = beispiel();
  l.push_back(satz(0, 0, 0, "/aaa/", "ohne-gruppe"));
  std::vector<uint32_t> nummern(l.size());
  for (std::size_t i = 0; i < l.size(); ++i) nummern[i] = uint32_t(i);
  for (int spalte = 0; spalte <= kGruppenspalte; ++spalte)
    for (const bool ab : {false, true}) {
      SCOPED_TRACE(spalte * 10 + ab);
      const std::vector<uint32_t> f = GruppenSortierfolge(l, nummern, spalte, ab);
      ASSERT_EQ(f.size(), l.size());
      std::set<uint32_t> gesehen;
      uint32_t vorige = UINT32_MAX;
      for (const uint32_t p : f) {
        const uint32_t g = l[p].Gruppe;
        if (g != vorige && g != 0) {
          EXPECT_TRUE(gesehen.insert(g).second) << "group " << g << " split";
        }
        vorige = g;
      }
    }
  // By name: the group of the smallest path first, rows in name order within it.
  const std::vector<uint32_t> f = GruppenSortierfolge(l, nummern, 1, false);
  std::vector<std::string> n;
  for (const uint32_t p : f) n.push_back(l[p].vollerPfad());
  EXPECT_EQ(n, (std::vector<std::string>{"/aaa/ohne-gruppe", "/home/a/neu.jpg", "/home/b/alt.jpg",
                                         "/home/c/alt-link.jpg", "/mnt/sicher/mitte.jpg", "/home/a/x.txt",
                                         "/mnt/sicher/x.txt"}));
  // By group number, descending.
  const std::vector<uint32_t> g = GruppenSortierfolge(l, nummern, kGruppenspalte, true);
  EXPECT_EQ(l[g.front()].Gruppe, 2u);
  EXPECT_EQ(l[g.back()].Gruppe, 0u);
}

class Doppeltliste : public test::Testumgebung {
 protected:
  void TearDown() override {
    setzeVerzeichnisWaehler({});
    test::Testumgebung::TearDown();
  }
};

TEST_F(Doppeltliste, GruppenspalteInFensterExportDruckUndListendatei) {
  frmTabelle fenster(1, 3);
  fenster.modell().anhaengen(beispiel());
  FundlistenModell& m = fenster.modell();
  ASSERT_EQ(m.columnCount(), 6);
  EXPECT_EQ(m.headerData(kGruppenspalte, Qt::Horizontal).toString(), QStringLiteral("Gruppe"));
  EXPECT_EQ(m.index(4, kGruppenspalte).data().toString(), QStringLiteral("2"));
  EXPECT_GT(fenster.Liste()->columnWidth(kGruppenspalte), 10);
  // Sorting by the group column and by name keeps the groups together.
  fenster.sortieren(kGruppenspalte, true);
  EXPECT_EQ(fenster.Fundliste().front().Gruppe, 2u);
  fenster.sortieren(1, false);
  EXPECT_EQ(fenster.Fundliste().front().vollerPfad(), "/home/a/neu.jpg");
  EXPECT_EQ(fenster.Fundliste()[4].Gruppe, 2u);
  fenster.sortieren(0, false);

  // The text export has the group as a sixth cell; other lists keep five.
  const QString txt = verzeichnis() + QStringLiteral("/liste.txt");
  ASSERT_TRUE(TextexportSchreiben(fenster.Fundliste(), txt, nullptr, fenster.Fundnummern()));
  QFile f(txt);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> zeilen = f.readAll().split('\n');
  ASSERT_GE(zeilen.size(), 6);
  EXPECT_EQ(zeilen[0], QByteArray("\t 1\t/home/a/neu.jpg\t100\t01.01.24\t12:00\t1\r"));
  EXPECT_EQ(zeilen[5], QByteArray("\t 6\t/home/a/x.txt\t10\t01.01.24\t12:00\t2\r"));
  EXPECT_EQ(TextexportZeile(satz(0, 0, 0, "/a/", "b"), 0), QByteArray("\t 1\t/a/b\t100\t01.01.24\t12:00\r\n"));

  // The printout takes the grid's columns: the group is the sixth.
  const Druckliste d = DrucklisteVon(&fenster);
  ASSERT_EQ(d.titel.size(), 6);
  EXPECT_EQ(d.titel[5], QStringLiteral("Gruppe"));
  EXPECT_EQ(d.zelle(3, 5), QStringLiteral("1"));

  // Saved and loaded through the window: the same groups and the column.
  const QString liste = verzeichnis() + QStringLiteral("/liste.dlf");
  ASSERT_TRUE(ListeSpeichern(fenster, liste));
  frmTabelle geladen(2, 2);
  ASSERT_TRUE(ListeLaden(geladen, liste));
  EXPECT_EQ(geladen.Fundliste(), fenster.Fundliste());
  EXPECT_EQ(geladen.modell().columnCount(), 6);
  EXPECT_EQ(geladen.modell().index(5, kGruppenspalte).data().toString(), QStringLiteral("2"));
  EXPECT_TRUE(geladen.modell().mehrereNamen(1));
  EXPECT_TRUE(geladen.modell().mehrereNamen(2));
  EXPECT_FALSE(geladen.modell().mehrereNamen(0));

  // The balance follows the rows: removing one of two names of the old file frees nothing more.
  EXPECT_EQ(m.gruppenbilanz().frei, 210u);
  m.entfernen({2});
  EXPECT_EQ(m.gruppenbilanz().frei, 210u);
  m.entfernen({0});
  EXPECT_EQ(m.gruppenbilanz().frei, 110u);
  EXPECT_EQ(m.gruppenbilanz().dateien, 4u);
  // Emptied, the list loses the column; a list of another category never has it.
  m.leeren();
  EXPECT_EQ(m.columnCount(), 5);
  m.anhaengen({satz(0, 0, 0, "/a/", "b")});
  EXPECT_EQ(m.columnCount(), 5);
}

TEST_F(Doppeltliste, MarkierenUeberDenBefehl) {
  frmTabelle fenster(1, 3);
  fenster.modell().anhaengen(beispiel());
  DoppelteMarkierenBefehl(fenster, Behaltwahl::Aelteste);
  EXPECT_EQ(namen(fenster.Fundliste(), fenster.markierteZeilen()),
            (std::vector<std::string>{"/home/a/neu.jpg", "/mnt/sicher/mitte.jpg", "/home/a/x.txt"}));
  // The whole row is marked, the group cell too.
  EXPECT_TRUE(fenster.Liste()->selectionModel()->isSelected(fenster.modell().index(0, kGruppenspalte)));
  // Below a directory the user chooses; a group without a file there stays unmarked and is told.
  QString titel;
  setzeVerzeichnisWaehler([&](const QString& t) {
    titel = t;
    return QStringLiteral("/home/c");
  });
  antworteMeldungen(Antwort::Ok);
  DoppelteMarkierenBefehl(fenster, Behaltwahl::UnterVerzeichnis);
  EXPECT_EQ(titel, QStringLiteral("Verzeichnis der Dateien, die bleiben sollen"));
  EXPECT_EQ(namen(fenster.Fundliste(), fenster.markierteZeilen()),
            (std::vector<std::string>{"/home/a/neu.jpg", "/mnt/sicher/mitte.jpg"}));
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].text,
            QStringLiteral("In 1 Gruppe liegt keine Datei unter /home/c; sie bleibt unmarkiert."));
  // Cancelled: the selection stays.
  setzeVerzeichnisWaehler([](const QString&) { return QString(); });
  DoppelteMarkierenBefehl(fenster, Behaltwahl::UnterVerzeichnis);
  EXPECT_EQ(fenster.markierteZeilen().size(), 2u);
}

TEST_F(Doppeltliste, MenueeintraegeNurFuerDoppeltlisten) {
  QMenu menu;
  frmTabelle* aktiv = nullptr;
  DoppeltEintraegeAnlegen(&menu, [&] { return aktiv; });
  QAction* ersetzen = menu.findChild<QAction*>(QStringLiteral("MnuDoppeltErsetzen"));
  QMenu* markieren = menu.findChild<QMenu*>(QStringLiteral("MnuDoppelteMarkieren"));
  ASSERT_TRUE(ersetzen && markieren);
  frmTabelle andere(1, 3), doppelt(2, 3);
  andere.modell().anhaengen({satz(0, 0, 0, "/a/", "b")});
  doppelt.modell().anhaengen(beispiel());
  for (frmTabelle* f : {static_cast<frmTabelle*>(nullptr), &andere, &doppelt}) {
    aktiv = f;
    emit menu.aboutToShow();
    EXPECT_EQ(ersetzen->isEnabled(), f == &doppelt);
    EXPECT_EQ(markieren->menuAction()->isEnabled(), f == &doppelt);
  }
  QAction* neueste = markieren->findChild<QAction*>(QStringLiteral("MnuDoppeltNeueste"));
  ASSERT_TRUE(neueste);
  neueste->trigger();
  EXPECT_EQ(doppelt.markierteZeilen(), (std::vector<int>{1, 2, 3, 5}));
}

// The record of a real file as the search makes it.
Dateisatz echt(uint32_t gruppe, const std::string& pfad) {
  struct stat st {};
  EXPECT_EQ(::lstat(pfad.c_str(), &st), 0) << pfad;
  const std::size_t s = pfad.rfind('/');
  Dateisatz d = satz(gruppe, 0, 0, pfad.substr(0, s + 1), pfad.substr(s + 1), uint64_t(st.st_size));
  d.Kennung = Dateikennung{uint64_t(st.st_dev), uint64_t(st.st_ino),
                           int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
  return d;
}

TEST_F(Doppeltliste, ErsetzenUeberDenBefehl) {
  const std::string r = verzeichnis().toStdString() + "/";
  const std::string text(70000, 'q');
  for (const char* n : {"a", "b", "c", "d", "e"}) {
    QFile f(QString::fromStdString(r + n));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), qint64(text.size()));
  }
  frmTabelle fenster(1, 3);
  // Group 1: a kept, b and c marked. Group 2: d and e both marked.
  fenster.modell().anhaengen({echt(1, r + "a"), echt(1, r + "b"), echt(1, r + "c"), echt(2, r + "d"), echt(2, r + "e")});
  fenster.markieren({1, 2, 3, 4});
  std::vector<QString> fragen;
  antworteMeldungen([&](const Meldungsanfrage& a) {
    fragen.push_back(a.text);
    return a.knoepfe == MeldungKnoepfe::Ok ? Antwort::Ok : Antwort::Ja;
  });
  DoppelteErsetzenBefehl(fenster);
  test::laufAbwarten();
  test::ereignisseVerarbeiten(20);
  struct stat sa {}, sb {}, sc {}, sd {}, se {};
  ::lstat((r + "a").c_str(), &sa);
  ::lstat((r + "b").c_str(), &sb);
  ::lstat((r + "c").c_str(), &sc);
  ::lstat((r + "d").c_str(), &sd);
  ::lstat((r + "e").c_str(), &se);
  ASSERT_FALSE(fragen.empty());
  const QString& letzte = fragen.back();
  if (sb.st_ino == sa.st_ino) {
    // No shared extents here: hard links, after the question that says what they mean.
    EXPECT_TRUE(std::any_of(fragen.begin(), fragen.end(), [](const QString& t) {
      return t.contains(QStringLiteral("eine Änderung unter dem einen Namen zeigt sich auch unter dem anderen"));
    }));
    EXPECT_EQ(sc.st_ino, sa.st_ino);
    EXPECT_TRUE(letzte.startsWith(QStringLiteral("0 Dateien durch gemeinsam genutzte Kopien ersetzt, 2 durch harte Links.")))
        << letzte.toStdString();
    // The rows now name the kept file: further names of it, nothing more to free in group 1.
    EXPECT_EQ(fenster.Fundliste()[1].Kennung->Inode, uint64_t(sa.st_ino));
    EXPECT_TRUE(fenster.modell().mehrereNamen(0));
  } else {
    EXPECT_NE(sc.st_ino, sa.st_ino);
    EXPECT_TRUE(letzte.startsWith(QStringLiteral("2 Dateien durch gemeinsam genutzte Kopien ersetzt"))) << letzte.toStdString();
  }
  // Of group 2 every file was marked: nothing there was replaced.
  EXPECT_NE(sd.st_ino, se.st_ino);
  for (const char* n : {"a", "b", "c", "d", "e"}) {
    QFile f(QString::fromStdString(r + n));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), text) << n;
  }
  EXPECT_FALSE(fenster.lauf());
}

// A list loaded from a file may name a file of an installed package: it is
// never replaced, the other duplicate of the run is.
TEST_F(Doppeltliste, PaketdateiWirdNichtErsetzt) {
  const std::string r = verzeichnis().toStdString() + "/";
  const std::string text(9000, 'p');
  for (const char* n : {"behalten", "paket", "kopie"}) {
    QFile f(QString::fromStdString(r + n));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), qint64(text.size()));
  }
  test::Paketdatenbank db(r + "var-lib-dpkg");
  db.liste("paket", {r + "paket"});
  setzePaketquellen(db.quellen());
  Paketindex::vergessen();
  zustand().Paketschutz = true;
  struct stat vorher {};
  ASSERT_EQ(::lstat((r + "paket").c_str(), &vorher), 0);

  frmTabelle fenster(1, 3);
  fenster.modell().anhaengen({echt(1, r + "behalten"), echt(1, r + "paket"), echt(1, r + "kopie")});
  fenster.markieren({1, 2});
  std::vector<QString> meldungen;
  antworteMeldungen([&](const Meldungsanfrage& a) {
    meldungen.push_back(a.text);
    return a.knoepfe == MeldungKnoepfe::Ok ? Antwort::Ok : Antwort::Ja;
  });
  DoppelteErsetzenBefehl(fenster);
  test::laufAbwarten();
  test::ereignisseVerarbeiten(20);
  setzePaketquellen(std::nullopt);
  Paketindex::vergessen();

  struct stat paket {}, behalten {}, kopie {};
  ASSERT_EQ(::lstat((r + "paket").c_str(), &paket), 0);
  ASSERT_EQ(::lstat((r + "behalten").c_str(), &behalten), 0);
  ASSERT_EQ(::lstat((r + "kopie").c_str(), &kopie), 0);
  EXPECT_EQ(paket.st_ino, vorher.st_ino);
  EXPECT_EQ(paket.st_mtim.tv_nsec, vorher.st_mtim.tv_nsec);
  ASSERT_FALSE(meldungen.empty());
  EXPECT_TRUE(meldungen.back().contains(QStringLiteral("die Datei gehört zu einem installierten Paket")))
      << meldungen.back().toStdString();
  // Without shared extents the copy became a hard link of the kept file.
  if (meldungen.back().contains(QStringLiteral("durch harte Links"))) {
    EXPECT_EQ(kopie.st_ino, behalten.st_ino);
  }
}

}  // namespace
}  // namespace dust
