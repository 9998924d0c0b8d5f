// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QTranslator>
#include <QToolButton>
#include <map>
#include <memory>
#include <set>

#include "app/lists/frmtabelle.h"
#include "app/common/einstellungen.h"
#include "app/shell/frminfo.h"
#include "app/shell/frmmain.h"
#include "app/shell/frmstart.h"
#include "app/common/hilfsmittel.h"
#include "app/common/programmzustand.h"
#include "app/jobs/auftrag.h"
#include "app/shell/start.h"
#include "app/search/frmsuchunbenutztedateien.h"
#include "app/search/suchlogik.h"
#include "app/lists/dateisatz.h"
#include "tests/support/bildschirm.h"
#include "tests/support/testumgebung.h"

namespace dust {
namespace {

using Eintraege = std::map<QString, std::map<QString, QString>>;

// The sections and keys of a profile file (names folded to lower case, values as written).
Eintraege leseEintraege(const QByteArray& text) {
  // The result is built line by line. A section line switches the current section and a key line
  // stores into it. Keys that come before the first section land under an empty section name, and
  // lines that are neither kind, or that start with '=', are skipped.
  Eintraege e;
  QString abschnitt;
  for (QString zeile : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
    // Trimming removes the CR of a CRLF line end along with outer blanks. A blank right after the
    // '=' is inside the line and survives, so a line "TabFontSize= 10" gives the value " 10".
    zeile = zeile.trimmed();
    if (zeile.startsWith(QLatin1Char('[')) && zeile.endsWith(QLatin1Char(']'))) {
      // Dropping the first and last character strips the brackets: "[frmMain]" has 9 characters,
      // so 7 are taken and folded to "frmmain".
      abschnitt = zeile.mid(1, zeile.size() - 2).toLower();
      // The bare index creates the section even when no key follows, so an empty section in the
      // file also shows up when two maps are compared.
      e[abschnitt];
    } else if (const int gleich = zeile.indexOf(QLatin1Char('=')); gleich > 0) {
      // The split is at the first '=', so a value may itself contain '='. When a key appears twice
      // in a section, the later line wins.
      e[abschnitt][zeile.left(gleich).toLower()] = zeile.mid(gleich + 1);
    }
  }
  return e;
}

// The exact text of the exit question, kept in one place because several tests compare it
// character by character, including the blank before the question mark.
QString frageText() { return QStringLiteral("Wollen Sie wirklich 'Dustbane!' beenden ?"); }

// Fixture for the tests that need a shown main window. A test writes its settings file first if it
// needs one, calls neu(), then adds lists with eineListe() and drives the window through its menu
// entries and named children.
class Hauptfenster : public test::Testumgebung {
 protected:
  // The factory for analysis windows outlives a test body, and a test may have installed a lambda
  // that refers to its local variables. It is therefore cleared here, before the base class cleans
  // up.
  void TearDown() override {
    setzeAnalysefensterFabrik({});
    Testumgebung::TearDown();
  }
  // Returns a window that is already on screen, so visibility and geometry can be checked at once.
  // The caller owns it, and settings have to be in place before the call. EXPECT is used because
  // the ASSERT macros only work in functions that return void.
  std::unique_ptr<frmMain> neu() {
    auto w = std::make_unique<frmMain>();
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    return w;
  }
  // Looks a child up by its object name at any depth. The result is null when no child has both
  // that name and the type T, so a wrong type fails in the same way as a wrong name.
  template <class T>
  static T* kind(const frmMain& w, const char* name) {
    return w.findChild<T*>(QLatin1String(name));
  }
  // A list window with one record, without a search or a list file.
  static frmTabelle* eineListe() {
    // The callback fills the new list through its model. The tests do not delete the returned
    // window; they reach it again through Listenfenster(), and each of them creates the main
    // window before calling this.
    return NeueListeMit(3, [](frmTabelle& f) {
      f.modell().anhaengen({Dateisatz{"a.bak", "/tmp/", 2048, "01.02.03", "04:05"}});
    });
  }
};

TEST_F(Hauptfenster, StartsWithTheDefaultsWithoutASettingsFile) {
  // The precondition for the last check of this test: the file can only be missing at the end by
  // the window's own doing if it was missing at the start.
  ASSERT_FALSE(QFile::exists(iniPfad()));
  auto w = neu();
  EXPECT_EQ(w->windowTitle(), "Dustbane!");
  // Positions and sizes are kept in twips, and the expected pixels go through the same conversion,
  // so the test does not depend on the screen resolution. Where a pixel is 15 twips, the width of
  // 9000 is 600 pixels.
  EXPECT_EQ(w->pos(), QPoint(twipsZuPixelX(1000), twipsZuPixelY(1000)));
  EXPECT_EQ(w->size(), QSize(twipsZuPixelX(9000), twipsZuPixelY(5000)));
  EXPECT_TRUE(kind<QWidget>(*w, "Toolbar")->isVisible());
  EXPECT_TRUE(kind<QWidget>(*w, "StatusBar")->isVisible());
  EXPECT_TRUE(w->menuEintrag("MnuToolbar")->isChecked());
  EXPECT_TRUE(w->menuEintrag("MnuStatusbar")->isChecked());
  EXPECT_TRUE(w->menuEintrag("MnuPaketschutz")->isCheckable());
  EXPECT_TRUE(w->menuEintrag("MnuPaketschutz")->isChecked());
  EXPECT_TRUE(zustand().Paketschutz);
  EXPECT_EQ(zustand().AskDelMode, 1);
  EXPECT_TRUE(zustand().Indexliste.isEmpty());
  EXPECT_EQ(zustand().Drive, QString());
  // An upper bound of 0 means that no slot has been handed out; the first window gets slot 1.
  EXPECT_EQ(Listenfenster().obergrenze(), 0);
  EXPECT_EQ(Analysefenster().obergrenze(), 0);
  EXPECT_FALSE(w->toolbarHintergrund().isNull());
  // Creating the main window writes nothing.
  EXPECT_FALSE(QFile::exists(iniPfad()));
}

TEST_F(Hauptfenster, StoredSwitchesAndGeometryAreApplied) {
  // The toolbar switch written in another letter case is found.
  schreibeIni("[ansicht]\r\ntoolbarvisible=0\r\nStatusBarVisible=-1\r\nPaketschutz=0\r\n[frmMain]\r\nLeft=1500\r\nTop=750\r\n"
              "Width=9000\r\nHeight=6000\r\n");
  auto w = neu();
  // In the file 0 stands for off and -1 for on, so the toolbar starts hidden with its check mark
  // cleared while the status bar is shown.
  EXPECT_FALSE(kind<QWidget>(*w, "Toolbar")->isVisible());
  EXPECT_FALSE(w->menuEintrag("MnuToolbar")->isChecked());
  EXPECT_TRUE(kind<QWidget>(*w, "StatusBar")->isVisible());
  EXPECT_EQ(w->pos(), QPoint(twipsZuPixelX(1500), twipsZuPixelY(750)));
  EXPECT_EQ(w->size(), QSize(twipsZuPixelX(9000), twipsZuPixelY(6000)));

  // The check marks invert and the panels follow them.
  w->menuEintrag("MnuToolbar")->trigger();
  EXPECT_TRUE(w->menuEintrag("MnuToolbar")->isChecked());
  EXPECT_TRUE(kind<QWidget>(*w, "Toolbar")->isVisible());
  w->menuEintrag("MnuStatusbar")->trigger();
  EXPECT_FALSE(kind<QWidget>(*w, "StatusBar")->isVisible());
  // The switch has to reach the shared program state as well as the widget.
  EXPECT_FALSE(zustand().StatusbarSichtbar);
  EXPECT_FALSE(w->menuEintrag("MnuPaketschutz")->isChecked());
  w->menuEintrag("MnuPaketschutz")->trigger();
  EXPECT_TRUE(w->menuEintrag("MnuPaketschutz")->isChecked());
  EXPECT_TRUE(zustand().Paketschutz);
}

TEST_F(Hauptfenster, ListCommandsAreDisabledWithoutAList) {
  auto w = neu();
  // These three depend on an open list; the entries in the next loop must work without one.
  for (const char* name : {"MnuSpeichernUnter", "MnuDrucken", "MnuBearbeiten"})
    EXPECT_FALSE(w->menuEintrag(name)->isEnabled()) << name;
  for (const char* name : {"MnuOeffnen", "MnuBeenden", "MnuSicherungskopien", "MnuSicherheitsabfragen",
                           "MnuSchriftartDerListen", "MnuToolbar", "MnuStatusbar", "MnuUebersicht", "MnuInfo",
                           "MnuDruckereinrichtung"})
    EXPECT_TRUE(w->menuEintrag(name)->isEnabled()) << name;
  // The save button stays usable; after its dialog it does nothing without a list.
  auto* speichern = kind<QToolButton>(*w, "TBtnSpeichern");
  ASSERT_TRUE(speichern->isEnabled());
  const QString ziel = verzeichnis() + "/liste.dlf";
  // The answer for the file dialog has to be set before the click, because the click opens the
  // dialog and goes on with whatever path it returns. Here a path is chosen and still no file may
  // appear.
  antworteDateiDialog(ziel);
  speichern->click();
  EXPECT_FALSE(QFile::exists(ziel));
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());

  frmTabelle* liste = eineListe();
  ASSERT_NE(liste, nullptr);
  // Opening the first list is enough to enable the same three entries that were disabled above.
  EXPECT_TRUE(w->menuEintrag("MnuSpeichernUnter")->isEnabled());
  EXPECT_TRUE(w->menuEintrag("MnuBearbeiten")->isEnabled());
  EXPECT_TRUE(w->menuEintrag("MnuDrucken")->isEnabled());
}

// First the layout calculation is checked as a plain function of a width in twips, then the real
// window is compared with that calculation.
TEST_F(Hauptfenster, ToolbarButtonsHideWhenTheWindowNarrows) {
  struct Fall {
    int breite;
    bool oeffnen, speichern, suchen;
  };
  // The widths sit on both sides of each limit: 2190 and 2189 for the search button, 1830 and 1829
  // for save, 1470 and 1469 for open. The limits are 360 apart, and the buttons disappear one at a
  // time in that order.
  const Fall faelle[] = {{9000, true, true, true},   {2190, true, true, true},   {2189, true, true, false},
                         {1830, true, true, false},  {1829, true, false, false}, {1470, true, false, false},
                         {1469, false, false, false}, {300, false, false, false}};
  for (const Fall& f : faelle) {
    const HauptLayout l = berechneHauptLayout(f.breite);
    EXPECT_EQ(l.oeffnenSichtbar, f.oeffnen) << f.breite;
    EXPECT_EQ(l.speichernSichtbar, f.speichern) << f.breite;
    EXPECT_EQ(l.suchenSichtbar, f.suchen) << f.breite;
    // The exit and help buttons keep a fixed distance from the right edge and are not held at
    // zero. A width of 9000 puts them at 8460 and 7980, and a width of 300 at -240 and -720.
    EXPECT_EQ(l.beendenLinks, f.breite - 540);
    EXPECT_EQ(l.hilfeLinks, f.breite - 1020);
    EXPECT_EQ(l.statusRechtsLinks, f.breite - 3150);
    // Above 3250 the left pane ends 100 twips before the right one starts: a width of 9000 gives a
    // left pane of 5750 and a right pane beginning at 5850. At 3250 or less the left pane takes
    // the full width.
    EXPECT_EQ(l.statusLinksBreite, f.breite > 3250 ? f.breite - 3250 : f.breite);
  }

  // The real window applies the rule to its width.
  auto w = neu();
  auto* suchen = kind<QToolButton>(*w, "TBtnSicherungskopien");
  auto* hilfe = kind<QToolButton>(*w, "TBtnHilfe");
  auto* beenden = kind<QToolButton>(*w, "TBtnBeenden");
  EXPECT_EQ(suchen->toolTip(), "Sucht unbenutzte Dateien");
  for (int px : {600, 200, 140, 100}) {
    w->resize(px, w->height());
    test::ereignisseVerarbeiten();
    if (w->width() != px) continue;  // the style would not let it get this narrow
    // The expectation is computed from the width the window really has, so it holds at any
    // resolution. Where a pixel is 15 twips, 600 and 200 pixels (9000 and 3000 twips) show the
    // search button, and 140 and 100 pixels (2100 and 1500) hide it.
    const HauptLayout l = berechneHauptLayout(pixelZuTwipsX(w->width()));
    EXPECT_EQ(suchen->isVisible(), l.suchenSichtbar) << px;
    EXPECT_TRUE(hilfe->isVisible()) << px;
    EXPECT_TRUE(beenden->isVisible()) << px;
    EXPECT_EQ(beenden->x(), twipsZuPixelX(l.beendenLinks)) << px;
    EXPECT_EQ(hilfe->x(), twipsZuPixelX(l.hilfeLinks)) << px;
  }
  // 2100 twips is 90 below the limit of the search button, whatever the resolution. The check
  // below is made only if the window could really shrink that far.
  w->resize(twipsZuPixelX(2100), w->height());
  test::ereignisseVerarbeiten();
  if (pixelZuTwipsX(w->width()) < 2190) {
    EXPECT_FALSE(suchen->isVisible());
  }
}

TEST_F(Hauptfenster, ToolbarAndStatusPaneTips) {
  auto w = neu();
  const std::pair<const char*, const char*> tipps[] = {
      {"TBtnOeffnen", "Lädt eine Suchliste"},
      {"TBtnSpeichern", "Speichert eine Suchliste"},
      {"TBtnSicherungskopien", "Sucht unbenutzte Dateien"},
      {"TBtnHilfe", "Zeigt die Hilfedatei"},
      {"TBtnBeenden", "Beendet das Programm"},
      {"SBRahmenLinks", "Dieser Teile der Statusbar zeigt Ihnen Informationen zu einzelnen Menüpunkten"},
      {"SBRahmenRechts", "Dieser Teil der Statusbar zeigt die Summe der Größe aller Dateien der aktuellen Liste"},
  };
  for (auto [name, tipp] : tipps) {
    // Looking the children up as plain QWidget lets one loop cover both the tool buttons and the
    // two status bar panes.
    QWidget* k = kind<QWidget>(*w, name);
    ASSERT_NE(k, nullptr) << name;
    EXPECT_EQ(k->toolTip(), QString::fromUtf8(tipp)) << name;
  }
}

TEST_F(Hauptfenster, MenuEntriesShowTheirHelpTextWhileHighlighted) {
  auto w = neu();
  struct Fall {
    const char* name;
    const char* titel;
    const char* hilfe;
  };
  const Fall faelle[] = {
      {"MnuOeffnen", "&Öffnen", "Lädt eine abgespeichert Suchliste"},
      {"MnuSpeichernUnter", "Speichern &unter", "Speichert die aktuelle Suchliste"},
      {"MnuDruckereinrichtung", "Drucker&einrichtung", "Richtet den Drucker ein"},
      {"MnuBeenden", "&Beenden", "Beendet das Programm"},
      {"MnuSpeichernInTextdatei", "&Speichern in Textdatei", "Speichert die aktuelle Liste in einer Textdatei"},
      {"MnuAnzeigen", "&Anzeigen", "Zeigt den Inhalt einer Datei an"},
      {"MnuDrucken", "&Drucken", "Druckt die aktuelle Liste"},
      {"MnuLoeschen", "&Löschen", "Löscht alle Dateien"},
      {"MnuSicherungskopien", "&Unbenutzte Dateien", "Sucht nach unbenutzten Dateien"},
      {"MnuAnalyse", "&Analyse", ""},
      {"MnuSicherheitsabfragen", "&Sicherheitsabfragen", "Ändert die Sichertsabfragen"},
      {"MnuSchriftartDerListen", "&Schriftart der Listen", "Ändert die Schriftarten der Listen"},
      {"MnuPaketschutz", "&Dateien installierter Pakete schützen",
       "Nimmt Dateien installierter Pakete nicht in Suchlisten auf und löscht sie nicht"},
      {"MnuToolbar", "&Toolbar", "Zeigt/Versteckt die Toolbar"},
      {"MnuStatusbar", "&Statusbar", "Zeigt/Versteckt die Statusbar"},
      {"MnuUeberlappend", "&Überlappend", "Stellt die Fenster überlappend dar"},
      {"MnuUebereinander", "&Übereinander", "Stellt die Fenster übereinander dar"},
      {"MnuNebeneinander", "&Nebeneinander", "Stellt die Fenster nebeneinander dar"},
      {"MnuSymboleAnordnen", "&Symbole anordnen", "Ordnet die Symbole an"},
      {"MnuUebersicht", "&Uebersicht", "Zeigt die Hilfedatei an"},
      {"MnuInfo", "&Info", "Zeigt das Copyright"},
      {"MnuDatei", "&Datei", ""},
      {"MnuBearbeiten", "&Bearbeiten", ""},
  };
  // Each entry is checked for its title, including the '&' that marks the access key, and for the
  // text that hovering puts into the status bar.
  for (const Fall& f : faelle) {
    QAction* a = w->menuEintrag(f.name);
    ASSERT_NE(a, nullptr) << f.name;
    EXPECT_EQ(a->text(), QString::fromUtf8(f.titel));
    w->menuEintrag("MnuOeffnen")->hover();  // something else first, so an empty text must clear it
    a->hover();
    // For an entry that opens a submenu only the title is compared, not the status text.
    if (!a->menu()) {
      EXPECT_EQ(w->statusHilfeText(), QString::fromUtf8(f.hilfe)) << f.name;
    }
  }
  // The shortcuts of the table.
  EXPECT_EQ(w->menuEintrag("MnuBeenden")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F4));
  EXPECT_EQ(w->menuEintrag("MnuUeberlappend")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F5));
  EXPECT_EQ(w->menuEintrag("MnuUebereinander")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F4));
  EXPECT_EQ(w->menuEintrag("MnuUebersicht")->shortcut(), QKeySequence(Qt::Key_F1));

  // Closing the menu empties the pane.
  QMenu* ansicht = w->menuEintrag("MnuAnsicht")->menu();
  // popup() returns at once, unlike exec(), so the test can go on to hover an entry and hide the
  // menu itself. The menu really has to be open, otherwise hide() would have nothing to close.
  ansicht->popup(w->mapToGlobal(QPoint(20, 20)));
  w->menuEintrag("MnuToolbar")->hover();
  EXPECT_EQ(w->statusHilfeText(), "Zeigt/Versteckt die Toolbar");
  ansicht->hide();
  // The pane is read straight after hide(), without running the event loop, so it has to be
  // emptied as part of closing the menu.
  EXPECT_EQ(w->statusHilfeText(), QString());
}

TEST_F(Hauptfenster, DisabledEntriesShowTheirHelpTextToo) {
  auto w = neu();
  QAction* offen = w->menuEintrag("MnuOeffnen");
  QAction* speichern = w->menuEintrag("MnuSpeichernUnter");
  ASSERT_FALSE(speichern->isEnabled());  // no list yet
  QMenu* datei = w->menuEintrag("MnuDatei")->menu();
  datei->popup(w->mapToGlobal(QPoint(20, 20)));
  // The simulated mouse moves below need the menu to be on screen with its entries laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(datei));
  // With the mouse ...
  QTest::mouseMove(datei, datei->actionGeometry(offen).center());
  // The effect of a mouse move is waited for, up to 2000 ms, while the keyboard steps further down
  // are checked immediately. Starting on an enabled entry puts a different text in the pane, so
  // the next move has to replace it.
  ASSERT_TRUE(test::warteBis([&] { return w->statusHilfeText() == "Lädt eine abgespeichert Suchliste"; }, 2000));
  QTest::mouseMove(datei, datei->actionGeometry(speichern).center());
  EXPECT_TRUE(test::warteBis([&] { return w->statusHilfeText() == "Speichert die aktuelle Suchliste"; }, 2000))
      << w->statusHilfeText().toStdString();
  // ... and with the keyboard.
  datei->setActiveAction(offen);
  ASSERT_EQ(w->statusHilfeText(), "Lädt eine abgespeichert Suchliste");
  // One step down must land on the disabled entry. This relies on it following MnuOeffnen directly
  // in the menu and on the highlight stopping there instead of skipping it.
  QTest::keyClick(datei, Qt::Key_Down);
  EXPECT_EQ(datei->activeAction(), speichern);
  EXPECT_EQ(w->statusHilfeText(), "Speichert die aktuelle Suchliste");
  // A disabled entry is still not chosen.
  QSignalSpy gewaehlt(speichern, &QAction::triggered);
  // Return is pressed while the disabled entry is highlighted. The spy was attached before, so a
  // trigger would be counted.
  QTest::keyClick(datei, Qt::Key_Return);
  EXPECT_EQ(gewaehlt.count(), 0);
  datei->hide();
  // A disabled entry without a help text empties the pane.
  QMenu* suchen = w->menuEintrag("MnuSuchen")->menu();
  QAction* analyse = w->menuEintrag("MnuAnalyse");
  analyse->setEnabled(false);
  suchen->popup(w->mapToGlobal(QPoint(60, 20)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(suchen));
  // The pane is filled from a neighbouring entry first; otherwise an empty pane would prove
  // nothing about the disabled entry.
  suchen->setActiveAction(w->menuEintrag("MnuSicherungskopien"));
  ASSERT_EQ(w->statusHilfeText(), "Sucht nach unbenutzten Dateien");
  QTest::mouseMove(suchen, suchen->actionGeometry(analyse).center());
  EXPECT_TRUE(test::warteBis([&] { return w->statusHilfeText().isEmpty(); }, 2000));
  suchen->hide();
}

TEST_F(Hauptfenster, NoToTheExitQuestionWritesNothing) {
  auto w = neu();
  frmTabelle* liste = eineListe();
  QList<Meldungsanfrage> fragen;
  // Each request is recorded and answered with No, so the test can examine afterwards what was
  // asked and how often.
  antworteMeldungen([&](const Meldungsanfrage& a) {
    fragen.append(a);
    return Antwort::Nein;
  });
  EXPECT_FALSE(w->ProgrammBeenden());
  // The window's own close asks the same question.
  w->close();
  test::ereignisseVerarbeiten();
  // Two requests, one for each way out: the direct call and the window's own close.
  ASSERT_EQ(fragen.size(), 2);
  for (const Meldungsanfrage& a : fragen) {
    EXPECT_EQ(a.text, frageText());
    EXPECT_EQ(a.titel, "Dustbane!");
    EXPECT_EQ(a.symbol, MeldungSymbol::Frage);
    EXPECT_EQ(a.knoepfe, MeldungKnoepfe::JaNein);
  }
  EXPECT_TRUE(w->isVisible());
  // After No everything stays as it was: the list keeps slot 1 and stays visible, and no settings
  // file is written.
  EXPECT_EQ(Listenfenster().fenster(1), liste);
  EXPECT_TRUE(liste->isVisible());
  EXPECT_FALSE(QFile::exists(iniPfad()));
}

TEST_F(Hauptfenster, YesSavesExactlyTheExitKeys) {
  auto w = neu();
  QSignalSpy beendet(w.get(), &frmMain::beendet);
  antworteMeldungen(Antwort::Ja);
  EXPECT_TRUE(w->ProgrammBeenden());
  EXPECT_EQ(beendet.count(), 1);
  EXPECT_FALSE(w->isVisible());

  const Eintraege e = leseEintraege(leseIni());
  // Whole maps are compared, so a missing key fails the test just like an additional one; only the
  // order and the letter case of names are left open. Some numbers are expected with a leading
  // blank and others without, and both forms count.
  const Eintraege erwartet{
      {"ansicht",
       {{"tabfontname", "Arial"},
        {"tabfontsize", " 10"},
        {"tabfontbold", " 1"},
        {"tabfontitalic", " 0"},
        {"toolbarvisible", "-1"},
        {"statusbarvisible", "-1"},
        {"papierkorb", "0"},
        {"paketschutz", "-1"}}},
      {"frmmain", {{"left", "1000"}, {"top", "1000"}, {"width", "9000"}, {"height", "5000"}}},
      {"indizes", {{"anzahlindizes", " 0"}}},
      {"allgemein", {{"drive", ""}, {"1", " 1"}}},
      {"suchen", {{"grossedateienmb", "100"}, {"altedateientage", "365"}}},
  };
  // The geometry must come back exactly as the defaults, not recomputed from pixels. Where a pixel
  // is 15 twips, 1000 twips is 66.67 pixels, and going through whole pixels would give 990 or
  // 1005.
  EXPECT_EQ(e, erwartet) << leseIni().toStdString();
}

TEST_F(Hauptfenster, ExitClosesTheListsFromTheTopAndTheNextStartReadsTheFile) {
  {
    auto w = neu();
    frmTabelle* a = eineListe();
    frmTabelle* b = eineListe();
    ASSERT_TRUE(a && b);
    // The toolbar is on by default, so this turns it off and gives the second start something that
    // differs from the defaults.
    w->menuEintrag("MnuToolbar")->trigger();
    antworteMeldungen(Antwort::Ja);
    // The exit through the window's own close box.
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(Listenfenster().obergrenze(), 0);
    EXPECT_EQ(IniLesen("Tabellen", "Tabelle1", ""), "2000");  // unchanged widths go back as read
  }
  // The shared state is reset to its initial values, as in a new process. Without this the hidden
  // toolbar could come from memory instead of the file. The first window is already destroyed by
  // the end of the block above.
  zustand() = Programmzustand{};
  auto w = neu();
  EXPECT_FALSE(w->menuEintrag("MnuToolbar")->isChecked());
  EXPECT_FALSE(kind<QWidget>(*w, "Toolbar")->isVisible());
}

// The exit has to wait for two things, the held run and the busy mark on the list. The test
// releases them one after the other and checks that the window stays until both are gone.
TEST_F(Hauptfenster, QuittingDuringARunCancelsItFirst) {
  auto w = neu();
  frmTabelle* liste = eineListe();
  int abgebrochen = 0;
  // Keeps a run active until beenden() is called. The callback counts the requests to cancel it.
  test::Lauffesthalter lauf([&] { ++abgebrochen; });
  ASSERT_TRUE(lauf.gestartet());
  liste->setzeBeschaeftigt(true);
  antworteMeldungen(Antwort::Ja);
  // True means that the exit was accepted, not that it is finished: the window is still standing
  // afterwards.
  EXPECT_TRUE(w->ProgrammBeenden());
  EXPECT_EQ(abgebrochen, 1);
  // The null check comes first, so the test fails instead of crashing if no run is active any
  // more.
  EXPECT_TRUE(Auftrag::aktiver() && Auftrag::aktiver()->abgebrochen());
  // Events are processed for a while to give a premature close the chance to happen before the
  // checks.
  test::ereignisseVerarbeiten(50);
  // Nothing is torn down under the running run.
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(Listenfenster().fenster(1), liste);
  EXPECT_FALSE(QFile::exists(iniPfad()));

  lauf.beenden();
  test::ereignisseVerarbeiten(50);
  EXPECT_TRUE(w->isVisible()) << "the list is still being filled";
  // This lifts the last obstacle. The close then follows through the event loop, which is why it
  // is waited for and not checked directly.
  liste->setzeBeschaeftigt(false);
  EXPECT_TRUE(test::warteBis([&] { return !w->isVisible(); }));
  EXPECT_EQ(Listenfenster().obergrenze(), 0);
  // The settings are written only with the real exit; while the run was held there was still no
  // file.
  EXPECT_TRUE(QFile::exists(iniPfad()));
}

TEST_F(Hauptfenster, SessionEndClosesWithoutQuestionOrSaving) {
  auto w = neu();
  eineListe();
  // No answer is prepared for a message, and the empty log below confirms that none was asked for.
  w->systemBeenden();
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
  EXPECT_FALSE(QFile::exists(iniPfad()));
}

TEST_F(Hauptfenster, CommandsOnANonListChildAreRefused) {
  // Stands in for the real analysis window with a plain widget. The new widget has no parent yet;
  // it is placed in the main window's area by the code that calls the factory.
  setzeAnalysefensterFabrik([](int slot, int) {
    auto* g = new QWidget;
    g->setWindowTitle(QStringLiteral("Analyse %1").arg(slot));
    return g;
  });
  auto w = neu();
  eineListe();
  w->NeueAnalyse(3);
  ASSERT_EQ(Analysefenster().obergrenze(), 1);
  // A list is open, but the analysis window is the active child, so there is no active list for
  // the commands to work on.
  ASSERT_EQ(w->aktiveListe(), nullptr);
  antworteMeldungen(Antwort::Ok);
  w->menuEintrag("MnuLoeschen")->trigger();
  w->menuEintrag("MnuSpeichernInTextdatei")->trigger();
  w->menuEintrag("MnuAnzeigen")->trigger();
  // Three commands are triggered but only two messages are expected: deleting and saving as text
  // refuse with a message, while MnuAnzeigen does nothing visible.
  const QList<Meldungsanfrage>& m = protokollierteMeldungen();
  ASSERT_EQ(m.size(), 2);
  EXPECT_EQ(m[0].text, "Nur die Dateien von Suchlisten können gelöscht werden!");
  EXPECT_EQ(m[1].text, "Nur Suchlisten können in eine Textdatei gespeichert werden!");
  for (const Meldungsanfrage& a : m) {
    EXPECT_EQ(a.symbol, MeldungSymbol::Stopp);
    EXPECT_EQ(a.knoepfe, MeldungKnoepfe::Ok);
    EXPECT_EQ(a.titel, "Dustbane!");
  }
}

TEST_F(Hauptfenster, AnalysisWindowsTakeTheFirstFreeSlot) {
  auto w = neu();
  // Without an analysis window nothing opens and no slot stays taken.
  w->NeueAnalyse(3);
  EXPECT_EQ(Analysefenster().obergrenze(), 0);

  std::vector<std::pair<int, int>> erzeugt;
  // Records which slot and kind the factory is called with. The vector is a local captured by
  // reference, which is the reason the fixture has to clear the factory afterwards.
  setzeAnalysefensterFabrik([&](int slot, int art) {
    erzeugt.emplace_back(slot, art);
    return new QWidget;
  });
  w->NeueAnalyse(3);
  w->NeueAnalyse(3);
  w->NeueAnalyse(3);
  ASSERT_EQ(Analysefenster().obergrenze(), 3);
  EXPECT_EQ(Analysefenster().art(2), 3);
  EXPECT_EQ(Analysefenster().aktuell(), 3);
  // The registered widget sits inside a QMdiSubWindow, which is its parent. Closing that frame is
  // what a user does with the child's close box.
  qobject_cast<QMdiSubWindow*>(Analysefenster().fenster(2)->parentWidget())->close();
  // What the event loop of the program does with a closed sub-window.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The slot is free only after the deferred delete has been delivered, and outside a running
  // event loop that has to be requested explicitly, as above.
  EXPECT_EQ(Analysefenster().art(2), 0);
  // The upper bound stays at 3 although slot 2 is empty, so a loop up to the bound has to expect
  // gaps.
  EXPECT_EQ(Analysefenster().obergrenze(), 3);
  w->NeueAnalyse(3);
  // The gap is filled first: the new window gets slot 2, not 4.
  EXPECT_EQ(erzeugt.back(), std::make_pair(2, 3));

  // The exit closes them as well.
  antworteMeldungen(Antwort::Ja);
  w->ProgrammBeenden();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Analysefenster().obergrenze(), 0);
}

TEST_F(Hauptfenster, AboutBoxShowsTitleAndVersion) {
  {
    // Without a settings file the version falls back to 1.00. Return has to reach the Ok button,
    // since the box closes on it.
    frmInfo info;
    EXPECT_EQ(info.windowTitle(), "Info");
    EXPECT_EQ(info.titel(), "Dustbane!1.00");
    EXPECT_EQ(info.BtnOk()->text(), "&Ok");
    info.show();
    QTest::keyClick(&info, Qt::Key_Return);
    EXPECT_FALSE(info.isVisible());
  }
  schreibeIni("[Allgemein]\r\nVer=2.10\r\n");
  // A new box is created because the title has to reflect the version just written to the settings
  // file.
  frmInfo info;
  EXPECT_EQ(info.titel(), "Dustbane!2.10");

  // Through the menu, modal over the main window.
  auto w = neu();
  QString gesehen;
  // The menu command below blocks in the modal box until it is closed. The timer is therefore set
  // beforehand and fires inside the box's event loop, where it reads the title and presses Ok.
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<frmInfo*>(QApplication::activeModalWidget())) {
      gesehen = box->titel();
      box->BtnOk()->click();
    }
  });
  w->menuEintrag("MnuInfo")->trigger();
  test::ereignisseVerarbeiten();
  EXPECT_EQ(gesehen, "Dustbane!2.10");
}

TEST_F(Hauptfenster, HelpOpensTheHelpFileAndTheExitClosesIt) {
  auto w = neu();
  kind<QToolButton>(*w, "TBtnHilfe")->click();
  // Fetched only after the click, because the click is what opens the help window.
  QWidget* hilfe = w->hilfefenster();
  ASSERT_NE(hilfe, nullptr);
  EXPECT_TRUE(hilfe->isVisible());
  auto* text = hilfe->findChild<QTextBrowser*>();
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->toPlainText().contains("Unbenutzte Dateien")) << text->toPlainText().left(200).toStdString();
  antworteMeldungen(Antwort::Ja);
  w->ProgrammBeenden();
  // The pointer is used again after the exit, so the exit may hide the help window but must not
  // delete it.
  EXPECT_FALSE(hilfe->isVisible());
}

TEST_F(Hauptfenster, OpenRefusesAFileWithoutSignature) {
  auto w = neu();
  const QString datei = verzeichnis() + "/kaputt.dlf";
  {
    // The file object lives in its own block, so its data is flushed and the file closed before
    // the program opens it.
    QFile f(datei);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("XYZ\x01\x00");
  }
  antworteDateiDialog(datei);
  antworteMeldungen(Antwort::Ok);
  w->menuEintrag("MnuOeffnen")->trigger();
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].text, QString::fromUtf8("Keine gültige Datei !"));
  EXPECT_EQ(protokollierteMeldungen()[0].symbol, MeldungSymbol::Keines);
  EXPECT_EQ(protokollierteMeldungen()[0].titel, "Dustbane!");
  EXPECT_EQ(Listenfenster().obergrenze(), 0);
  // Cancelling the dialog does nothing at all.
  meldungsprotokollLeeren();
  // An empty path stands for a cancelled dialog.
  antworteDateiDialog(QString());
  kind<QToolButton>(*w, "TBtnOeffnen")->click();
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
  EXPECT_EQ(Listenfenster().obergrenze(), 0);
}

TEST_F(Hauptfenster, SavedListOpensAgainInANewWindow) {
  auto w = neu();
  frmTabelle* quelle = NeueListeMit(3, [](frmTabelle& f) {
    f.modell().anhaengen({Dateisatz{"a.bak", "/tmp/", 100, "01.02.03", "04:05"},
                          Dateisatz{"b.old", "/var/tmp/", 1436, "11.12.13", "14:15"}});
  });
  const QString datei = verzeichnis() + "/gespeichert.dlf";
  // One prepared answer serves both dialogs: the save below writes to this path and the open
  // afterwards reads from it.
  antworteDateiDialog(datei);
  w->menuEintrag("MnuSpeichernUnter")->trigger();
  ASSERT_TRUE(QFile::exists(datei));
  EXPECT_EQ(quelle->listendateiname(), datei);

  w->menuEintrag("MnuOeffnen")->trigger();
  // The loaded list gets a window of its own in slot 2; the source list stays open in slot 1 for
  // the comparison.
  ASSERT_EQ(Listenfenster().obergrenze(), 2);
  frmTabelle* geladen = Listenfenster().fenster(2);
  ASSERT_NE(geladen, nullptr);
  EXPECT_EQ(geladen->Listenart(), 2);
  EXPECT_EQ(geladen->Fundliste(), quelle->Fundliste());
  EXPECT_EQ(geladen->windowTitle(), "Liste:" + datei);
  // 100 + 1436 = 1536 bytes, which is 1.5 KB. The expected 2 KB shows that the sum is not cut down
  // to the 1 KB a plain integer division would give.
  EXPECT_EQ(w->statusSummeText(), " 2 Dateien mit Summe: 2 KB");
  EXPECT_EQ(w->aktiveListe(), geladen);
}

TEST_F(Hauptfenster, WindowMenuListsAndArrangesTheChildren) {
  auto w = neu();
  // A generous size, so that three children fit next to and below each other without running into
  // their minimum sizes.
  w->resize(900, 700);
  test::ereignisseVerarbeiten();
  std::vector<frmTabelle*> listen{eineListe(), eineListe(), eineListe()};
  QMenu* fenster = w->menuEintrag("MnuFenster")->menu();
  // The menu brings its window entries up to date when it is about to open. Emitting the signal by
  // hand does that without showing the menu. The window entries are then told apart from the fixed
  // ones by their missing object name.
  emit fenster->aboutToShow();
  QStringList titel;
  for (QAction* a : fenster->actions())
    if (!a->isSeparator() && a->objectName().isEmpty()) titel << a->text();
  ASSERT_EQ(titel.size(), 3);
  EXPECT_TRUE(titel[0].startsWith("&1 "));
  EXPECT_TRUE(titel[2].startsWith("&3 "));

  QMdiArea* mdi = w->mdiBereich();
  const QRect flaeche = mdi->viewport()->rect();
  w->menuEintrag("MnuUebereinander")->trigger();
  // y carries the expected top edge of the next window. QRect::bottom() is the last row inside the
  // rectangle, so the next window has to start at bottom() + 1. Ending exactly on the area's
  // height proves there is neither a gap nor an overhang.
  int y = 0;
  for (frmTabelle* l : listen) {
    const QRect g = l->parentWidget()->geometry();
    EXPECT_EQ(g.left(), 0);
    EXPECT_EQ(g.width(), flaeche.width());
    EXPECT_EQ(g.top(), y);
    y = g.bottom() + 1;
  }
  EXPECT_EQ(y, flaeche.height());
  w->menuEintrag("MnuNebeneinander")->trigger();
  // The same chain from left to right, this time with the full height for each window.
  int x = 0;
  for (frmTabelle* l : listen) {
    const QRect g = l->parentWidget()->geometry();
    EXPECT_EQ(g.top(), 0);
    EXPECT_EQ(g.height(), flaeche.height());
    EXPECT_EQ(g.left(), x);
    x = g.right() + 1;
  }
  EXPECT_EQ(x, flaeche.width());

  // Minimised windows line up along the bottom.
  for (frmTabelle* l : listen) l->parentWidget()->showMinimized();
  w->menuEintrag("MnuSymboleAnordnen")->trigger();
  // The minimised windows have to touch one another, beginning at the left edge in the order they
  // were created.
  int links = 0;
  for (frmTabelle* l : listen) {
    const QRect g = l->parentWidget()->geometry();
    EXPECT_EQ(g.bottom(), flaeche.bottom());
    EXPECT_EQ(g.left(), links);
    links = g.right() + 1;
  }
}

TEST_F(Hauptfenster, CascadeKeepsUsableSizesAndTheActiveWindowInFront) {
  auto w = neu();
  w->resize(900, 700);
  test::ereignisseVerarbeiten();
  std::vector<frmTabelle*> listen{eineListe(), eineListe(), eineListe()};
  QMdiArea* mdi = w->mdiBereich();
  auto* zweite = qobject_cast<QMdiSubWindow*>(listen[1]->parentWidget());
  mdi->setActiveSubWindow(zweite);
  // One child is maximised before cascading, so the command has to bring it back to normal size as
  // well. The second window is then made active again, so that it should end up in front.
  listen[2]->parentWidget()->showMaximized();
  mdi->setActiveSubWindow(zweite);
  QTest::keyClick(w.get(), Qt::Key_F5, Qt::ShiftModifier);
  test::ereignisseVerarbeiten();

  const QRect flaeche = mdi->viewport()->rect();
  // The step is asked from the window itself instead of being fixed in the test; the line below
  // only demands a usable minimum.
  const int schritt = Kaskadenschritt(zweite);
  EXPECT_GE(schritt, 15);
  // Back to front: the first, the third, the active second one.
  const QList<QMdiSubWindow*> stapel = mdi->subWindowList(QMdiArea::StackingOrder);
  ASSERT_EQ(stapel.size(), 3);
  EXPECT_EQ(stapel.last(), zweite);
  EXPECT_EQ(mdi->activeSubWindow(), zweite);
  for (int i = 0; i < 3; ++i) {
    const QRect g = stapel[i]->geometry();
    EXPECT_FALSE(stapel[i]->isMaximized());
    EXPECT_EQ(g.topLeft(), QPoint(i * schritt, i * schritt)) << i;
    // Three windows need two steps, so each is smaller than the area by two steps. With a step of
    // 30 in an area of 900 x 600 they would be 840 x 540 at 0, 30 and 60, and the last one would
    // end exactly in the far corner.
    EXPECT_EQ(g.size(), QSize(flaeche.width() - 2 * schritt, flaeche.height() - 2 * schritt)) << i;
  }
}

TEST(Kaskadenrechtecke, LargeAsTheAreaAllowsAndStartAgainBeforeHalfTheArea) {
  const QRect bereich(0, 0, 800, 400);
  const QList<QRect> drei = Kaskadenrechtecke(bereich, 3, 25);
  ASSERT_EQ(drei.size(), 3);
  // Two steps of 25 are taken off each side: 800 - 50 = 750 and 400 - 50 = 350.
  EXPECT_EQ(drei[0], QRect(0, 0, 750, 350));
  EXPECT_EQ(drei[2], QRect(50, 50, 750, 350));
  // Twenty windows: at most 9 steps down an area 400 high (200 / 25 + 1).
  const QList<QRect> viele = Kaskadenrechtecke(bereich, 20, 25);
  ASSERT_EQ(viele.size(), 20);
  for (const QRect& r : viele) {
    EXPECT_TRUE(bereich.contains(r));
    // Eight offsets of 25 use up 200 of the height of 400, which leaves each window exactly half
    // of it. One more step would go below that limit.
    EXPECT_GE(r.height(), bereich.height() / 2);
    EXPECT_EQ(r.size(), viele[0].size());
  }
  // The ninth window is the last of the first pass, at 8 x 25 = 200, and the tenth starts again in
  // the corner.
  EXPECT_EQ(viele[8].topLeft(), QPoint(200, 200));
  EXPECT_EQ(viele[9].topLeft(), QPoint(0, 0));
  // A single window gets the whole area, and an empty area gives no rectangles at all.
  EXPECT_EQ(Kaskadenrechtecke(bereich, 1, 25), QList<QRect>{bereich});
  EXPECT_TRUE(Kaskadenrechtecke(QRect(), 2, 25).isEmpty());
}

TEST_F(Hauptfenster, QuittingWhileMaximisedKeepsTheStoredGeometry) {
  schreibeIni("[frmMain]\r\nLeft=1230\r\nTop=660\r\nWidth=8000\r\nHeight=6000\r\n");
  auto w = neu();
  w->showMaximized();
  // Maximising may take effect only after the window system has answered, so the state is waited
  // for before the exit.
  ASSERT_TRUE(test::warteBis([&] { return w->isMaximized(); }));
  antworteMeldungen(Antwort::Ja);
  w->ProgrammBeenden();
  const Eintraege e = leseEintraege(leseIni());
  const std::map<QString, QString> erwartet{{"left", "1230"}, {"top", "660"}, {"width", "8000"}, {"height", "6000"}};
  // The geometry of the maximised window must not replace the stored one. Reading with at() makes
  // a missing section fail the test.
  EXPECT_EQ(e.at("frmmain"), erwartet);
}

TEST_F(Hauptfenster, AWindowStoredOffEveryScreenStartsOnScreen) {
  schreibeIni("[frmMain]\r\nLeft=-90000\r\nTop=400000\r\nWidth=9000\r\nHeight=5000\r\n");
  auto w = neu();
  const QRect frei = QGuiApplication::primaryScreen()->availableGeometry();
  // For a position this far outside, it is enough that part of the window is on the screen; the
  // stored size has to be kept.
  EXPECT_TRUE(frei.intersects(QRect(w->pos(), w->size())));
  EXPECT_EQ(w->size(), QSize(twipsZuPixelX(9000), twipsZuPixelY(5000)));
  // Unchanged by the user, the stored values are written back as they were.
  antworteMeldungen(Antwort::Ja);
  w->ProgrammBeenden();
  EXPECT_EQ(IniLesen("frmMain", "Width", ""), "9000");
}

TEST_F(Hauptfenster, ShortcutsReachTheMainWindowFromAList) {
  auto w = neu();
  frmTabelle* liste = eineListe();
  w->activateWindow();
  // Keyboard shortcuts are only delivered in the active window, so the key presses below have to
  // wait for the activation.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  liste->Liste()->setFocus();
  QList<QString> fragen;
  antworteMeldungen([&](const Meldungsanfrage& a) {
    fragen.append(a.text);
    return Antwort::Nein;
  });
  // Ctrl+F4 is the exit of the program, not the close of the child window.
  QTest::keyClick(liste->Liste(), Qt::Key_F4, Qt::ControlModifier);
  ASSERT_EQ(fragen.size(), 1);
  EXPECT_EQ(fragen[0], frageText());
  // QMdiSubWindow uses Ctrl+F4 itself to close a child. After the answer No the list still holds
  // slot 1, so the key went to the program's exit and not to the child.
  EXPECT_EQ(Listenfenster().fenster(1), liste);
  QTest::keyClick(liste->Liste(), Qt::Key_F1);
  ASSERT_NE(w->hilfefenster(), nullptr);
  EXPECT_TRUE(w->hilfefenster()->isVisible());
  w->hilfefenster()->close();
}

TEST(Uebersetzung, QtTextsAreGerman) {
  int argc = 0;
  (void)argc;
  // Installs the German translators on the application object, which all tests in this process
  // share; this is why they are taken out again below.
  QtUebersetzungLaden(*qApp);
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Ja");
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
  // The other tests keep Qt's own texts.
  for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
}

TEST(Kachelrechtecke, ShareTheAreaWithoutGapsOrOverlap) {
  struct Fall {
    QRect bereich;
    int n;
    bool uebereinander;
  };
  // Two cases do not divide evenly: 100 / 3 leaves 1 and 101 / 4 leaves 1. The odd pixel has to go
  // to one of the tiles, or the sum of the areas below comes out too small. The third area also
  // does not start at the origin.
  const Fall faelle[] = {{QRect(0, 0, 100, 90), 3, true}, {QRect(0, 0, 100, 90), 3, false},
                         {QRect(5, 7, 101, 50), 4, false}, {QRect(0, 0, 10, 10), 1, true}};
  for (const Fall& f : faelle) {
    const QList<QRect> r = Kachelrechtecke(f.bereich, f.n, f.uebereinander);
    ASSERT_EQ(r.size(), f.n);
    int flaeche = 0;
    for (int i = 0; i < r.size(); ++i) {
      EXPECT_TRUE(f.bereich.contains(r[i]));
      flaeche += r[i].width() * r[i].height();
      if (i > 0) {
        EXPECT_FALSE(r[i].intersects(r[i - 1]));
      }
    }
    // With the tiles inside the area and neighbours not overlapping, the sum must match the whole,
    // for example 100 x 90 = 9000.
    EXPECT_EQ(flaeche, f.bereich.width() * f.bereich.height());
  }
  EXPECT_TRUE(Kachelrechtecke(QRect(0, 0, 10, 10), 0, true).isEmpty());
}

TEST(Startfenster, CentredAtAThirdOfTheFreeHeight) {
  // Centred horizontally, (19200 - 5280) / 2 = 6960, and at a third of the free height, (14400 -
  // 1245) / 3 = 4385.
  EXPECT_EQ(Startposition(19200, 14400, 5280, 1245), QPoint(6960, 4385));
  // A window wider than the screen is still centred and gets a negative left edge: (1000 - 2000) /
  // 2 = -500. Vertically, (1000 - 100) / 3 = 300.
  EXPECT_EQ(Startposition(1000, 1000, 2000, 100), QPoint(-500, 300));
  frmStart s;
  EXPECT_EQ(s.titel(), "Dustbane!");
  EXPECT_TRUE(s.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(s.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_GE(s.width(), twipsZuPixelX(5280));
}

TEST(ImBereich, ASizeIsCutToTheAreaAndThePositionMovedIntoIt) {
  const QRect frei(0, 30, 1000, 670);  // a panel above
  // The margins are in the order left, top, right, bottom, so the frame takes 8 pixels of the
  // width and 28 of the height.
  const QMargins rahmen(4, 24, 4, 4);
  struct Fall {
    QRect vorher, nachher;
  };
  // The area ends at x = 1000 and y = 700. A window at 800 that is 500 wide moves to 1000 - 500 =
  // 500, and one at y = 500 that is 300 high moves to 700 - 300 = 400. The smallest result leaves
  // one pixel inside the frame: 8 + 1 = 9 by 28 + 1 = 29.
  const Fall faelle[] = {
      {{100, 100, 500, 400}, {100, 100, 500, 400}},     // inside: unchanged
      {{0, 0, 2200, 1700}, {0, 30, 1000, 670}},         // a larger monitor's size
      {{800, 200, 500, 400}, {500, 200, 500, 400}},     // over the right edge
      {{-60, -40, 500, 400}, {0, 30, 500, 400}},        // over the left and top edges
      {{300, 500, 300, 300}, {300, 400, 300, 300}},     // over the bottom edge
      {{10, 40, 5, 5}, {10, 40, 9, 29}},                // the frame at least
  };
  for (const Fall& f : faelle) EXPECT_EQ(ImBereich(f.vorher, rahmen, frei), f.nachher) << f.vorher.x();
}

TEST_F(Hauptfenster, AStoredSizeLargerThanTheScreenIsKeptInsideIt) {
  // The position is derived from the actual screen, 50 pixels from its right edge. Both rules of
  // ImBereich() are thus needed together: the size has to be cut and the position moved.
  const QRect frei = QGuiApplication::primaryScreen()->availableGeometry();
  // 16500 x 12750 twips at scale 2, and a place near the right edge.
  schreibeIni(QStringLiteral("[frmMain]\r\nLeft=%1\r\nTop=1000\r\nWidth=33000\r\nHeight=25500\r\n")
                  .arg(pixelZuTwipsX(frei.right() - 50))
                  .toUtf8());
  auto w = neu();
  // The frame counts here, not just the client area, since a title bar outside the screen could
  // not be grabbed.
  EXPECT_TRUE(frei.contains(w->frameGeometry())) << w->frameGeometry().width() << "x" << w->frameGeometry().height();
  // The exit button and the status bar are within reach.
  auto* beenden = kind<QToolButton>(*w, "TBtnBeenden");
  EXPECT_TRUE(frei.contains(QRect(beenden->mapToGlobal(QPoint(0, 0)), beenden->size())));
  auto* status = kind<QWidget>(*w, "StatusBar");
  EXPECT_TRUE(frei.contains(QRect(status->mapToGlobal(QPoint(0, 0)), status->size())));
}

TEST_F(Hauptfenster, TheHelpWindowOpensWithItsTitleBarOnTheScreen) {
  // The first F1 with the default settings, on screens smaller than the help
  // window and its frame, and at the scales of a high-resolution desktop.
  if (!test::aufBildschirmen({{800, 600}, {640, 480}, {1024, 768, 1.5}, {1024, 768, 2}})) return;
  auto w = neu();
  QTest::keyClick(w.get(), Qt::Key_F1);
  QWidget* hilfe = w->hilfefenster();
  ASSERT_NE(hilfe, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(hilfe));
  // The frame may be added by the window system a little after the window appears, so events are
  // processed before frame and client area are compared.
  test::ereignisseVerarbeiten(50);
  const QRect frei = hilfe->screen()->availableGeometry();
  // The frame is there (the title bar above the client area) and on the screen.
  EXPECT_LT(hilfe->frameGeometry().top(), hilfe->geometry().top());
  EXPECT_TRUE(frei.contains(hilfe->frameGeometry()))
      << hilfe->frameGeometry().x() << "," << hilfe->frameGeometry().y() << " " << hilfe->frameGeometry().width()
      << "x" << hilfe->frameGeometry().height() << " on " << frei.width() << "x" << frei.height();
  // Centred over the main window as far as the screen allows.
  if (hilfe->frameGeometry().width() < frei.width()) {
    // The help window may be pushed off the main window's centre by the screen edge. The tolerance
    // is the main window's own distance from the screen centre plus 2 pixels: 100 pixels off
    // allows a deviation of 102.
    EXPECT_LE(std::abs(hilfe->frameGeometry().center().x() - w->frameGeometry().center().x()),
              std::max(2, std::abs(w->frameGeometry().center().x() - frei.center().x()) + 2));
  }
  hilfe->close();
}

TEST_F(Hauptfenster, EscAndCtrlWCloseTheHelpWindow) {
  auto w = neu();
  for (const QKeyCombination taste : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
    // The second pass opens the help again after the first key has closed it, so this also checks
    // that it can be reopened.
    kind<QToolButton>(*w, "TBtnHilfe")->click();
    QWidget* hilfe = w->hilfefenster();
    ASSERT_NE(hilfe, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(hilfe));
    auto* text = hilfe->findChild<QTextBrowser*>();
    // The focus is put into the text on purpose: the keys have to close the window even when the
    // text browser receives them first.
    text->setFocus();
    QTest::keyClick(text, taste.key(), taste.keyboardModifiers());
    EXPECT_FALSE(hilfe->isVisible()) << taste.key();
  }
  EXPECT_TRUE(w->isVisible()) << "only the help window closes";
}

}  // namespace
}  // namespace dust

namespace dust {
namespace {

// The categories of the search dialog tell what they search in the main
// window's status bar, chosen or pointed at with the keyboard in the open
// list; the pane is empty again once the dialog is gone.
TEST_F(Hauptfenster, SuchkategorienZeigenIhrenHilfetext) {
  auto w = neu();
  {
    // The dialog gets the main window as its parent and lives in a block of its own, so that it is
    // destroyed before the last check looks at the pane.
    frmSuchUnbenutzteDateien dlg(w.get());
    dlg.show();
    QComboBox* kategorien = dlg.CBSuchennach();
    // Choosing by index without opening the list already has to show the text. The category
    // constant is used directly as the position in the box.
    kategorien->setCurrentIndex(kKategorieGross);
    EXPECT_EQ(w->statusHilfeText(), KategorieStatustext(kKategorieGross));
    EXPECT_EQ(w->statusHilfeText(), "Sucht Dateien ab einer Mindestgröße, die größten zuerst");
    kategorien->showPopup();
    QAbstractItemView* liste = kategorien->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(liste->window()));
    // Each step only moves the highlight; nothing is chosen yet, and the text still has to follow.
    // The expected texts rely on the old files and the caches coming directly after the large
    // files in the list.
    QTest::keyClick(liste, Qt::Key_Down);
    EXPECT_EQ(w->statusHilfeText(), KategorieStatustext(kKategorieAlt));
    QTest::keyClick(liste, Qt::Key_Down);
    EXPECT_EQ(w->statusHilfeText(), KategorieStatustext(kKategorieZwischenspeicher));
    kategorien->hidePopup();
  }
  EXPECT_EQ(w->statusHilfeText(), QString());
}

}  // namespace
}  // namespace dust
