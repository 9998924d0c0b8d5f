// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <iostream>
#include <memory>
#include <numeric>

#include "app/lists/listenschrift.h"

#include "app/lists/frmtabelle.h"
#include "app/lists/fundlistenmodell.h"
#include "app/lists/listendatei.h"
#include "app/lists/loeschen.h"
#include "app/print/frmdruckliste.h"
#include "app/common/einstellungen.h"
#include "app/shell/frmmain.h"
#include "app/common/hilfsmittel.h"
#include "app/common/programmzustand.h"
#include "tests/support/gelistet.h"
#include "tests/support/testumgebung.h"

namespace dust {
namespace {

// Tests the window that lists found files, together with its record model and the sort functions
// beneath it. A list is made by handing NeueListeMit a callback that appends records to the
// window's model; the tests then act through clicks, keys or direct calls and read the result back
// from the grid, the status pane, the settings or the saved files. Tests on the Tabelle fixture
// share the main window haupt, the registry Listenfenster() and the program state zustand(), while
// the plain tests call the model or the free functions without a window. Sizes, focus and open
// menus are read after the pending events have been processed.
Dateisatz satz(const std::string& pfad, const std::string& name, uint64_t groesse) {
  return Dateisatz{name, pfad, groesse, "24.12.25", "18:05"};
}

// Fills a new list window with `n` records of `groesse` bytes each.
frmTabelle* liste(int n, uint64_t groesse, const std::string& verzeichnis = "/daten/") {
  // The callback has run by the time NeueListeMit returns, so callers get a window with its rows
  // in place. The lambda copies its arguments, and the window is reached only through the
  // reference it is given.
  return NeueListeMit(2, [=](frmTabelle& f) {
    std::vector<Dateisatz> saetze;
    // The number in the name equals the row at first: liste(3, 100) gives datei0.bak to
    // datei2.bak. Tests that remove or sort rows use this to tell which record ended up where.
    for (int i = 0; i < n; ++i) saetze.push_back(satz(verzeichnis, "datei" + std::to_string(i) + ".bak", groesse));
    f.modell().anhaengen(std::move(saetze));
    f.setWindowTitle(QStringLiteral("Liste:") + QString::fromStdString(verzeichnis));
  });
}

using Tabelle = test::MitHauptfenster;

// The total is rounded to the nearest KB of 1024 bytes, with halves going up: 511 bytes give 0 and
// 512 give 1, 1535 give 1 and 1536 give 2. The noun stays in the plural, even for one file.
TEST(Statussumme, CountAndRoundedKilobytesFrom64BitTotals) {
  struct Fall {
    std::size_t anzahl;
    uint64_t summe;
    const char* text;
  };
  // For UINT64_MAX the expected text is 2^54 KB, that is, rounded up. Adding 512 to the total
  // before dividing would wrap around to a tiny number, so the rounding has to work without that
  // sum.
  const Fall faelle[] = {
      {0, 0, " 0 Dateien mit Summe: 0 KB"},
      {42, 1261568, " 42 Dateien mit Summe: 1232 KB"},
      {1, 511, " 1 Dateien mit Summe: 0 KB"},
      {1, 512, " 1 Dateien mit Summe: 1 KB"},
      {1, 1535, " 1 Dateien mit Summe: 1 KB"},
      {1, 1536, " 1 Dateien mit Summe: 2 KB"},
      // Beyond 32 bits: 5 TiB, and the largest total without overflow in the rounding.
      {1001, 5ull << 40, " 1001 Dateien mit Summe: 5368709120 KB"},
      {7, UINT64_MAX, " 7 Dateien mit Summe: 18014398509481984 KB"},
  };
  for (const Fall& f : faelle) EXPECT_EQ(Statussumme(f.anzahl, f.summe), QString::fromUtf8(f.text)) << f.summe;
}

// A list of empty directories or broken links says so in the status pane.
TEST_F(Tabelle, StatussummeNenntWasDieListeEnthaelt) {
  // Hides the function satz() inside this test, because the records here need a kind as well. Each
  // is 4096 bytes long, so every record adds exactly 4 KB to the expected text.
  const auto satz = [](const char* name, Satzart art) {
    Dateisatz s{name, "/tmp/", 4096, "01.01.26", "10:00"};
    s.Art = art;
    return s;
  };
  struct Fall {
    std::vector<Satzart> arten;
    const char* text;
  };
  // The noun depends on the kinds present: one kind throughout gives its own word, a mixture gives
  // "Einträge", and an empty list counts as files.
  const Fall faelle[] = {
      {{}, " 0 Dateien mit Summe: 0 KB"},
      {{Satzart::Datei, Satzart::Datei}, " 2 Dateien mit Summe: 8 KB"},
      {{Satzart::Verzeichnis, Satzart::Verzeichnis}, " 2 Verzeichnisse mit Summe: 8 KB"},
      {{Satzart::Verknuepfung}, " 1 Verknüpfungen mit Summe: 4 KB"},
      {{Satzart::Verzeichnis, Satzart::Datei}, " 2 Einträge mit Summe: 8 KB"},
  };
  for (const Fall& f : faelle) {
    frmTabelle* fenster = NeueListeMit(3, [&](frmTabelle& l) {
      std::vector<Dateisatz> saetze;
      for (std::size_t i = 0; i < f.arten.size(); ++i) saetze.push_back(satz(i ? "b" : "a", f.arten[i]));
      // The total is handed over next to the records. It is computed from f.arten and not from
      // saetze, so it does not matter whether the vector has already been moved from when the
      // second argument is evaluated.
      l.modell().anhaengen(std::move(saetze), 4096 * f.arten.size());
    });
    ASSERT_NE(fenster, nullptr);
    test::ereignisseVerarbeiten();
    EXPECT_EQ(haupt->statusSummeText(), QString::fromUtf8(f.text));
    // The directory of the mixed list leaves: files only again.
    if (f.arten.size() == 2 && f.arten[0] != f.arten[1]) {
      // Only the mixed case gets here, and its directory is record 0. With it gone, both the noun
      // and the total must come from what is left: " 1 Dateien" and 4096 bytes, 4 KB.
      fenster->modell().entfernen({0});
      // The test writes the pane explicitly after the removal; it does not count on entfernen() to
      // refresh the text.
      fenster->statusSchreiben();
      EXPECT_EQ(haupt->statusSummeText(), QStringLiteral(" 1 Dateien mit Summe: 4 KB"));
    }
    // Each case closes its own window, so the next reading of the pane cannot come from an earlier
    // list.
    fenster->schliessen();
    test::ereignisseVerarbeiten();
  }
}

// Reads the model directly through its roles, without a view. The total is the sum of the record
// sizes, 1234 + 0 + 7 = 1241, and the name column joins directory and name without adding a
// separator, so "/" and "x.tmp" give "/x.tmp".
TEST(Fundlistenmodell, CellsCaptionsAlignmentAndRowColour) {
  std::vector<Dateisatz> records{satz("/home/anna/", "brief.bak", 1234), satz("/", "x.tmp", 0),
                                 // A Linux name may end with a blank: shown as it is.
                                 satz("/tmp/a b/", "ende ", 7)};
  FundlistenModell m;
  m.anhaengen(records);
  EXPECT_EQ(m.summe(), 1241u);
  ASSERT_EQ(m.rowCount(), 3);
  ASSERT_EQ(m.columnCount(), 5);
  const char* titel[] = {"Nr.", "Name", "Größe ", "Datum", "Zeit"};
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(m.headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(titel[c]));
    const auto ausrichtung = Qt::Alignment(m.data(m.index(0, c), Qt::TextAlignmentRole).toInt());
    // "Name" in column 1 is the only column that is not right-aligned.
    EXPECT_EQ(bool(ausrichtung & Qt::AlignRight), c != 1) << c;
  }
  const char* zeile0[] = {" 1", "/home/anna/brief.bak", "1234", "24.12.25", "18:05"};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(m.data(m.index(0, c)).toString(), QString::fromUtf8(zeile0[c]));
  EXPECT_EQ(m.data(m.index(1, 0)).toString(), " 2");
  EXPECT_EQ(m.data(m.index(1, 1)).toString(), "/x.tmp");
  EXPECT_EQ(m.data(m.index(2, 1)).toString(), "/tmp/a b/ende ");
  // Reordered, "Nr." shows the found positions.
  m.umordnen({2, 0, 1});
  EXPECT_EQ(m.data(m.index(0, 0)).toString(), " 3");
  EXPECT_EQ(m.data(m.index(1, 0)).toString(), " 1");
  // An order names, for each new row, the row it is taken from now, not its found number. The rows
  // stand as found records 2, 0, 1; taking rows 1, 2, 0 of these gives 0, 1, 2, so "brief.bak" is
  // on top again.
  m.umordnen({1, 2, 0});
  EXPECT_EQ(m.data(m.index(0, 1)).toString(), "/home/anna/brief.bak");

  // The stripe belongs to the row position and not to the record. Even rows return an invalid
  // value instead of a colour, which leaves the view to paint its own background.
  for (int r = 0; r < 3; ++r) {
    const QVariant farbe = m.data(m.index(r, 2), Qt::BackgroundRole);
    if (r % 2 == 1)
      EXPECT_EQ(farbe.value<QColor>(), QColor(255, 255, 128)) << r;
    else
      EXPECT_FALSE(farbe.isValid()) << r;
  }
  // Rows past the records are empty, not a crash.
  EXPECT_FALSE(m.data(m.index(3, 1)).isValid());
}

// Removing in batches ends with exactly the list a removal one by one gives;
// each batch leaves as its contiguous ranges, highest first, and "Nr." counts
// the rest again in found order.
TEST(Fundlistenmodell, EntfernenGleichtEinzelnemEntfernenInZusammenhaengendenBereichen) {
  // The fixed seed makes every run draw the same lists and batches, so a failure can be repeated.
  std::mt19937 zufall(7);
  for (int runde = 0; runde < 50; ++runde) {
    std::vector<Dateisatz> liste;
    const int n = 1 + static_cast<int>(zufall() % 200);
    // The sizes 1, 4, 7 and so on are all different, so taking out the wrong record shows in the
    // total as well as in the list.
    for (int i = 0; i < n; ++i) liste.push_back({"n" + std::to_string(i), "/p/", uint64_t(i) * 3 + 1, "", ""});
    uint64_t summe = 0;
    for (const auto& s : liste) summe += s.Groesse;
    std::vector<Dateisatz> erwartet = liste;
    uint64_t erwarteteSumme = summe;

    FundlistenModell m;
    m.anhaengen(liste);
    ASSERT_EQ(m.summe(), summe);
    std::vector<std::pair<int, int>> bereiche;
    // The signal is delivered directly inside entfernen(), so bereiche is complete as soon as that
    // call returns. It holds the ranges in the order in which the model removed them.
    QObject::connect(&m, &QAbstractItemModel::rowsRemoved, &m,
                     [&](const QModelIndex&, int von, int bis) { bereiche.emplace_back(von, bis); });
    int resets = 0;
    QObject::connect(&m, &QAbstractItemModel::modelReset, &m, [&] { ++resets; });
    std::vector<std::size_t> weg;
    // Hands the collected batch to the model and compares the announced ranges with those worked
    // out here. It relies on weg being in falling order, which the loop below ensures by counting
    // down.
    auto abgleichen = [&] {
      // The expected ranges of this batch: runs of neighbouring positions, highest first.
      std::vector<std::pair<int, int>> soll;
      // k stands at the upper end of a run and e moves on to its lower end. With weg = 9, 3, 2, 0
      // the ranges are (9,9), (2,3) and (0,0), each written as first and last row.
      for (std::size_t k = 0; k < weg.size();) {
        std::size_t e = k;
        while (e + 1 < weg.size() && weg[e + 1] + 1 == weg[e]) ++e;
        soll.emplace_back(int(weg[e]), int(weg[k]));
        k = e + 1;
      }
      bereiche.clear();
      m.entfernen(weg);
      weg.clear();
      // The order is compared too. Removing the highest range first keeps the positions of the
      // lower ones valid; the other way round they would shift with every step.
      EXPECT_EQ(bereiche, soll);
    };
    // Counting down keeps p valid on both sides. The model still holds the records collected in
    // weg, but these lie above p, and the erasures in erwartet were above p too, so p names the
    // same record in both.
    for (int p = n - 1; p >= 0; --p) {
      if (zufall() % 3 == 0) continue;
      weg.push_back(static_cast<std::size_t>(p));
      erwarteteSumme -= erwartet[p].Groesse;
      erwartet.erase(erwartet.begin() + p);
      // A batch ends after a removed record with a chance of about one in five, so batches of very
      // different lengths occur, from single rows to long runs.
      if (zufall() % 5 == 0) {
        abgleichen();
        EXPECT_EQ(m.saetze(), erwartet);
        EXPECT_EQ(m.summe(), erwarteteSumme);
      }
    }
    // The rest that no batch has taken yet. It may be empty, and then no range may be announced at
    // all.
    abgleichen();
    EXPECT_EQ(m.saetze(), erwartet);
    EXPECT_EQ(m.summe(), erwarteteSumme);
    EXPECT_EQ(m.rowCount(), int(erwartet.size()));
    // The survivors were never sorted, so their numbers must run 0, 1, 2 and so on without gaps.
    for (std::size_t i = 0; i < m.nummern().size(); ++i) ASSERT_EQ(m.nummern()[i], uint32_t(i));
    EXPECT_EQ(resets, 0);
  }
}

TEST_F(Tabelle, GridShowsTheRecordsWithCaptionsAndToolbarTips) {
  frmTabelle* f = liste(3, 100);
  ASSERT_NE(f, nullptr);
  QTableView* t = f->Liste();
  ASSERT_EQ(t->model()->rowCount(), 3);
  ASSERT_EQ(t->model()->columnCount(), 5);
  EXPECT_EQ(t->model()->headerData(2, Qt::Horizontal).toString(), QString::fromUtf8("Größe "));
  EXPECT_EQ(t->model()->index(2, 1).data().toString(), "/daten/datei2.bak");
  EXPECT_EQ(f->zeilenPfad(1), "/daten/datei1.bak");
  // Row 3 lies just past the last of three records and gives an empty path.
  EXPECT_EQ(f->zeilenPfad(3), QString());
  EXPECT_EQ(t->selectionMode(), QAbstractItemView::ExtendedSelection);
  // The tag is the slot number as text with a leading blank.
  EXPECT_EQ(f->property("Tag").toString(), " 1");

  const std::pair<QToolButton*, const char*> tipps[] = {
      {f->TBtnDrucken(), "Schaltet in die Druckvorschau um"},
      {f->TBtnLoeschen(), "Löscht alle Dateien in der Suchliste"},
      {f->TBtnAnzeigen(), "Zeigt die markierte Datei an"},
      {f->TBtnSpeichern(), "Speichert die Suchliste in einer Text-Datei"},
      {f->TBtnBeenden(), "Schließt das aktuelle Fenster"},
  };
  for (auto [knopf, tipp] : tipps) {
    ASSERT_NE(knopf, nullptr);
    // The one button with a key names it.
    const QString taste = knopf == f->TBtnBeenden()
                              ? " (" + QKeySequence(Qt::CTRL | Qt::Key_W).toString(QKeySequence::NativeText) + ")"
                              : QString();
    // The key is formatted in the platform's own notation on both sides, so the comparison holds
    // wherever the test runs.
    EXPECT_EQ(knopf->toolTip(), QString::fromUtf8(tipp) + taste);
    EXPECT_TRUE(knopf->isVisibleTo(f)) << tipp;
  }
  EXPECT_FALSE(f->BtnDateiSpeichern()->isVisibleTo(f));
  EXPECT_EQ(f->windowTitle(), "Liste:/daten/");
}

TEST_F(Tabelle, SelectionAndCurrentRow) {
  frmTabelle* f = liste(6, 1);
  QTableView* t = f->Liste();
  EXPECT_TRUE(f->markierteZeilen().empty());
  // The rows are selected in the order 4, 1, while markierteZeilen() has to return them ascending.
  t->selectionModel()->select(t->model()->index(4, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  t->selectionModel()->select(t->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(f->markierteZeilen(), (std::vector<int>{1, 4}));
  // Overlapping and split ranges give every row once, in order.
  QItemSelection bereiche(t->model()->index(0, 0), t->model()->index(3, 4));
  t->selectionModel()->select(bereiche, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // The block of rows 0 to 3 takes in row 1, which was selected already; taking row 2 out splits
  // the block. Together with the earlier row 4 this leaves 0, 1, 3, 4.
  t->selectionModel()->select(t->model()->index(2, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  EXPECT_EQ(f->markierteZeilen(), (std::vector<int>{0, 1, 3, 4}));
  // Setting the current cell through the view also replaces the selection, here by row 3 alone.
  // That is why nothing is marked once rows 2 to 5 are gone, although rows 0 and 1 were marked
  // before.
  t->setCurrentIndex(t->model()->index(3, 2));
  EXPECT_EQ(f->aktuelleZeile(), 3);
  // After the records change the grid follows and stale rows are gone.
  f->modell().entfernen({2, 3, 4, 5});
  EXPECT_EQ(t->model()->rowCount(), 2);
  EXPECT_TRUE(f->markierteZeilen().empty());
}

// Rows that leave the list leave as removals: the selection and the current
// row of the other rows stay with their records, and nothing is reset.
TEST_F(Tabelle, EntfernteZeilenLassenAuswahlUndAktuelleZeileDerAnderen) {
  frmTabelle* f = liste(10, 1);
  QTableView* t = f->Liste();
  f->markieren({1, 4, 5, 8});
  // NoUpdate moves the current cell and leaves the selection as it is. The view's own
  // setCurrentIndex() would drop the four marked rows.
  t->selectionModel()->setCurrentIndex(t->model()->index(7, 2), QItemSelectionModel::NoUpdate);
  std::vector<std::pair<int, int>> bereiche;
  int resets = 0, layouts = 0;
  QObject::connect(t->model(), &QAbstractItemModel::rowsRemoved, f,
                   [&](const QModelIndex&, int von, int bis) { bereiche.emplace_back(von, bis); });
  QObject::connect(t->model(), &QAbstractItemModel::modelReset, f, [&] { ++resets; });
  QObject::connect(t->model(), &QAbstractItemModel::layoutChanged, f, [&] { ++layouts; });

  // datei0, datei2, datei3 and datei9 go.
  f->modell().entfernen({9, 3, 0, 2});
  // The positions were given unsorted as 9, 3, 0, 2. They come out highest first, with the
  // neighbours 2 and 3 joined into one range.
  EXPECT_EQ(bereiche, (std::vector<std::pair<int, int>>{{9, 9}, {2, 3}, {0, 0}}));
  EXPECT_EQ(resets, 0);
  ASSERT_EQ(f->Fundliste().size(), 6u);
  std::vector<QString> markiert;
  // Compared by path, because the row numbers have moved: datei1 was in row 1 and is now in row 0.
  for (const int z : f->markierteZeilen()) markiert.push_back(f->zeilenPfad(z));
  EXPECT_EQ(markiert, (std::vector<QString>{"/daten/datei1.bak", "/daten/datei4.bak", "/daten/datei5.bak",
                                            "/daten/datei8.bak"}));
  ASSERT_GE(f->aktuelleZeile(), 0);
  EXPECT_EQ(f->zeilenPfad(f->aktuelleZeile()), "/daten/datei7.bak");
  EXPECT_EQ(t->currentIndex().column(), 2);
  // "Nr." counts the rest again.
  EXPECT_EQ(t->model()->index(0, 0).data().toString(), " 1");
  EXPECT_EQ(t->model()->index(5, 0).data().toString(), " 6");

  // Sorting moves them as one layout change; selection and current row follow.
  f->nachSpalteSortieren(1);
  f->nachSpalteSortieren(1);  // descending by name
  // Each call is one layout change. The first sorts ascending by name, and the second, on the same
  // column, turns the direction.
  EXPECT_EQ(layouts, 2);
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(f->zeilenPfad(0), "/daten/datei8.bak");
  markiert.clear();
  for (const int z : f->markierteZeilen()) markiert.push_back(f->zeilenPfad(z));
  // The same four records as before the sort, read from the top of the descending order. A
  // selection that stayed with its rows would name other files here.
  EXPECT_EQ(markiert, (std::vector<QString>{"/daten/datei8.bak", "/daten/datei5.bak", "/daten/datei4.bak",
                                            "/daten/datei1.bak"}));
  EXPECT_EQ(f->zeilenPfad(f->aktuelleZeile()), "/daten/datei7.bak");
}

// Both totals are 3072 bytes (3 times 1024 and 2 times 1536) and read 3 KB, so the count shows
// whose text is in the pane. A new list becomes the active one and writes its total at once.
TEST_F(Tabelle, TwoListsWriteTheirOwnTotalsWhenActivated) {
  frmTabelle* a = liste(3, 1024, "/a/");
  frmTabelle* b = liste(2, 1536, "/b/");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(haupt->statusSummeText(), " 2 Dateien mit Summe: 3 KB");
  QMdiArea* mdi = haupt->mdiBereich();
  // A list window is the content of its MDI frame, so the frame to activate is its parent widget.
  mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(a->parentWidget()));
  EXPECT_EQ(haupt->statusSummeText(), " 3 Dateien mit Summe: 3 KB");
  EXPECT_EQ(haupt->aktiveListe(), a);
  mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(b->parentWidget()));
  EXPECT_EQ(haupt->statusSummeText(), " 2 Dateien mit Summe: 3 KB");
  EXPECT_EQ(haupt->aktiveListe(), b);
  EXPECT_TRUE(haupt->menuEintrag("MnuBearbeiten")->isEnabled());
}

// A new list takes the lowest free slot, and obergrenze() is the highest slot in use. Closing slot
// 2 of 3 leaves the bound at 3 with an empty place, the next list fills that place, and closing
// slot 3 brings the bound down to 2.
TEST_F(Tabelle, SlotsAreReusedAndTheRegistryShrinks) {
  frmTabelle* f1 = liste(1, 1);
  frmTabelle* f2 = liste(1, 1);
  frmTabelle* f3 = liste(1, 1);
  EXPECT_EQ(f1->slot(), 1);
  EXPECT_EQ(f2->slot(), 2);
  EXPECT_EQ(f3->slot(), 3);
  EXPECT_EQ(Listenfenster().fenster(2), f2);

  f2->schliessen();
  EXPECT_EQ(Listenfenster().obergrenze(), 3);
  // A slot without a window reports kind 0.
  EXPECT_EQ(Listenfenster().art(2), 0);
  frmTabelle* f4 = liste(1, 1);
  EXPECT_EQ(f4->slot(), 2);
  EXPECT_EQ(f4->property("Tag").toString(), " 2");

  f3->schliessen();
  EXPECT_EQ(Listenfenster().obergrenze(), 2);
  f4->schliessen();
  EXPECT_EQ(Listenfenster().obergrenze(), 1);
  EXPECT_TRUE(haupt->menuEintrag("MnuBearbeiten")->isEnabled());
  // The registry is read right after schliessen(), but the frames in the MDI area are counted only
  // after the pending events have run.
  test::ereignisseVerarbeiten();
  EXPECT_EQ(haupt->mdiBereich()->subWindowList().size(), 1);
}

// The menu commands depend on whether any list is open, not on which one was closed. The first
// list goes through its toolbar button and the second through schliessen(); the commands go off
// with the second, and the status pane is emptied.
TEST_F(Tabelle, ClosingTheLastListDisablesTheListCommands) {
  frmTabelle* a = liste(2, 10);
  frmTabelle* b = liste(1, 10);
  EXPECT_TRUE(haupt->listenBefehleAn());
  a->TBtnBeenden()->click();
  EXPECT_TRUE(haupt->menuEintrag("MnuBearbeiten")->isEnabled());
  EXPECT_TRUE(haupt->menuEintrag("MnuSpeichernUnter")->isEnabled());
  b->schliessen();
  EXPECT_EQ(Listenfenster().obergrenze(), 0);
  EXPECT_FALSE(haupt->menuEintrag("MnuBearbeiten")->isEnabled());
  EXPECT_FALSE(haupt->menuEintrag("MnuSpeichernUnter")->isEnabled());
  EXPECT_FALSE(haupt->menuEintrag("MnuDrucken")->isEnabled());
  EXPECT_EQ(haupt->statusSummeText(), QString());
  EXPECT_EQ(haupt->aktiveListe(), nullptr);
}

TEST_F(Tabelle, AListBeingFilledCannotBeClosed) {
  frmTabelle* innen = nullptr;
  frmTabelle* f = NeueListeMit(3, [&](frmTabelle& fenster) {
    innen = &fenster;
    // The window is busy for as long as its fill callback runs, and a busy window ignores both
    // ways of closing it. Otherwise the callback would go on filling a window that is being taken
    // away.
    EXPECT_TRUE(fenster.beschaeftigt());
    fenster.schliessen();
    fenster.TBtnBeenden()->click();
    fenster.modell().anhaengen({satz("/x/", "a.tmp", 5)});
  });
  // The window seen inside the callback is the one returned, still in slot 1, with the record that
  // was added after the attempts to close it.
  ASSERT_EQ(f, innen);
  EXPECT_FALSE(f->beschaeftigt());
  EXPECT_EQ(Listenfenster().fenster(1), f);
  EXPECT_EQ(f->Liste()->model()->rowCount(), 1);
  EXPECT_TRUE(f->isVisible());
}

TEST_F(Tabelle, ColumnWidthsSurviveCloseAndReopen) {
  // "Breite" gives the widths where no remembered width exists.
  schreibeIni("[Tabelle]\r\nBreite1=4500\r\nBreite2=1500\r\n[Tabellen]\r\nTabelle2=2500\r\n");
  frmTabelle* f = liste(2, 1);
  QHeaderView* kopf = f->Liste()->horizontalHeader();
  // Column 0 has neither entry and falls back to 2000 twips. Column 1 has only "Breite1"; column 2
  // has both, and the remembered "Tabelle2" (2500) wins over "Breite2" (1500).
  EXPECT_EQ(kopf->sectionSize(0), twipsZuPixelX(2000));
  EXPECT_EQ(kopf->sectionSize(1), twipsZuPixelX(4500));
  EXPECT_EQ(kopf->sectionSize(2), twipsZuPixelX(2500));

  const int breiten[] = {600, 7000, 1200, 1300, 900};
  for (int i = 0; i < 5; ++i) kopf->resizeSection(i, twipsZuPixelX(breiten[i]));
  f->schliessen();
  for (int i = 0; i < 5; ++i) {
    const long gespeichert = IniZahl("Tabellen", "Tabelle" + QString::number(i), "-1");
    // Compared in pixels, because a width passes through whole pixels on its way into the file and
    // can come back as a slightly different number of twips. At 96 dpi, 15 twips make a pixel, so
    // 2000 twips become 133 pixels and then 1995 twips.
    EXPECT_EQ(twipsZuPixelX(int(gespeichert)), twipsZuPixelX(breiten[i])) << i;
    EXPECT_EQ(IniLesen("Tabellen", "Tabelle" + QString::number(i), "").trimmed(),
              IniLesen("Tabellen", "Tabelle" + QString::number(i), ""))
        << "plain form without a blank";
  }
  frmTabelle* g = liste(1, 1);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(g->Liste()->horizontalHeader()->sectionSize(i), twipsZuPixelX(breiten[i])) << i;
  // The "Breite" entries are only read.
  EXPECT_EQ(IniLesen("Tabelle", "Breite1", ""), "4500");
}

// Room the columns other than "Name" leave in the grid.
int restbreite(const QTableView* t) {
  int andere = 0;
  for (int i = 0; i < 5; ++i)
    if (i != 1) andere += t->columnWidth(i);
  // The viewport leaves out the vertical scroll bar, so the result is the room the columns really
  // have.
  return t->viewport()->width() - andere;
}

// Drags the right edge of a column header by `dx` pixels, as the user does.
void spalteZiehen(QTableView* t, int spalte, int dx) {
  QHeaderView* kopf = t->horizontalHeader();
  // The last pixel inside the section lies in the zone where the header takes a press as the start
  // of a resize. The positions are those of the header's viewport, so they also hold when the grid
  // is scrolled sideways.
  const QPoint rand(kopf->sectionViewportPosition(spalte) + kopf->sectionSize(spalte) - 1, kopf->height() / 2);
  QTest::mousePress(kopf->viewport(), Qt::LeftButton, {}, rand);
  // The mouse goes to the edge's new place in two moves and is released there. A negative dx makes
  // the column narrower.
  QTest::mouseMove(kopf->viewport(), rand + QPoint(dx / 2, 0));
  QTest::mouseMove(kopf->viewport(), rand + QPoint(dx, 0));
  QTest::mouseRelease(kopf->viewport(), Qt::LeftButton, {}, rand + QPoint(dx, 0));
}

TEST_F(Tabelle, NameTakesTheRoomTheOtherColumnsLeaveUntilTheUserSizesIt) {
  frmTabelle* f = liste(40, 1);
  QTableView* t = f->Liste();
  auto* sw = qobject_cast<QMdiSubWindow*>(f->parentWidget());
  sw->resize(900, 500);
  test::ereignisseVerarbeiten();
  EXPECT_EQ(t->columnWidth(1), restbreite(t));
  // Shows that the width above came from the free room and not from the lower limit of 2000 twips,
  // at which the equality alone would say little.
  EXPECT_GT(t->columnWidth(1), twipsZuPixelX(2000));
  sw->resize(1100, 520);
  test::ereignisseVerarbeiten();
  EXPECT_EQ(t->columnWidth(1), restbreite(t));
  EXPECT_EQ(t->horizontalScrollBar()->maximum(), 0) << "no column runs out of the grid";
  // Never narrower than 2000 twips.
  sw->resize(360, 300);
  test::ereignisseVerarbeiten();
  // At 96 dpi the four other columns take 4 times 133 = 532 pixels, more than the whole 360 pixel
  // frame. "Name" then stops at its minimum, and the columns run past the grid.
  EXPECT_EQ(t->columnWidth(1), twipsZuPixelX(2000));
  sw->resize(900, 500);
  test::ereignisseVerarbeiten();
  // Having been at the minimum does not pin the column: with more room it follows the window
  // again.
  ASSERT_EQ(t->columnWidth(1), restbreite(t));

  // Left alone, every width goes back to the file as it came.
  f->schliessen();
  // "Name" was wider than this on screen most of the time. A width that only followed the window
  // is not taken for a choice of the user and does not reach the file.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(IniLesen("Tabellen", "Tabelle" + QString::number(i), ""), "2000") << i;

  // Sized by the user, the width stands.
  frmTabelle* g = liste(40, 1);
  t = g->Liste();
  sw = qobject_cast<QMdiSubWindow*>(g->parentWidget());
  sw->resize(900, 500);
  test::ereignisseVerarbeiten();
  const int vorher = t->columnWidth(1);
  spalteZiehen(t, 1, -120);
  const int gezogen = t->columnWidth(1);
  // The drag was 120 pixels; the check leaves 20 pixels of play for the way the header counts the
  // movement.
  EXPECT_LT(gezogen, vorher - 100);
  sw->resize(1000, 500);
  test::ereignisseVerarbeiten();
  // After the drag the column no longer follows the window, although the frame has become 100
  // pixels wider.
  EXPECT_EQ(t->columnWidth(1), gezogen);
  g->schliessen();
  // Only the dragged column is written from its pixels; column 0 next to it keeps its untouched
  // 2000.
  EXPECT_EQ(IniLesen("Tabellen", "Tabelle1", ""), QString::number(pixelZuTwipsX(gezogen)));
  EXPECT_EQ(IniLesen("Tabellen", "Tabelle0", ""), "2000");
  frmTabelle* h = liste(2, 1);
  qobject_cast<QMdiSubWindow*>(h->parentWidget())->resize(1100, 500);
  test::ereignisseVerarbeiten();
  EXPECT_EQ(h->Liste()->columnWidth(1), gezogen);
}

TEST_F(Tabelle, WidthsAreWrittenBackAsTheyWereRead) {
  // 1995 is what 2000 twips became at 96 dpi through the pixels.
  schreibeIni("[Tabellen]\r\nTabelle0=1995\r\nTabelle1=5000\r\nTabelle2=1010\r\nTabelle3=2003\r\n");
  // The file has no entry for column 4, so that one starts at the default of 2000 twips.
  frmTabelle* f = liste(3, 1);
  QTableView* t = f->Liste();
  auto* sw = qobject_cast<QMdiSubWindow*>(f->parentWidget());
  EXPECT_EQ(t->columnWidth(1), twipsZuPixelX(5000));
  sw->resize(1100, 500);
  test::ereignisseVerarbeiten();
  EXPECT_EQ(t->columnWidth(1), twipsZuPixelX(5000)) << "a stored width does not follow the window";
  spalteZiehen(t, 4, 40);
  const int zeit = t->columnWidth(4);
  f->schliessen();
  // Widths nobody touched return as the numbers that were read. Recomputed from pixels, 1010 twips
  // at 96 dpi would be 67 pixels and come back as 1005, and every opening and closing could change
  // the file.
  EXPECT_EQ(IniLesen("Tabellen", "Tabelle0", ""), "1995");
  EXPECT_EQ(IniLesen("Tabellen", "Tabelle1", ""), "5000");
  EXPECT_EQ(IniLesen("Tabellen", "Tabelle2", ""), "1010");
  EXPECT_EQ(IniLesen("Tabellen", "Tabelle3", ""), "2003");
  EXPECT_EQ(IniLesen("Tabellen", "Tabelle4", ""), QString::number(pixelZuTwipsX(zeit)));
  // Makes sure the drag really changed the column; the written value above would otherwise prove
  // nothing about a user's width.
  EXPECT_NE(zeit, twipsZuPixelX(2000));
}

TEST_F(Tabelle, LayoutFollowsTheWindowSize) {
  frmTabelle* f = liste(50, 1);
  auto* sw = qobject_cast<QMdiSubWindow*>(f->parentWidget());
  for (QSize groesse : {QSize(700, 400), QSize(420, 260), QSize(900, 600)}) {
    sw->resize(groesse);
    test::ereignisseVerarbeiten();
    // The close button stands 540 twips left of the frame's right edge.
    const int rechtsImRahmen = f->TBtnBeenden()->mapTo(sw, QPoint(0, 0)).x();
    // The position is computed in twips and converted back, with the same rounding as the layout.
    // At 96 dpi a 700 pixel frame is 10500 twips; less 540 leaves 9960, so the button's left edge
    // is at 664 pixels.
    EXPECT_EQ(rechtsImRahmen, twipsZuPixelX(pixelZuTwipsX(sw->width()) - 540)) << groesse.width();
    // The grid fills the window below its toolbar and never runs out of it.
    const QRect gitter(f->Liste()->mapTo(f, QPoint(0, 0)), f->Liste()->size());
    EXPECT_TRUE(f->rect().contains(gitter)) << groesse.width();
    EXPECT_GT(gitter.top(), f->TBtnBeenden()->geometry().bottom());
    // Lying inside the window is not enough, since a tiny grid would pass that check. It must also
    // take more than 80 percent of the width and 70 percent of the height below the toolbar.
    EXPECT_GT(gitter.width(), f->width() * 8 / 10);
    EXPECT_GT(gitter.height(), (f->height() - gitter.top()) * 7 / 10);
  }
}

TEST_F(Tabelle, OddRowsAreLightYellowOnScreen) {
  // On a light desktop (a dark one tints them, see the palette tests).
  const QPalette vorher = QApplication::palette();
  QApplication::setPalette(QPalette(QColor(239, 239, 239)));
  // Its destructor puts the palette back on every way out of the test, including the skip below.
  // The palette belongs to the whole application and would otherwise colour the tests that follow.
  struct Zurueck {
    QPalette p;
    ~Zurueck() { QApplication::setPalette(p); }
  } zurueck{vorher};
  frmTabelle* f = liste(6, 1);
  if (f->Liste()->palette().color(QPalette::Base).lightness() < 128)
    GTEST_SKIP() << "the style in the environment gives the windows a dark palette of its own";
  QMdiSubWindow* sw = qobject_cast<QMdiSubWindow*>(f->parentWidget());
  sw->resize(700, 400);
  test::ereignisseVerarbeiten();
  QTableView* t = f->Liste();
  const QImage bild = t->viewport()->grab().toImage();
  // A point of column 3 left of its right-aligned text.
  const int x = t->columnViewportPosition(3) + 4;
  const QColor gelb(255, 255, 128);
  for (int r = 0; r < 4; ++r) {
    const int y = t->rowViewportPosition(r) + t->rowHeight(r) / 2;
    // The grabbed picture is measured in device pixels and the row positions in logical ones, so
    // both coordinates are scaled before the pixel is read.
    const QColor farbe = bild.pixelColor(x * bild.devicePixelRatio(), y * bild.devicePixelRatio());
    if (r % 2 == 1)
      EXPECT_EQ(farbe.rgb(), gelb.rgb()) << r;
    else
      EXPECT_NE(farbe.rgb(), gelb.rgb()) << r;
  }
}

TEST_F(Tabelle, RightClickPopsUpTheEditMenu) {
  frmTabelle* f = liste(4, 1);
  QTableView* t = f->Liste();
  // The rows must have their final places before the click position is taken from them.
  test::ereignisseVerarbeiten();
  const QPoint p(t->columnViewportPosition(1) + 10, t->rowViewportPosition(2) + 3);
  QTest::mouseClick(t->viewport(), Qt::RightButton, {}, p);
  QMenu* menu = haupt->bearbeitenMenu();
  // The click returns while the menu is still open, so the menu is shown without waiting for a
  // choice. By then the clicked row has become the current one, which is the row the menu's
  // commands find.
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(f->aktuelleZeile(), 2);
  // An open popup takes the keyboard and mouse input, so it is closed before the test ends.
  menu->hide();
}

TEST_F(Tabelle, TheMenuKeyOpensTheEditMenuAtTheCurrentRow) {
  frmTabelle* f = liste(3, 1);
  f->Liste()->setCurrentIndex(f->Liste()->model()->index(1, 1));
  // A context menu event with the reason Keyboard carries no useful mouse position. Sent straight
  // to the table, it has been handled when sendEvent() returns, and the menu can be checked at
  // once.
  QContextMenuEvent taste(QContextMenuEvent::Keyboard, QPoint(0, 0), QPoint(0, 0));
  QCoreApplication::sendEvent(f->Liste(), &taste);
  EXPECT_TRUE(haupt->bearbeitenMenu()->isVisible());
  haupt->bearbeitenMenu()->hide();
}

TEST_F(Tabelle, RowsFollowTheListFont) {
  frmTabelle* f = liste(3, 1);
  zustand().Schrift.groesse = 8;
  // ListenschriftSetzen() takes the font from the program state. Row heights have to be set along
  // with it, or the larger letters would be cut off; the last check asks for at least one full
  // line of text.
  ListenschriftSetzen(f->Liste());
  const int klein = f->Liste()->rowHeight(0);
  zustand().Schrift.groesse = 24;
  ListenschriftSetzen(f->Liste());
  EXPECT_EQ(f->Liste()->font().pointSize(), 24);
  EXPECT_GT(f->Liste()->rowHeight(0), klein);
  EXPECT_GE(f->Liste()->rowHeight(0), f->Liste()->fontMetrics().height());
}

TEST_F(Tabelle, TheColumnHeadersWearTheListFontFromTheStart) {
  // As a restart reads it: bold, a size of its own.
  zustand().Schrift = Listenschrift{QStringLiteral("DejaVu Serif"), 13, -1, 0};
  frmTabelle* f = liste(3, 1);
  test::ereignisseVerarbeiten();
  // The header must agree with the grid's own font as well as with the values given. QFontInfo
  // tells which font is really drawn, which can differ from the one asked for.
  auto pruefen = [](const QTableView* t, int groesse, bool fett) {
    const QFont k = t->horizontalHeader()->font();
    EXPECT_EQ(k.pointSize(), groesse);
    EXPECT_EQ(k.bold(), fett);
    EXPECT_EQ(k.family(), t->font().family());
    // What the header draws with.
    EXPECT_EQ(QFontInfo(k).bold(), fett);
  };
  pruefen(f->Liste(), 13, true);
  // The font command reaches open lists, and a list opened afterwards.
  zustand().Schrift = Listenschrift{QStringLiteral("DejaVu Sans"), 9, 0, 0};
  ListenschriftSetzen(f->Liste());
  pruefen(f->Liste(), 9, false);
  // A list opened after the change has to take the new font by itself; nothing is set on it here.
  frmTabelle* g = liste(2, 1);
  test::ereignisseVerarbeiten();
  pruefen(g->Liste(), 9, false);
}

TEST_F(Tabelle, NewListsTakeTheirPlaceInTheCascadeAsLargeAsTheAreaAllows) {
  haupt->resize(1000, 760);
  test::ereignisseVerarbeiten();
  const QRect flaeche = haupt->mdiBereich()->viewport()->rect();
  frmTabelle* a = liste(3, 1);
  frmTabelle* b = liste(3, 1);
  const int schritt = Kaskadenschritt(a->parentWidget());
  EXPECT_EQ(a->parentWidget()->geometry(), flaeche);
  // The second list moves right and down by one step and loses the same amount in width and
  // height, so its right and bottom edges still meet those of the area and nothing hangs outside.
  EXPECT_EQ(b->parentWidget()->geometry(),
            QRect(schritt, schritt, flaeche.width() - schritt, flaeche.height() - schritt));
  // So the paths have room: "Name" gets what the other columns leave.
  test::ereignisseVerarbeiten();
  EXPECT_GT(b->Liste()->columnWidth(1), twipsZuPixelX(4000));
}

TEST_F(Tabelle, ANewListIsShownActiveInFrontOfAMaximisedOne) {
  QMdiArea* mdi = haupt->mdiBereich();
  frmTabelle* a = liste(3, 1, "/a/");
  auto* swA = qobject_cast<QMdiSubWindow*>(a->parentWidget());
  swA->showMaximized();
  test::ereignisseVerarbeiten();
  ASSERT_TRUE(swA->isMaximized());
  // The list is opened once while the main window is active and once while another window has the
  // activation, since Qt treats sub-windows differently when their main window is inactive. In the
  // second round the maximised list in front is the one from the first.
  for (bool hauptAktiv : {true, false}) {
    SCOPED_TRACE(hauptAktiv ? "main window active" : "another window active (a dialog closing)");
    QWidget anderes;
    // The user worked in the list before (its grid has the focus).
    haupt->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(haupt.get()));
    mdi->currentSubWindow()->widget()->findChild<QTableView*>()->setFocus();
    if (!hauptAktiv) {
      anderes.show();
      anderes.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&anderes));
    }
    frmTabelle* b = liste(2, 1, hauptAktiv ? "/b/" : "/c/");
    auto* swB = qobject_cast<QMdiSubWindow*>(b->parentWidget());
    anderes.close();
    test::ereignisseVerarbeiten();
    EXPECT_TRUE(swB->isVisible());
    // currentSubWindow() still answers when the main window is not active, whereas
    // activeSubWindow() would give null then. The stacking order ends with the topmost window, so
    // the new list must be last in it.
    EXPECT_EQ(mdi->currentSubWindow(), swB);
    EXPECT_EQ(mdi->subWindowList(QMdiArea::StackingOrder).last(), swB);
    EXPECT_EQ(haupt->aktiveListe(), b);
    // It takes the place of the maximised one, as the classic frame does.
    EXPECT_TRUE(swB->isMaximized());
    // Two files of one byte each: the count of 2 tells the new list from the first one with its
    // three files.
    EXPECT_EQ(haupt->statusSummeText(), Statussumme(2, 2));
    // And it stays so after the next dialog (the focus returns into it).
    QWidget dialog;
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.close();
    haupt->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(haupt.get()));
    test::ereignisseVerarbeiten();
    EXPECT_EQ(mdi->currentSubWindow(), swB);
    EXPECT_EQ(haupt->aktiveListe(), b);
  }
}

TEST_F(Tabelle, ViewingAFileThatIsGoneDoesNothing) {
  frmTabelle* f = NeueListeMit(2, [](frmTabelle& fenster) {
    fenster.modell().anhaengen({satz("/gibt/es/nicht/", "weg.txt", 1)});
  });
  // The row is made current and selected first, so both commands have a file to work on. It is the
  // missing file that makes them do nothing, not a missing choice.
  f->Liste()->setCurrentIndex(f->Liste()->model()->index(0, 1));
  f->TBtnAnzeigen()->click();
  // The button and the menu entry are both tried; neither may log a message or leave a modal
  // window open.
  haupt->menuEintrag("MnuAnzeigen")->trigger();
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}


// A list at the search's capacity stays usable: the window opens, scrolls,
// selects all and every other row, and the delete run removes rows. The
// times are printed, not asserted (the machine may be loaded); a step that
// went quadratic would take minutes here and run into the test's time limit.
TEST_F(Tabelle, AListAtFullCapacityStaysUsable) {
  constexpr int n = 32767;
  const std::string verz = QFile::encodeName(verzeichnis()).toStdString() + "/voll/";
  ASSERT_EQ(::mkdir(verz.c_str(), 0755), 0);
  // The files really exist on disk, because the delete run further down works on them.
  for (int i = 0; i < n; ++i) {
    const int fd = ::open((verz + "d" + std::to_string(i) + ".bak").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);  // the size its record gives
    ::close(fd);
  }
  QElapsedTimer uhr;
  std::vector<std::pair<const char*, qint64>> zeiten;
  // Notes the time since the previous call and starts again, so each figure covers one step. The
  // clock is started only after the files and records have been prepared, which keeps that work
  // out of the figures.
  const auto messen = [&](const char* was) {
    zeiten.emplace_back(was, uhr.elapsed());
    uhr.restart();
  };

  // As a search lists them (their size and time): the delete run below checks them.
  std::vector<Dateisatz> gefunden;
  gefunden.reserve(n);
  for (int i = 0; i < n; ++i) gefunden.push_back(test::gelistet(satz(verz, "d" + std::to_string(i) + ".bak", 1)));
  uhr.start();
  // QPointer turns null by itself when the window is deleted. The delete runs below can take the
  // window away, and a plain pointer would then dangle.
  QPointer<frmTabelle> f = NeueListeMit(3, [&](frmTabelle& fenster) { fenster.modell().anhaengen(std::move(gefunden)); });
  ASSERT_TRUE(f);
  test::ereignisseVerarbeiten();
  messen("open");
  QTableView* t = f->Liste();
  EXPECT_EQ(t->model()->rowCount(), n);
  // 32767 bytes are one byte short of 32 KB. Rounding gives 32, where cutting off would show 31.
  EXPECT_EQ(haupt->statusSummeText(), " 32767 Dateien mit Summe: 32 KB");

  t->scrollToBottom();
  test::ereignisseVerarbeiten();
  EXPECT_EQ(t->verticalScrollBar()->value(), t->verticalScrollBar()->maximum());
  // Just above the lower edge there must be one of the last 50 rows. rowAt() returns -1 where
  // there is no row, so an empty view fails here too.
  EXPECT_EQ(t->rowAt(t->viewport()->height() - 2) >= n - 50, true);
  t->scrollToTop();
  test::ereignisseVerarbeiten();
  messen("scroll");

  t->selectAll();
  EXPECT_EQ(f->markierteZeilen().size(), std::size_t(n));
  messen("select all");

  // Every other row: as many selection ranges as rows.
  std::vector<int> gerade;
  // Rows 0, 2 and so on up to 32766 make 16384 rows. No two of them touch, so the selection cannot
  // join them into larger ranges.
  for (int z = 0; z < n; z += 2) gerade.push_back(z);
  f->markieren(gerade);
  EXPECT_EQ(f->markierteZeilen(), gerade);
  messen("select every other row");
  // One more Ctrl+click among those ranges, as the user makes it.
  const QPoint ort(t->columnViewportPosition(1) + 5, t->rowViewportPosition(3) + 3);
  QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::ControlModifier, ort);
  messen("Ctrl+click among 16384 ranges");
  // The first Ctrl+click added row 3 between rows 2 and 4, and this one takes it out again. The
  // selection must then be exactly what it was before.
  QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::ControlModifier, ort);
  const std::vector<int> jedeZweite = f->markierteZeilen();
  EXPECT_EQ(jedeZweite, gerade);

  // With 0 the run asks nothing before it deletes, and Ok is set as the answer for the messages
  // that do appear. The run goes on after Loeschlauf() has returned, so laufAbwarten() has to come
  // before any check.
  zustand().AskDelMode = 0;
  antworteMeldungen(Antwort::Ok);
  Loeschlauf(*f);
  test::laufAbwarten();
  ASSERT_TRUE(f);
  // Of 32767 rows the 16384 even ones are deleted and 16383 stay, which is n / 2 in whole numbers.
  // The first survivor is therefore "d1.bak".
  EXPECT_EQ(f->Fundliste().size(), std::size_t(n / 2));
  EXPECT_EQ(t->model()->rowCount(), n / 2);
  EXPECT_EQ(f->Fundliste().front().Name, "d1.bak");
  EXPECT_EQ(protokollierteMeldungen().last().text, " 16384 Dateien gelöscht!");
  messen("delete every other row");

  t->selectAll();
  Loeschlauf(*f);
  test::laufAbwarten();
  // After the last record the window may be gone or may stand empty; both are accepted. The
  // pointer is tested first, because a closed window can no longer be asked for its list.
  EXPECT_TRUE(!f || f->Fundliste().empty());
  messen("delete the rest");
  for (const auto& [was, ms] : zeiten) std::cout << "[ timing ] " << n << " rows, " << was << ": " << ms << " ms\n";
}

// --- sorting by a column

TEST(Sortierung, EachColumnByItsOwnKeyStableBothWays) {
  // Found order 0 .. 5; equal keys must keep the order they are in.
  const std::vector<Dateisatz> liste{
      {"b.bak", "/d/", 300, "01.02.96", "10:00"},   // 0
      {"zz", "/a/", 20, "24.12.25", "18:05"},       // 1: "/a/zz" after "/a/b/c" byte by byte
      {"c", "/a/b/", 300, "24.12.25", "09:30"},     // 2
      {"A.bak", "/d/", 1000, "31.12.68", "00:00"},  // 3: 2068
      {"\xC3\xA4.bak", "/d/", 9, "kaputt", ""},     // 4: "ä" after every ASCII letter; no date sorts first
      {"a.bak", "/d/", 300, "24.12.25", "9:30"},    // 5: the same moment as 2
  };
  // The found numbers start at 0 here; the grid shows them one higher.
  std::vector<uint32_t> nummern(liste.size());
  std::iota(nummern.begin(), nummern.end(), 0u);
  struct Fall {
    int spalte;
    bool absteigend;
    std::vector<uint32_t> folge;
  };
  // folge names, for each place in the result, the row that goes there. Descending is not
  // ascending read backwards: by size the three 300s stay 0, 2, 5 in both directions, while a
  // plain reversal would give 5, 2, 0.
  const Fall faelle[] = {
      {1, false, {2, 1, 3, 5, 0, 4}},
      {1, true, {4, 0, 5, 3, 1, 2}},
      {2, false, {4, 1, 0, 2, 5, 3}},  // numeric: 9 < 20 < 300 < 1000, the three 300s as found
      {2, true, {3, 0, 2, 5, 1, 4}},
      {3, false, {4, 0, 2, 5, 1, 3}},  // date and time as one moment, 2 and 5 as found
      {4, false, {4, 0, 2, 5, 1, 3}},
      {3, true, {3, 1, 2, 5, 0, 4}},
      {0, false, {0, 1, 2, 3, 4, 5}},
  };
  for (const Fall& f : faelle)
    EXPECT_EQ(Sortierfolge(liste, nummern, f.spalte, f.absteigend), f.folge) << f.spalte << " " << f.absteigend;

  // Stable against the order the rows are in now: sizes after names keep the names' order among equal sizes.
  std::vector<Dateisatz> l = liste;
  std::vector<uint32_t> n = nummern;
  // The sort order is worked out on the rows as they stand now, then applied to the records and
  // their numbers together. Were only one of them reordered, the numbers would no longer belong to
  // their records.
  FolgeAnwenden(l, n, Sortierfolge(l, n, 1, false));
  FolgeAnwenden(l, n, Sortierfolge(l, n, 2, false));
  // After the sort by name the rows are 2, 1, 3, 5, 0, 4. The sort by size then puts 4 (9 bytes)
  // and 1 (20) in front, keeps the 300s in their name order 2, 5, 0, and ends with 3 (1000).
  EXPECT_EQ(n, (std::vector<uint32_t>{4, 1, 2, 5, 0, 3}));
  EXPECT_EQ(l[2].Name, "c");
  EXPECT_EQ(l[3].Name, "a.bak");
  // "Nr." gives the found order back, whatever came before.
  FolgeAnwenden(l, n, Sortierfolge(l, n, 0, true));
  // Descending was asked for, yet column 0 gives the ascending found order: the direction has no
  // effect on "Nr.".
  EXPECT_EQ(l, liste);
  EXPECT_EQ(n, nummern);
}

// Date and time become one number that can be compared. Year counts before month and month before
// day, so 30.01. comes before 01.02. although 30 is larger than 1; compared as text, the order
// would be wrong.
TEST(Sortierung, MomentOfDateAndTime) {
  EXPECT_LT(Zeitpunkt("31.12.99", "23:59"), Zeitpunkt("01.01.00", "00:00"));
  EXPECT_GT(Zeitpunkt("31.12.68", "00:00"), Zeitpunkt("01.01.69", "00:00")) << "68 is 2068, 69 is 1969";
  EXPECT_LT(Zeitpunkt("24.12.25", "09:59"), Zeitpunkt("24.12.25", "10:00"));
  EXPECT_LT(Zeitpunkt("24.12.25", "23:59"), Zeitpunkt("25.12.25", "00:00"));
  EXPECT_LT(Zeitpunkt("30.01.25", "00:00"), Zeitpunkt("01.02.25", "00:00"));
  EXPECT_EQ(Zeitpunkt("24.12.25", "9.30"), Zeitpunkt("24.12.25", "09:30")) << "any time separator";
  EXPECT_EQ(Zeitpunkt("24.12.2025", "09:30"), Zeitpunkt("24.12.25", "09:30"));
  // A missing time counts as midnight and does not spoil the date.
  EXPECT_EQ(Zeitpunkt("24.12.25", ""), Zeitpunkt("24.12.25", "00:00"));
  // A date that cannot be read gives the smallest possible value, whatever the time says. Such
  // records stand first in ascending order and cannot mix with real dates.
  for (const char* kaputt : {"", "x", "32.01.25", "01.13.25", "1..25"})
    EXPECT_EQ(Zeitpunkt(kaputt, "12:00"), INT64_MIN) << kaputt;
}

TEST(Sortierung, NumbersAreCountedAgainAfterRecordsLeft) {
  // Each number is replaced by its rank among those left: 0 stays 0, 2 becomes 1, 7 becomes 2 and
  // 9 becomes 3. The places in the vector do not change, so a sorted list stays sorted.
  std::vector<uint32_t> n{7, 2, 9, 0};
  NummernVerdichten(n);
  EXPECT_EQ(n, (std::vector<uint32_t>{2, 1, 3, 0}));
  // Numbers without a gap come out unchanged.
  std::vector<uint32_t> voll{3, 1, 0, 2};
  NummernVerdichten(voll);
  EXPECT_EQ(voll, (std::vector<uint32_t>{3, 1, 0, 2}));
}

// Clicks the title of a column, as the user does.
void titelKlicken(QTableView* t, int spalte) {
  QHeaderView* kopf = t->horizontalHeader();
  // The middle of the title keeps clear of the edges, where the header would take the press as the
  // start of a resize instead of a click.
  const QPoint mitte(kopf->sectionViewportPosition(spalte) + kopf->sectionSize(spalte) / 2, kopf->height() / 2);
  QTest::mouseClick(kopf->viewport(), Qt::LeftButton, {}, mitte);
}

// Goes through the model of the grid, so the texts come in the order of the rows on screen.
std::vector<QString> spalte(const QTableView* t, int s) {
  std::vector<QString> werte;
  for (int z = 0; z < t->model()->rowCount(); ++z) werte.push_back(t->model()->index(z, s).data().toString());
  return werte;
}

// Four records in found order: sizes 300, 20, 300, 1000.
frmTabelle* gemischteListe() {
  // Each column orders these records differently. By found number, "Name" gives 4, 2, 1, 3,
  // "Größe" gives 2, 1, 3, 4 and "Zeit" gives 1, 3, 2, 4, so a sort by the wrong column is
  // noticed.
  return NeueListeMit(2, [](frmTabelle& f) {
    f.modell().anhaengen({{"b.bak", "/d/", 300, "01.02.96", "10:00"},
                          {"a.bak", "/d/", 20, "24.12.25", "18:05"},
                          {"c.bak", "/d/", 300, "24.12.25", "09:30"},
                          {"A.bak", "/d/", 1000, "31.12.68", "00:00"}});
  });
}

TEST_F(Tabelle, ClickingATitleSortsItsColumnAndNrSortsBack) {
  frmTabelle* f = gemischteListe();
  QTableView* t = f->Liste();
  QHeaderView* kopf = t->horizontalHeader();
  test::ereignisseVerarbeiten();
  EXPECT_EQ(kopf->sortIndicatorSection(), -1) << "found order: no indicator";
  // The user marks "c.bak" and makes "A.bak" current.
  f->markieren({2});
  // NoUpdate leaves "c.bak" marked, so the marked row and the current row are two different
  // records and can be followed separately.
  t->selectionModel()->setCurrentIndex(t->model()->index(3, 1), QItemSelectionModel::NoUpdate);

  titelKlicken(t, 2);
  EXPECT_EQ(spalte(t, 2), (std::vector<QString>{"20", "300", "300", "1000"}));
  EXPECT_EQ(spalte(t, 0), (std::vector<QString>{" 2", " 1", " 3", " 4"})) << "Nr. keeps the found number";
  EXPECT_EQ(kopf->sortIndicatorSection(), 2);
  EXPECT_EQ(kopf->sortIndicatorOrder(), Qt::AscendingOrder);
  EXPECT_TRUE(kopf->isSortIndicatorShown());
  EXPECT_EQ(f->markierteZeilen(), std::vector<int>{2}) << "the selection follows its record";
  EXPECT_EQ(f->zeilenPfad(f->aktuelleZeile()), "/d/A.bak");

  titelKlicken(t, 2);
  EXPECT_EQ(spalte(t, 2), (std::vector<QString>{"1000", "300", "300", "20"}));
  EXPECT_EQ(spalte(t, 0), (std::vector<QString>{" 4", " 1", " 3", " 2"})) << "equal sizes stay in their order";
  EXPECT_EQ(kopf->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(f->zeilenPfad(f->markierteZeilen().at(0)), "/d/c.bak");

  titelKlicken(t, 1);
  EXPECT_EQ(spalte(t, 1), (std::vector<QString>{"/d/A.bak", "/d/a.bak", "/d/b.bak", "/d/c.bak"}));
  EXPECT_EQ(kopf->sortIndicatorSection(), 1);
  EXPECT_EQ(kopf->sortIndicatorOrder(), Qt::AscendingOrder) << "a new column starts ascending";

  titelKlicken(t, 4);
  // "Zeit" sorts by date and time together. By the clock alone, found number 4 with its 00:00
  // would come first; it is last because its date lies in 2068.
  EXPECT_EQ(spalte(t, 0), (std::vector<QString>{" 1", " 3", " 2", " 4"}));

  titelKlicken(t, 0);
  EXPECT_EQ(spalte(t, 0), (std::vector<QString>{" 1", " 2", " 3", " 4"}));
  EXPECT_EQ(spalte(t, 1), (std::vector<QString>{"/d/b.bak", "/d/a.bak", "/d/c.bak", "/d/A.bak"}));
  // Back in found order the header shows no column as sorted, just as for a new list.
  EXPECT_EQ(kopf->sortIndicatorSection(), -1);
  titelKlicken(t, 0);
  EXPECT_EQ(spalte(t, 0), (std::vector<QString>{" 1", " 2", " 3", " 4"})) << "Nr. always gives the found order";
  // Sorting must not touch the total: 300 + 20 + 300 + 1000 = 1620.
  EXPECT_EQ(f->Fundsumme(), 1620u);

  // The chosen column is not stored.
  f->schliessen();
  test::ereignisseVerarbeiten();
  EXPECT_FALSE(leseIni().toLower().contains("sort"));
}

// A key pressed where the focus is, as the keyboard delivers it.
void taste(int key, Qt::KeyboardModifiers mod = {}) {
  // An open popup comes before the focus widget, since Qt sends the keyboard to the popup while it
  // is open. keyClick() delivers to exactly the widget it is given, so the choice has to be made
  // here.
  QWidget* ziel = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
  // A failed ASSERT leaves only this helper, and the calling test goes on. The macro also requires
  // that the function returns void.
  ASSERT_NE(ziel, nullptr) << "no focus";
  QTest::keyClick(ziel, Qt::Key(key), mod);
  test::ereignisseVerarbeiten();
}

// Gives null both when no popup is open and when the popup is not a menu.
QMenu* offenesMenue() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

TEST_F(Tabelle, SortingByKeyboardAlone) {
  frmTabelle* f = gemischteListe();
  QTableView* t = f->Liste();
  test::ereignisseVerarbeiten();
  ASSERT_EQ(QApplication::focusWidget(), t) << "a new list has the focus";
  QHeaderView* kopf = t->horizontalHeader();

  // The menu key: the context menu, "So&rtieren nach", "&Größe".
  taste(Qt::Key_Menu);
  ASSERT_EQ(offenesMenue(), haupt->bearbeitenMenu());
  taste(Qt::Key_R);
  ASSERT_NE(offenesMenue(), nullptr);
  // The submenu is now the active popup, so the next letter goes to it and not to the menu it was
  // opened from.
  EXPECT_EQ(offenesMenue()->objectName(), "MnuSortieren");
  EXPECT_TRUE(haupt->menuEintrag("MnuSortierenNr")->isChecked()) << "found order at first";
  EXPECT_FALSE(haupt->menuEintrag("MnuAbsteigend")->isEnabled()) << "the found order has no direction";
  taste(Qt::Key_G);
  // Choosing an entry in the submenu closes the whole chain of menus, not only the last one.
  EXPECT_EQ(offenesMenue(), nullptr);
  EXPECT_EQ(spalte(t, 2), (std::vector<QString>{"20", "300", "300", "1000"}));
  EXPECT_EQ(kopf->sortIndicatorSection(), 2);
  EXPECT_EQ(QApplication::focusWidget(), t) << "the focus is back in the list";

  // Shift+F10 opens the same menu; "A&bsteigend" turns the direction.
  taste(Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_EQ(offenesMenue(), haupt->bearbeitenMenu());
  taste(Qt::Key_R);
  EXPECT_TRUE(haupt->menuEintrag("MnuSortierenGroesse")->isChecked());
  EXPECT_TRUE(haupt->menuEintrag("MnuAufsteigend")->isChecked());
  taste(Qt::Key_B);
  EXPECT_EQ(spalte(t, 2), (std::vector<QString>{"1000", "300", "300", "20"}));
  EXPECT_EQ(kopf->sortIndicatorOrder(), Qt::DescendingOrder);

  // The column keys, named in the menu: once ascending, again descending; Ctrl+1 the found order.
  const QKeySequence strg2(Qt::CTRL | Qt::Key_2);
  // Ctrl with a digit sorts the column at index digit minus one: Ctrl+2 is "Name" in column 1,
  // Ctrl+5 is "Zeit" in column 4. A new column starts ascending, and the same key again turns it.
  EXPECT_EQ(haupt->menuEintrag("MnuSortierenName")->shortcut(), strg2);
  taste(Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(spalte(t, 1), (std::vector<QString>{"/d/A.bak", "/d/a.bak", "/d/b.bak", "/d/c.bak"}));
  taste(Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(spalte(t, 1), (std::vector<QString>{"/d/c.bak", "/d/b.bak", "/d/a.bak", "/d/A.bak"}));
  taste(Qt::Key_5, Qt::ControlModifier);
  EXPECT_EQ(spalte(t, 0), (std::vector<QString>{" 1", " 3", " 2", " 4"}));
  taste(Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(spalte(t, 0), (std::vector<QString>{" 1", " 2", " 3", " 4"}));
  EXPECT_EQ(kopf->sortIndicatorSection(), -1);

  // Each list keeps its own order: the keys sort the active one.
  frmTabelle* zweite = gemischteListe();
  test::ereignisseVerarbeiten();
  taste(Qt::Key_3, Qt::ControlModifier);
  EXPECT_EQ(spalte(zweite->Liste(), 2), (std::vector<QString>{"20", "300", "300", "1000"}));
  // The first list still has its found order, so the key reached only the active list.
  EXPECT_EQ(spalte(t, 2), (std::vector<QString>{"300", "20", "300", "1000"}));
  // A list held by a run keeps its order, and the menu says so.
  zweite->setzeBeschaeftigt(true);
  taste(Qt::Key_2, Qt::ControlModifier);
  // Still sorted by size: the key had no effect while the list was held.
  EXPECT_EQ(spalte(zweite->Liste(), 2), (std::vector<QString>{"20", "300", "300", "1000"}));
  taste(Qt::Key_Menu);
  taste(Qt::Key_R);
  EXPECT_FALSE(haupt->menuEintrag("MnuSortierenName")->isEnabled());
  // One Escape closes the submenu and the next one the context menu. Both must be gone before the
  // focus is back in the list and the column key can work.
  taste(Qt::Key_Escape);
  taste(Qt::Key_Escape);
  EXPECT_EQ(offenesMenue(), nullptr);
  zweite->setzeBeschaeftigt(false);
  taste(Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(spalte(zweite->Liste(), 1), (std::vector<QString>{"/d/A.bak", "/d/a.bak", "/d/b.bak", "/d/c.bak"}))
      << "the keys are back once the menu closed";
}

// Qt's sub-window menu closes with the platform's Close key: Ctrl+W under
// the plain X11 key scheme, only Ctrl+F4 (the program's exit) under others.
// Without it, as on such a desktop, the window's own key must do.
void ohneRahmentaste(QMdiArea* mdi) {
  for (QMdiSubWindow* sw : mdi->subWindowList())
    for (QAction* a : sw->systemMenu()->actions()) {
      // Takes out Ctrl+W alone and leaves the other shortcuts of the action. Only frames that
      // exist at the time of the call are changed, so it has to be called again after each new
      // list.
      QList<QKeySequence> k = a->shortcuts();
      k.removeAll(QKeySequence(Qt::CTRL | Qt::Key_W));
      a->setShortcuts(k);
    }
}

TEST_F(Tabelle, CtrlWClosesTheActiveListWindowOnly) {
  QPointer<frmTabelle> erste = liste(2, 1, "/eins/");
  QPointer<frmTabelle> zweite = liste(3, 1, "/zwei/");
  test::ereignisseVerarbeiten();
  ohneRahmentaste(haupt->mdiBereich());
  ASSERT_EQ(haupt->aktiveListe(), zweite.data());
  // Ctrl+Tab goes to the other window and back.
  taste(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(haupt->aktiveListe(), erste.data());
  // The key is sent to the focus widget, so it is not enough that the other list is active; the
  // focus must have moved into it as well.
  EXPECT_TRUE(erste->isAncestorOf(QApplication::focusWidget()));
  taste(Qt::Key_Tab, Qt::ControlModifier);
  ASSERT_EQ(haupt->aktiveListe(), zweite.data());
  taste(Qt::Key_W, Qt::ControlModifier);
  // Windows marked with deleteLater() go only when this kind of event is delivered, which ordinary
  // event processing outside a running event loop does not do. Without this call the pointer could
  // still be set after a successful close.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(zweite.isNull()) << "the active list is closed";
  ASSERT_FALSE(erste.isNull());
  EXPECT_TRUE(haupt->isVisible());
  EXPECT_TRUE(protokollierteMeldungen().isEmpty()) << "no exit question";
  test::ereignisseVerarbeiten();
  // The focus went to the other list: the same key closes it, its frame too.
  ASSERT_EQ(haupt->aktiveListe(), erste.data());
  taste(Qt::Key_W, Qt::ControlModifier);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(erste.isNull());
  EXPECT_TRUE(haupt->mdiBereich()->subWindowList().isEmpty());
  EXPECT_EQ(Listenfenster().obergrenze(), 0);
  EXPECT_FALSE(haupt->listenBefehleAn());
  EXPECT_TRUE(haupt->isVisible());
  // A minimised list has the focus on its frame: the key closes it as well.
  QPointer<frmTabelle> dritte = liste(1, 1);
  test::ereignisseVerarbeiten();
  ohneRahmentaste(haupt->mdiBereich());
  auto* sw = qobject_cast<QMdiSubWindow*>(dritte->parentWidget());
  ASSERT_NE(sw, nullptr);
  sw->showMinimized();
  // Puts the focus on the frame itself, so the key has to be picked up there and not in the hidden
  // grid.
  sw->setFocus();
  test::ereignisseVerarbeiten();
  taste(Qt::Key_W, Qt::ControlModifier);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dritte.isNull());
  // A list being filled stays.
  QPointer<frmTabelle> vierte = liste(1, 1);
  test::ereignisseVerarbeiten();
  ohneRahmentaste(haupt->mdiBereich());
  vierte->setzeBeschaeftigt(true);
  taste(Qt::Key_W, Qt::ControlModifier);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Checked after the pending deletions were carried out, so a close that was merely postponed
  // would be noticed too.
  ASSERT_FALSE(vierte.isNull());
  vierte->setzeBeschaeftigt(false);
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
}

TEST_F(Tabelle, AListHeldByARunKeepsItsOrder) {
  frmTabelle* f = gemischteListe();
  test::ereignisseVerarbeiten();
  f->setzeBeschaeftigt(true);
  titelKlicken(f->Liste(), 2);
  EXPECT_EQ(f->Fundliste()[0].Name, "b.bak");
  // The header could move its arrow by itself on a click. It must stay without one, or it would
  // announce an order the refused sort never made.
  EXPECT_EQ(f->Liste()->horizontalHeader()->sortIndicatorSection(), -1);
  f->setzeBeschaeftigt(false);
  titelKlicken(f->Liste(), 2);
  // Once released, the same click sorts, and the 20 byte record comes first.
  EXPECT_EQ(f->Fundliste()[0].Name, "a.bak");
}

TEST_F(Tabelle, SavingExportAndPrintingTakeTheRowsAsShown) {
  frmTabelle* f = gemischteListe();
  test::ereignisseVerarbeiten();
  titelKlicken(f->Liste(), 2);
  titelKlicken(f->Liste(), 2);  // largest first
  // 1000 first, then the two 300s in found order, then 20.
  const std::vector<std::string> gezeigt{"A.bak", "b.bak", "c.bak", "a.bak"};

  // Saved and loaded again: the new list's found order is the order that was shown.
  const QString datei = verzeichnis() + "/sortiert.dlf";
  ASSERT_TRUE(ListeSpeichern(*f, datei));
  frmTabelle* geladen = NeueListe(2, datei);
  ASSERT_NE(geladen, nullptr);
  std::vector<std::string> namen;
  for (const Dateisatz& s : geladen->Fundliste()) namen.push_back(s.Name);
  EXPECT_EQ(namen, gezeigt);

  // The text export: the rows as shown, each with its found number.
  const QString text = verzeichnis() + "/sortiert.txt";
  // The answer for the file dialog has to be set before the click, because the dialog is opened
  // and answered while the click is being handled.
  antworteDateiDialog(text);
  f->TBtnSpeichern()->click();
  QFile t(text);
  ASSERT_TRUE(t.open(QIODevice::ReadOnly));
  // The file is opened without text mode, so the CR LF line ends are compared as they stand on
  // disk. Each line starts with a tab, and the number keeps its leading blank.
  EXPECT_EQ(t.readAll(), QByteArray("\t 4\t/d/A.bak\t1000\t31.12.68\t00:00\r\n"
                                    "\t 1\t/d/b.bak\t300\t01.02.96\t10:00\r\n"
                                    "\t 3\t/d/c.bak\t300\t24.12.25\t09:30\r\n"
                                    "\t 2\t/d/a.bak\t20\t24.12.25\t18:05\r\n"));

  // The page layout reads the rows the grid shows.
  const Druckliste d = DrucklisteVon(f);
  ASSERT_EQ(d.zeilen, 4);
  EXPECT_EQ(d.zelle(0, 0), " 4");
  EXPECT_EQ(d.zelle(0, 1), "/d/A.bak");
  EXPECT_EQ(d.zelle(3, 1), "/d/a.bak");
}

TEST_F(Tabelle, ANewListFitsTheAreaAsItIsWhenItIsShown) {
  haupt->resize(1000, 760);
  test::ereignisseVerarbeiten();
  // The user makes the main window smaller while the run fills the list.
  frmTabelle* f = NeueListeMit(3, [this](frmTabelle& t) {
    // Inside the callback the window exists but has not been shown yet. The area shrinks here from
    // a 1000 by 760 main window to one of 640 by 420, so a size fixed when the window was created
    // would be too large.
    t.modell().anhaengen({satz("/d/", "a.bak", 1)});
    haupt->resize(640, 420);
    test::ereignisseVerarbeiten();
  });
  ASSERT_NE(f, nullptr);
  // Measured only after the list is open, so it is the area as it is now and not as it was when
  // the list was started.
  const QRect flaeche = haupt->mdiBereich()->viewport()->rect();
  EXPECT_TRUE(flaeche.contains(f->parentWidget()->geometry()))
      << f->parentWidget()->geometry().height() << " > " << flaeche.height();
  // A second one in the cascade as well.
  frmTabelle* g = liste(2, 1);
  EXPECT_TRUE(flaeche.contains(g->parentWidget()->geometry()));
}

}  // namespace
}  // namespace dust
