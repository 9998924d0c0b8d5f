// SPDX-License-Identifier: GPL-3.0-or-later
// The selection of a list window as the user sees it: while a delete run
// asks, and under the right mouse button.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include "app/lists/frmtabelle.h"
#include "app/lists/loeschen.h"
#include "app/lists/loeschlogik.h"
#include "app/shell/frmmain.h"
#include "app/common/programmzustand.h"
#include "tests/support/gelistet.h"
#include "tests/support/testumgebung.h"

namespace dust {
namespace {

class Auswahl : public test::MitHauptfenster {
 protected:
  // n files datei0.bak ... in a temporary directory, listed in that order.
  frmTabelle* listeMitDateien(int n) {
    const std::string verz = QFile::encodeName(verzeichnis()).toStdString() + "/";
    return NeueListeMit(3, [&](frmTabelle& f) {
      for (int i = 0; i < n; ++i) {
        const std::string name = "datei" + std::to_string(i) + ".bak";
        QFile d(QFile::decodeName(QByteArray::fromStdString(verz + name)));
        EXPECT_TRUE(d.open(QIODevice::WriteOnly));
        f.modell().anhaengen({test::gelistet({name, verz, 0, "24.12.25", "18:05"})});
      }
    });
  }
  // The rows the grid shows highlighted.
  static std::vector<int> hervorgehoben(const frmTabelle* f) {
    std::vector<int> z;
    const QTableView* t = f->Liste();
    for (int r = 0; r < t->model()->rowCount(); ++r)
      if (t->selectionModel()->isRowSelected(r, QModelIndex())) z.push_back(r);
    return z;
  }
  static QPoint zelle(const QTableView* t, int zeile) {
    return QPoint(t->columnViewportPosition(1) + 10, t->rowViewportPosition(zeile) + 3);
  }
};

TEST_F(Auswahl, DerLaufZeigtBeiJederFrageDieNochAnstehendenDateien) {
  zustand().AskDelMode = 2;
  QPointer<frmTabelle> f = listeMitDateien(7);
  f->markieren({1, 3, 5, 6});
  std::map<QString, std::vector<int>> beiFrage;
  std::map<QString, QString> zeileDerFrage;
  antworteMeldungen([&](const Meldungsanfrage& a) {
    if (a.knoepfe == MeldungKnoepfe::Ok) return Antwort::Ok;
    beiFrage[a.text] = hervorgehoben(f);
    const int aktuell = f->aktuelleZeile();
    zeileDerFrage[a.text] = aktuell >= 0 ? f->zeilenPfad(aktuell) : QString();
    // No to datei3: it stays on disk, but leaves the list all the same.
    return a.text == frageJeDatei("datei3.bak") ? Antwort::Nein : Antwort::Ja;
  });
  Loeschlauf(*f);
  test::laufAbwarten();
  ASSERT_TRUE(f);
  EXPECT_EQ(beiFrage[frageJeDatei("datei6.bak")], (std::vector<int>{1, 3, 5, 6}));
  EXPECT_EQ(beiFrage[frageJeDatei("datei5.bak")], (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(beiFrage[frageJeDatei("datei3.bak")], (std::vector<int>{1, 3}));
  EXPECT_EQ(beiFrage[frageJeDatei("datei1.bak")], (std::vector<int>{1}));
  EXPECT_EQ(f->Liste()->model()->rowCount(), 3);
  f->schliessen();
}

TEST_F(Auswahl, RechtsklickInDieAuswahlBehaeltSie) {
  QPointer<frmTabelle> f = listeMitDateien(8);
  QTableView* t = f->Liste();
  test::ereignisseVerarbeiten();
  // Ctrl+click, as the user builds a multi-selection.
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, zelle(t, 1));
  QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::ControlModifier, zelle(t, 4));
  QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::ControlModifier, zelle(t, 6));
  ASSERT_EQ(f->markierteZeilen(), (std::vector<int>{1, 4, 6}));
  QMenu* menu = haupt->bearbeitenMenu();
  for (int zeile : {4, 1}) {
    QTest::mouseClick(t->viewport(), Qt::RightButton, {}, zelle(t, zeile));
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
    test::ereignisseVerarbeiten();
    EXPECT_EQ(f->markierteZeilen(), (std::vector<int>{1, 4, 6})) << zeile;
    EXPECT_EQ(hervorgehoben(f), (std::vector<int>{1, 4, 6})) << zeile;
    EXPECT_EQ(f->aktuelleZeile(), zeile);
  }
  // Outside the selection the right button takes the row under it, as in a file manager.
  QTest::mouseClick(t->viewport(), Qt::RightButton, {}, zelle(t, 2));
  menu->hide();
  test::ereignisseVerarbeiten();
  EXPECT_EQ(f->markierteZeilen(), (std::vector<int>{2}));
  EXPECT_EQ(f->aktuelleZeile(), 2);
  f->schliessen();
}

}  // namespace
}  // namespace dust
