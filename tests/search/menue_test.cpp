// SPDX-License-Identifier: GPL-3.0-or-later
// A search as a user starts it: from the main menu to the list window, and
// the program quit while the walk runs.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/lists/frmtabelle.h"
#include "app/common/frmstatussuchen.h"
#include "app/shell/frmmain.h"
#include "app/common/programmzustand.h"
#include "app/jobs/auftrag.h"
#include "tests/search/suchtest.h"

namespace dust::test {
namespace {

class MenueSuche : public Suchtest {
 protected:
  std::unique_ptr<frmMain> hauptfenster() {
    auto w = std::make_unique<frmMain>();
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    return w;
  }
  // Answers the search dialog as soon as it shows.
  static void suchdialogBeantworten(int kategorie, int laufwerk, bool ok, bool* gesehen) {
    QTimer::singleShot(0, [=] {
      auto* d = qobject_cast<frmSuchUnbenutzteDateien*>(QApplication::activeModalWidget());
      if (!d) {
        ADD_FAILURE() << "the search dialog is not open";
        return;
      }
      *gesehen = true;
      d->CBSuchennach()->setCurrentIndex(kategorie);
      d->lstDrive()->setCurrentIndex(laufwerk);
      (ok ? d->BtnOk() : d->BtnAbbruch())->click();
    });
  }
};

TEST_F(MenueSuche, VomMenueZurListe) {
  Laufwerksbaum c, d;
  c.datei("alt.tmp", 1536);
  c.datei("sub/noch.TMP", 1);
  d.datei("fremd.tmp", 5);
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk(), d.laufwerk()});
  auto w = hauptfenster();

  bool gesehen = false;
  suchdialogBeantworten(1, 1, true, &gesehen);
  w->menuEintrag(QStringLiteral("MnuSicherungskopien"))->trigger();
  laufAbwarten();
  ASSERT_TRUE(gesehen);
  EXPECT_EQ(Suchdialog(), nullptr) << "the dialog is closed after the run";
  ASSERT_EQ(Listenfenster().obergrenze(), 1);
  frmTabelle* liste = Listenfenster().fenster(1);
  ASSERT_NE(liste, nullptr);
  EXPECT_EQ(Listenfenster().art(1), 3);
  EXPECT_EQ(liste->windowTitle(), QStringLiteral("Suchergebnis: Temporäre Dateien auf ") + c.pfad());
  EXPECT_EQ(namen(liste->Fundliste()), (std::set<std::string>{"alt.tmp", "noch.TMP"}));
  EXPECT_EQ(liste->Fundsumme(), 1537u);
  EXPECT_EQ(w->statusSummeText(), Statussumme(2, 1537));
  EXPECT_FALSE(liste->beschaeftigt());
  EXPECT_FALSE(EinLaufAktiv());
  EXPECT_EQ(zustand().Drive, c.pfad());

  // Cancelling the dialog opens nothing and keeps the drive.
  gesehen = false;
  suchdialogBeantworten(0, 0, false, &gesehen);
  w->menuEintrag(QStringLiteral("MnuSicherungskopien"))->trigger();
  ASSERT_TRUE(gesehen);
  EXPECT_EQ(Listenfenster().belegteSlots(), 1);
  EXPECT_EQ(zustand().Drive, c.pfad());
  EXPECT_EQ(Suchdialog(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The walk is held at its third record; meanwhile a second search is refused
// and the program is quit. The run is cancelled first and nothing is left over.
TEST_F(MenueSuche, BeendenWaehrendDerSuche) {
  Laufwerksbaum c;
  for (int i = 0; i < 30; ++i) c.datei(QStringLiteral("c%1.bak").arg(i));
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});
  auto w = hauptfenster();
  QSignalSpy beendet(w.get(), &frmMain::beendet);

  bool zweiterDialog = false, fortschrittOffen = false;
  Haltestelle halt("3", [&] {
    fortschrittOffen = frmStatusSuchen::offen() && frmStatusSuchen::offen()->isVisible();
    // A second search while this one runs: nothing opens.
    QTimer::singleShot(0, [&] {
      if (qobject_cast<frmSuchUnbenutzteDateien*>(QApplication::activeModalWidget())) {
        zweiterDialog = true;
        QApplication::activeModalWidget()->close();
      }
    });
    w->menuEintrag(QStringLiteral("MnuSicherungskopien"))->trigger();
    QCoreApplication::processEvents();
    antworteMeldungen(Antwort::Ja);  // the exit question
    EXPECT_TRUE(w->ProgrammBeenden());
    EXPECT_TRUE(Auftrag::aktiver() && Auftrag::aktiver()->abgebrochen()) << "quitting cancels the run first";
  });

  bool gesehen = false;
  suchdialogBeantworten(0, 1, true, &gesehen);
  w->menuEintrag(QStringLiteral("MnuSicherungskopien"))->trigger();
  laufAbwarten();
  ASSERT_TRUE(gesehen);
  ASSERT_TRUE(halt.erreicht());
  EXPECT_TRUE(fortschrittOffen);
  EXPECT_FALSE(zweiterDialog);
  EXPECT_FALSE(EinLaufAktiv());

  EXPECT_TRUE(warteBis([&] { return beendet.count() == 1; }));
  EXPECT_EQ(Listenfenster().belegteSlots(), 0);
  EXPECT_EQ(frmStatusSuchen::offen(), nullptr);
  EXPECT_EQ(Suchdialog(), nullptr);
  // Only the exit question was asked; the list was cancelled, not deleted.
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].text, QStringLiteral("Wollen Sie wirklich 'Dustbane!' beenden ?"));
}

}  // namespace
}  // namespace dust::test
