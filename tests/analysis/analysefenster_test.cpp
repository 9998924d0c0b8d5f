// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis as a user runs it: the request dialog, and from the main menu
// to the chart and the table of a real directory.
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QKeySequence>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QValueAxis>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/analysis/analyselogik.h"
#include "app/analysis/frmgrafik.h"
#include "app/analysis/frmsuchanalyse.h"
#include "app/common/frmstatussuchen.h"
#include "app/search/suchlogik.h"
#include "app/common/einstellungen.h"
#include "app/shell/frmmain.h"
#include "app/common/hilfsmittel.h"
#include "app/lists/listenschrift.h"
#include "app/common/programmzustand.h"
#include "app/lists/frmtabelle.h"
#include "tests/support/testumgebung.h"

namespace dust::test {
namespace {

// Drives the main window against a temporary directory that serves as its only drive, so every
// size a test expects comes from files it made itself. The usual path queues an answer for the
// modal request dialog, triggers the menu entry, waits for the run to end and then looks up the
// chart window by its slot. The order matters: the answer has to be queued before the trigger,
// since it is delivered by an event loop. The drive table, library loader, window factory and
// clipboard belong to the process, not to the fixture, and teardown resets the first three.
class Analyse : public MitHauptfenster {
 protected:
  void SetUp() override {
    MitHauptfenster::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so no test works on a directory
    // that could not be made.
    ASSERT_TRUE(laufwerk.isValid());
    setzeLaufwerkstabelle(std::vector<Laufwerk>{{QFile::encodeName(laufwerk.path()).toStdString(), kTypFest}});
  }
  // Loader and factory are emptied because they outlive a test: one test's factory captures a
  // local request by reference, which is gone by now. The main window goes before the drive table
  // is reset, so it never sees the table change under it.
  void TearDown() override {
    AnalysedialogSchliessen();
    setzeDustdirLader({});
    setzeAnalysefensterFabrik({});
    haupt.reset();
    setzeLaufwerkstabelle(std::nullopt);
    MitHauptfenster::TearDown();
  }
  // Returns void because the ASSERT macros need it; a failure in here ends only this helper, not
  // the calling test.
  void datei(const QString& relativ, qint64 groesse) const {
    const QString p = laufwerk.path() + QLatin1Char('/') + relativ;
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // resize sets the length without writing content, so a 300000-byte file costs one call, and
    // the sizes expected later are file lengths, not disk usage.
    ASSERT_TRUE(f.resize(groesse));
  }
  // Answers the request dialog as soon as it shows.
  void anfrageBeantworten(const QString& pfad, int sortierung, const QString& groesse, bool ok) {
    // The timer fires only once an event loop runs, which after the trigger is the one serving the
    // open dialog. By then this function has returned, so the arguments are captured by copy.
    QTimer::singleShot(0, [=, this] {
      auto* d = qobject_cast<frmSuchAnalyse*>(QApplication::activeModalWidget());
      if (!d) {
        ADD_FAILURE() << "the request dialog is not open";
        return;
      }
      // Counted only when the dialog was really found, so a test can tell an answered request from
      // one that never opened.
      ++beantwortet;
      d->setzePfad(QFile::encodeName(pfad));
      d->CBSortierung()->setCurrentIndex(sortierung);
      d->EDVerzGroesserAls()->setText(groesse);
      (ok ? d->BtnOk() : d->BtnAbbruch())->click();
    });
  }
  // Null for a slot without a chart window; slots count from 1. Tests assert on the pointer before
  // they use it.
  frmGrafik* fenster(int slot) const { return qobject_cast<frmGrafik*>(Analysefenster().fenster(slot)); }

  // Removes the directory with its contents when the fixture is destroyed, which is after
  // TearDown.
  QTemporaryDir laufwerk;
  int beantwortet = 0;
};

// Each block builds a fresh dialog after the settings were written, because the stored values are
// checked right after construction. The blocks also end one dialog's life before the next begins.
TEST_F(Analyse, AnfragedialogUndSeineEinstellungen) {
  {
    // Without settings: no sort order and 0.
    frmSuchAnalyse d(haupt.get());
    EXPECT_EQ(d.windowTitle(), "Laufwerk analysieren");
    EXPECT_EQ(d.objectName(), "frmSuchAnalyse");
    ASSERT_EQ(d.CBSortierung()->count(), 3);
    EXPECT_EQ(d.CBSortierung()->itemText(0), "Keine Sortierung");
    EXPECT_EQ(d.CBSortierung()->itemText(1), "Nach Verzeichnisname");
    EXPECT_EQ(d.CBSortierung()->itemText(2), "Nach Größe");
    EXPECT_EQ(d.CBSortierung()->currentIndex(), 0);
    EXPECT_EQ(d.EDVerzGroesserAls()->text(), "0");
    EXPECT_EQ(d.drvAnalyse()->toolTip(), "Wählen Sie das aktuelle Laufwerk für ihre Analyse");
    EXPECT_EQ(d.dlbAnalyse()->toolTip(), "Wählen Sie das aktuelle Verzeichnis für ihre Analyse");
    EXPECT_EQ(d.CBSortierung()->toolTip(),
              "Wählen Sie die Sortierung des Analyseergebnisses im Diagramm oder in der Liste");
    EXPECT_TRUE(d.EDVerzGroesserAls()->toolTip().startsWith("Geben Sie die Größe des kleinsten"));
    // The drive list is the program's drive table.
    ASSERT_EQ(d.drvAnalyse()->count(), 1);
    EXPECT_EQ(d.drvAnalyse()->itemText(0), laufwerk.path());
  }
  // Stored values; a size that is no number shows 0.
  schreibeIni("[Analyse]\r\nSortierung=2\r\nVerzGrößerAls=abc\r\n");
  {
    frmSuchAnalyse d(haupt.get());
    EXPECT_EQ(d.CBSortierung()->currentIndex(), 2);
    EXPECT_EQ(d.EDVerzGroesserAls()->text(), "0");
  }
  // Index 9 lies outside the three entries 0 to 2 and falls back to 0, while the valid size in the
  // same section is still taken.
  schreibeIni("[Analyse]\r\nSortierung=9\r\nVerzGrößerAls=250\r\n");
  {
    frmSuchAnalyse d(haupt.get());
    EXPECT_EQ(d.CBSortierung()->currentIndex(), 0);
    EXPECT_EQ(d.EDVerzGroesserAls()->text(), "250");
    // The size field takes digits only.
    antworteMeldungen(Antwort::Ok);
    d.show();
    d.EDVerzGroesserAls()->setFocus();
    // Puts the cursor behind "250" without selecting it, so the typed "1" is appended and gives
    // "2501" rather than replacing the text.
    d.EDVerzGroesserAls()->end(false);
    QTest::keyClicks(d.EDVerzGroesserAls(), "1x");
    EXPECT_EQ(d.EDVerzGroesserAls()->text(), "2501");
    // One message for two keys: "1" is accepted silently and only "x" is refused.
    ASSERT_EQ(protokollierteMeldungen().size(), 1);
    EXPECT_EQ(protokollierteMeldungen()[0].text, "Erlaubte Zeichen : 0,1,2,3,4,5,6,7,8,9");
    EXPECT_EQ(protokollierteMeldungen()[0].titel, "Eingabe");
    // Esc cancels: nothing is stored.
    d.CBSortierung()->setCurrentIndex(1);
    QTest::keyClick(&d, Qt::Key_Escape);
    // The tag is how the outcome is read after the dialog has closed: empty after Esc, "Ok" after
    // Enter.
    EXPECT_EQ(d.tag(), "");
    EXPECT_FALSE(d.isVisible());
  }
  // Still the 9 from the file: neither the fallback to 0 nor the choice of entry 1 was written
  // back.
  EXPECT_EQ(IniLesen("Analyse", "Sortierung", "-"), "9");
  {
    // Enter confirms and stores both.
    frmSuchAnalyse d(haupt.get());
    d.show();
    d.CBSortierung()->setCurrentIndex(1);
    d.EDVerzGroesserAls()->setText("42");
    QTest::keyClick(&d, Qt::Key_Return);
    EXPECT_EQ(d.tag(), "Ok");
    EXPECT_FALSE(d.isVisible());
    frmSuchAnalyse::sanduhrBeenden();
  }
  EXPECT_EQ(IniLesen("Analyse", "Sortierung", "-"), "1");
  EXPECT_EQ(IniLesen("Analyse", "VerzGrößerAls", "-"), "42");
}

// Checks that the drive box and the directory list follow each other in both directions, with one
// drive in the table that cannot be read.
TEST_F(Analyse, LaufwerkUndVerzeichnis) {
  QTemporaryDir zweites;
  ASSERT_TRUE(zweites.isValid());
  QDir(laufwerk.path()).mkpath("a/b");
  const std::string erstes = QFile::encodeName(laufwerk.path()).toStdString();
  setzeLaufwerkstabelle(std::vector<Laufwerk>{{erstes, kTypFest},
                                              {QFile::encodeName(zweites.path()).toStdString(), kTypFest},
                                              {"/gibt/es/nicht", kTypWechselbar}});
  frmSuchAnalyse d(haupt.get());
  d.setzePfad(QFile::encodeName(laufwerk.path() + "/a/b/"));
  // The trailing "/" of the path handed in is dropped, so "/a/b/" reads back as "/a/b".
  EXPECT_EQ(d.pfad(), QFile::encodeName(laufwerk.path() + "/a/b"));
  EXPECT_EQ(d.drvAnalyse()->currentIndex(), 0);
  EXPECT_EQ(d.lblPfad()->toolTip(), laufwerk.path() + "/a/b");
  // Another drive: the list moves to its mount point.
  d.drvAnalyse()->setCurrentIndex(1);
  // A combo box emits activated only for a user's choice, not for setCurrentIndex, so the test
  // emits it by hand.
  emit d.drvAnalyse()->activated(1);
  EXPECT_EQ(d.pfad(), QFile::encodeName(zweites.path()));
  // An unreadable drive: the list keeps its path.
  d.drvAnalyse()->setCurrentIndex(2);
  emit d.drvAnalyse()->activated(2);
  EXPECT_EQ(d.pfad(), QFile::encodeName(zweites.path()));
  // The box returns to the drive of the path that was kept; otherwise it would name a drive the
  // list does not show.
  EXPECT_EQ(d.drvAnalyse()->currentIndex(), 1);
  // The root of the file system reads "/".
  setzeLaufwerkstabelle(std::vector<Laufwerk>{{"/", kTypFest}});
  frmSuchAnalyse wurzel(haupt.get());
  // Dropping a trailing "/" must not turn the root into an empty path, and a path directly below
  // the root must not gain a second "/".
  wurzel.setzePfad("/");
  EXPECT_EQ(wurzel.pfad(), "/");
  wurzel.setzePfad("/usr");
  EXPECT_EQ(wurzel.pfad(), "/usr");
}

// The window runs from the request it is handed, not from a dialog: with no
// request dialog in existence, the request alone gives the analysis.
TEST_F(Analyse, DasFensterLaeuftAusDerAnfrageOhneDialog) {
  datei("gross/x", 300000);
  datei("klein/y", 5);
  ASSERT_EQ(Analysedialog(), nullptr);
  const QByteArray wurzel = QFile::encodeName(laufwerk.path());
  // The request counts its minimum in bytes, 100 * 1024 = 102400, whereas the dialog's field takes
  // KB. "gross" with 300000 bytes passes, "klein" with 5 does not.
  const Analyseanfrage anfrage{std::string(wurzel.constData(), static_cast<std::size_t>(wurzel.size())),
                               kNachGroesse, 100 * 1024};
  // The request is captured by reference, so this factory may only be called while the test body
  // runs; TearDown removes it.
  setzeAnalysefensterFabrik([&](int slot, int art) { return NeuesAnalysefenster(slot, art, anfrage); });
  haupt->NeueAnalyse(3);
  test::laufAbwarten();
  frmGrafik* g = fenster(1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->windowTitle(), "Analysiert: " + laufwerk.path());
  ASSERT_EQ(g->ergebnis().size(), 1u) << "only the directory above the request's minimum";
  EXPECT_EQ(g->ergebnis()[0].groesse, 300000u);
  // No wait cursor may be left behind, even though no dialog took part in the run.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Rebuilds the axis labels from range, tick count and format, and requires that no two ticks of
// one chart read the same.
TEST_F(Analyse, DieWerteachseBleibtBeiKleinenWertenLesbar) {
  Balkendiagramm b;
  b.resize(600, 400);
  const auto beschriftungen = [&b] {
    auto* achse = qobject_cast<QValueAxis*>(b.chart()->axes(Qt::Horizontal).value(0));
    QStringList l;
    // n ticks enclose n - 1 intervals: 5 ticks from 0 to 300 stand 75 apart.
    const double schritt = (achse->max() - achse->min()) / (achse->tickCount() - 1);
    for (int k = 0; k < achse->tickCount(); ++k)
      l << QString::asprintf(achse->labelFormat().toLatin1().constData(), achse->min() + k * schritt);
    return l;
  };
  // 2 bytes, 700 bytes, 294 KB: every tick has its own label, whole KB where they suffice.
  for (const qreal kb : {2 / 1024.0, 700 / 1024.0, 294.0}) {
    b.setzen("t", {"a"}, {kb});
    const QStringList l = beschriftungen();
    // Duplicates shrink the set, so equal sizes mean distinct labels. For 2 bytes, about 0.002 KB,
    // a whole-number format would print "0" at several ticks.
    EXPECT_EQ(QSet<QString>(l.begin(), l.end()).size(), l.size()) << kb << " " << l.join(' ').toStdString();
  }
  // The chart still holds 294 KB, the last value of the loop, for which whole numbers are enough.
  EXPECT_EQ(qobject_cast<QValueAxis*>(b.chart()->axes(Qt::Horizontal).value(0))->labelFormat(), "%.0f");
}

// Needs a tree long enough to scroll: 60 siblings sort before "z", and 60 more inside it sort
// before the chosen directory.
TEST_F(Analyse, DasGewaehlteVerzeichnisStehtImBlick) {
  // Many siblings sorted in before it: the model loads them after the view was placed.
  for (int i = 0; i < 60; ++i) QDir(laufwerk.path()).mkpath(QStringLiteral("a%1").arg(i, 2, 10, QLatin1Char('0')));
  QDir(laufwerk.path()).mkpath("z/tief/unten");
  // "b0" to "b59" sort before "unten", so the chosen row is pushed down on its own level as well.
  for (int i = 0; i < 60; ++i) QDir(laufwerk.path()).mkpath(QStringLiteral("z/tief/b%1").arg(i));
  frmSuchAnalyse d(haupt.get());
  d.show();
  d.setzePfad(QFile::encodeName(laufwerk.path() + "/z/tief/unten"));
  QTreeView* baum = d.dlbAnalyse();
  const auto imBlick = [baum] {
    // visualRect is invalid for a row that is not laid out, and a valid one may still lie outside
    // the viewport, so both are tested. The centre decides, so a row cut at the edge counts by its
    // middle.
    const QRect r = baum->visualRect(baum->currentIndex());
    return r.isValid() && baum->viewport()->rect().contains(r.center());
  };
  // Sorted and settled: the directory still shows, and a scroll of the user's stands.
  test::warteBis([] { return false; }, 1500);
  EXPECT_TRUE(imBlick());
  EXPECT_EQ(d.pfad(), QFile::encodeName(laufwerk.path() + "/z/tief/unten"));
  // Scrolling to the top moves the chosen row out of view. Were the dialog still bringing it back,
  // it would reappear during the following 200 ms.
  baum->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
  test::ereignisseVerarbeiten(200);
  EXPECT_FALSE(imBlick());
  d.BtnAbbruch()->click();
}

// Follows one analysis from the menu through chart, table, clipboard and closing, with directories
// placed on both sides of the size limit and a second window opened in between.
TEST_F(Analyse, VomMenueZurTabelle) {
  datei("gross/x", 300000);
  datei("gross/tief/y", 1000);
  datei("genau/z", 102400);
  datei("knapp/z", 102399);
  QDir(laufwerk.path()).mkpath("leer");
  datei("eigene", 5);
  const QString wurzel = laufwerk.path();

  // "100" KB is 102400 bytes: "genau" has exactly that and stays, "knapp" has one byte less and
  // drops out, as does the empty "leer".
  anfrageBeantworten(wurzel, kNachGroesse, "100", true);
  haupt->menuEintrag("MnuAnalyse")->trigger();
  test::laufAbwarten();
  // Fatal, because without an answered dialog none of the windows below would exist.
  ASSERT_EQ(beantwortet, 1);
  EXPECT_EQ(Analysedialog(), nullptr) << "the request dialog is closed after the run";
  EXPECT_FALSE(EinLaufAktiv());
  ASSERT_EQ(Analysefenster().obergrenze(), 1);
  EXPECT_EQ(Analysefenster().art(1), 3);
  frmGrafik* g = fenster(1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->objectName(), "frmGrafik");
  EXPECT_TRUE(g->isVisible());
  EXPECT_EQ(g->windowTitle(), "Analysiert: " + wurzel);
  EXPECT_FALSE(haupt->menuEintrag("MnuSpeichernUnter")->isEnabled()) << "no list to save while it is active";
  // Its title bar shows the chart's picture, as a list's shows the list's.
  auto* sw = qobject_cast<QMdiSubWindow*>(g->parentWidget());
  ASSERT_NE(sw, nullptr);
  // QIcon has no equality operator, so both icons are rendered at 16 pixels and the images
  // compared.
  EXPECT_EQ(sw->windowIcon().pixmap(16).toImage(), QIcon(Programmbild("grafik")).pixmap(16).toImage());

  // The chart first: the largest first, 102400 bytes kept and 102399 not.
  EXPECT_TRUE(g->Grafik()->isVisible());
  EXPECT_FALSE(g->Liste()->isVisible());
  EXPECT_EQ(g->Grafik()->chart()->title(), wurzel + " (in KB)");
  EXPECT_EQ(g->Grafik()->gezeigteNamen(), (QStringList{"gross", "genau"}));
  // A directory counts with everything below it: 300000 + 1000 = 301000 bytes for "gross"; 102400
  // / 1024 is exactly 100.
  EXPECT_EQ(g->Grafik()->gezeigteWerte(), (QList<qreal>{301000 / 1024.0, 100.0}));

  // The table.
  g->TBtnListe()->click();
  EXPECT_TRUE(g->Liste()->isVisible());
  EXPECT_FALSE(g->Grafik()->isVisible());
  const QAbstractItemModel* m = g->Liste()->model();
  ASSERT_EQ(m->rowCount(), 2);
  ASSERT_EQ(m->columnCount(), 2);
  EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Verzeichnis " + wurzel);
  EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Größe");
  EXPECT_EQ(m->index(0, 0).data().toString(), "gross");
  // 301000 / 1024 is about 293.9, shown rounded to whole KB, while the chart keeps the fraction.
  EXPECT_EQ(m->index(0, 1).data().toString(), "294");
  EXPECT_EQ(m->index(1, 0).data().toString(), "genau");
  EXPECT_EQ(m->index(1, 1).data().toString(), "100");
  EXPECT_EQ(m->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight, Qt::AlignRight);
  EXPECT_EQ(g->Liste()->font().family(), Listenschriftart().family());
  // Nothing stored: the directory column takes the room the size column leaves.
  EXPECT_EQ(g->Liste()->columnWidth(0),
            std::max(twipsZuPixelX(2000), g->Liste()->viewport()->width() - g->Liste()->columnWidth(1)));
  // Strictly more than the minimum shows that the free room decided the width; without this the
  // comparison above would also pass in a window too narrow to prove anything.
  EXPECT_GT(g->Liste()->columnWidth(0), twipsZuPixelX(2000));
  // The total covers the whole tree, including "knapp" below the limit and the file directly in
  // the root, 505804 bytes in all, not just the two rows shown.
  EXPECT_EQ(g->gesamt(), 300000u + 1000 + 102400 + 102399 + 5);

  // The clipboard: the text while the table shows, the picture while the chart shows.
  QApplication::clipboard()->clear();
  g->TBtnClipboard()->click();
  const std::string text = *Zwischenablagetext(g->ergebnis(), g->analysierterPfad());
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  // One line end for each of the two directories in the result.
  EXPECT_EQ(QApplication::clipboard()->text().count("\r\n"), 2);
  g->TBtnListe()->click();
  EXPECT_TRUE(g->Grafik()->isVisible());
  // Emptied first, so the picture found afterwards can only come from this click.
  QApplication::clipboard()->clear();
  g->TBtnClipboard()->click();
  EXPECT_FALSE(QApplication::clipboard()->image().isNull());

  // A second window beside it, with its own result.
  anfrageBeantworten(wurzel + "/gross", kKeineSortierung, "0", true);
  haupt->menuEintrag("MnuAnalyse")->trigger();
  test::laufAbwarten();
  ASSERT_EQ(Analysefenster().obergrenze(), 2);
  ASSERT_NE(fenster(2), nullptr);
  // "gross" has one subdirectory; its own file "x" gives no entry.
  EXPECT_EQ(fenster(2)->Grafik()->gezeigteNamen(), QStringList{"tief"});
  // The second run must leave the first window's result alone.
  EXPECT_EQ(fenster(1)->ergebnis().size(), 2u);

  // Closing saves the column widths and frees the slot.
  g->Liste()->setColumnWidth(0, 250);
  g->TBtnBeenden()->click();
  // Objects released with deleteLater die only when their event is delivered. Sending those events
  // here makes sure the window is gone before its slot is read.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Kind 0 marks an empty slot; the same slot read 3 while the window was open.
  EXPECT_EQ(Analysefenster().art(1), 0);
  // Widths are stored in twips, so the 250 pixels set above are converted before comparing.
  EXPECT_EQ(IniLesen("Tabellen", "Verzeichnisse0", "-").toInt(), pixelZuTwipsX(250));
  // "-" is the default passed in, so anything else proves that the key was written.
  EXPECT_NE(IniLesen("Tabellen", "Verzeichnisse1", "-"), "-");
}

// A key pressed where the focus is, as the keyboard delivers it.
void taste(int key, Qt::KeyboardModifiers mod = Qt::ControlModifier) {
  QWidget* ziel = QApplication::focusWidget();
  // Ends only this helper. The calling test goes on, and its own checks then fail too.
  ASSERT_NE(ziel, nullptr) << "no focus";
  // The key goes to the focused widget, not to the window, so a widget that handles the
  // combination itself would show up as a failure.
  QTest::keyClick(ziel, Qt::Key(key), mod);
  // Lets a window closed by the key be destroyed before the caller looks at its QPointer.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ereignisseVerarbeiten();
}

// Repeats switching, copying and closing with keys alone, so each step depends on where the
// previous one left the focus.
TEST_F(Analyse, UmschaltenKopierenUndSchliessenMitDerTastatur) {
  datei("gross/x", 300000);
  datei("klein/y", 2048);
  anfrageBeantworten(laufwerk.path(), kNachGroesse, "0", true);
  haupt->menuEintrag("MnuAnalyse")->trigger();
  test::laufAbwarten();
  // A QPointer turns null when its object is destroyed, which is how the test sees at the end that
  // Ctrl+W removed the window.
  QPointer<frmGrafik> g = fenster(1);
  ASSERT_NE(g, nullptr);
  // The window manager hands the frame the focus back once the progress window is gone.
  haupt->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(haupt.get()));
  ereignisseVerarbeiten();
  ASSERT_TRUE(g->isAncestorOf(QApplication::focusWidget())) << "the new window has the focus, not " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
  // Each key is named in its button's tip.
  const auto genannt = [](QToolButton* b, QKeyCombination k) {
    // The tip carries the key in the platform's native spelling, so the expected text is produced
    // the same way instead of being written out.
    return b->toolTip().endsWith(" (" + QKeySequence(k).toString(QKeySequence::NativeText) + ")");
  };
  EXPECT_TRUE(genannt(g->TBtnListe(), Qt::CTRL | Qt::Key_T)) << g->TBtnListe()->toolTip().toStdString();
  EXPECT_TRUE(genannt(g->TBtnClipboard(), Qt::CTRL | Qt::Key_C));
  EXPECT_TRUE(genannt(g->TBtnBeenden(), Qt::CTRL | Qt::Key_W));

  // The chart's picture, then the table and its text, then the chart again.
  QApplication::clipboard()->clear();
  taste(Qt::Key_C);
  EXPECT_FALSE(QApplication::clipboard()->image().isNull());
  taste(Qt::Key_T);
  EXPECT_TRUE(g->Liste()->isVisible());
  EXPECT_FALSE(g->Grafik()->isVisible());
  EXPECT_TRUE(g->TBtnListe()->isChecked());
  // The focus has to move to the table on switching. The next Ctrl+C therefore arrives at a view
  // with a current cell and must still copy everything.
  EXPECT_EQ(QApplication::focusWidget(), g->Liste());
  QApplication::clipboard()->clear();
  taste(Qt::Key_C);
  const std::string text = *Zwischenablagetext(g->ergebnis(), g->analysierterPfad());
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))
      << "the whole analysis, not the current cell";
  EXPECT_EQ(QApplication::clipboard()->text().count("\r\n"), 2);
  taste(Qt::Key_T);
  EXPECT_TRUE(g->Grafik()->isVisible());
  EXPECT_FALSE(g->Liste()->isVisible());

  // Ctrl+W closes the active window, not the program; a list beside it stays.
  QPointer<frmTabelle> liste = NeueListeMit(2, [](frmTabelle& f) {
    f.modell().anhaengen({{"a.bak", "/d/", 1, "24.12.25", "18:05"}});
  });
  ereignisseVerarbeiten();
  qobject_cast<QMdiSubWindow*>(g->parentWidget())->setFocus();
  // The list opened just before may have become the active window; Ctrl+W has to meet the chart
  // window, so it is activated again.
  haupt->mdiBereich()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(g->parentWidget()));
  ereignisseVerarbeiten();
  ASSERT_TRUE(g->isAncestorOf(QApplication::focusWidget()));
  // Cleared so that the check for no messages at the end covers only what Ctrl+W causes.
  meldungsprotokollLeeren();
  // Not by the sub-window menu's Close, which has Ctrl+W under some key schemes only.
  for (QMdiSubWindow* sw : haupt->mdiBereich()->subWindowList())
    for (QAction* a : sw->systemMenu()->actions()) {
      QList<QKeySequence> k = a->shortcuts();
      k.removeAll(QKeySequence(Qt::CTRL | Qt::Key_W));
      // Other shortcuts of the action are kept; only Ctrl+W is taken away, so the close seen below
      // cannot come from this menu.
      a->setShortcuts(k);
    }
  taste(Qt::Key_W);
  EXPECT_TRUE(g.isNull());
  EXPECT_EQ(Analysefenster().obergrenze(), 0);
  EXPECT_FALSE(liste.isNull());
  EXPECT_TRUE(haupt->isVisible());
  EXPECT_TRUE(protokollierteMeldungen().isEmpty()) << "no exit question";
}

// Uses 2000 directories to check paging in the chart, the full row count in the table and the size
// limit of the clipboard.
TEST_F(Analyse, SehrVieleVerzeichnisseBleibenBedienbar) {
  // A fixed window size bounds how many bars can fit, which the limits on the visible count below
  // rely on.
  haupt->resize(1200, 900);
  // Four digits with leading zeros make the order by name equal the order of creation, so "v0000"
  // must come first and "v1999" last.
  for (int i = 0; i < 2000; ++i) QDir(laufwerk.path()).mkdir(QStringLiteral("v%1").arg(i, 4, 10, QLatin1Char('0')));
  anfrageBeantworten(laufwerk.path(), kNachName, "0", true);
  haupt->menuEintrag("MnuAnalyse")->trigger();
  test::laufAbwarten();
  frmGrafik* g = fenster(1);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->ergebnis().size(), 2000u);
  Balkendiagramm* c = g->Grafik();
  // Only as many bars as fit at a readable height; the scroll bar reaches the rest.
  EXPECT_GE(c->sichtbar(), 3);
  EXPECT_LT(c->sichtbar(), 100);
  EXPECT_EQ(c->gezeigteNamen().size(), c->sichtbar());
  EXPECT_EQ(c->gezeigteNamen().front(), "v0000");
  EXPECT_TRUE(c->leiste()->isVisible());
  c->leiste()->setValue(c->leiste()->maximum());
  // At its maximum the scroll bar shows the last bar, so no entry is out of reach.
  EXPECT_EQ(c->gezeigteNamen().back(), "v1999");
  c->setFocus();
  QTest::keyClick(c, Qt::Key_Home);
  EXPECT_EQ(c->gezeigteNamen().front(), "v0000");
  QTest::keyClick(c, Qt::Key_PageDown);
  // One page moves on by exactly the number of visible bars: nothing is skipped and nothing shown
  // twice.
  EXPECT_EQ(c->erster(), c->sichtbar());
  g->TBtnListe()->click();
  EXPECT_EQ(g->Liste()->model()->rowCount(), 2000);
  // Over 64 KB of clipboard text: refused with a message, nothing copied.
  antworteMeldungen(Antwort::Ok);
  // A known text is put in first, so that a refused copy can be told from one that cleared the
  // clipboard.
  QApplication::clipboard()->setText("vorher");
  g->TBtnClipboard()->click();
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].text, "Text zu groß zum Export!");
  EXPECT_EQ(protokollierteMeldungen()[0].symbol, MeldungSymbol::Stopp);
  EXPECT_EQ(QApplication::clipboard()->text(), "vorher");
}

// A collector that reports one directory and then waits for its cancel.
std::atomic<bool> gAbgebrochen{false};
// Reports its path and a count of 1, then polls the flag until the cancel sets it. It still
// delivers one entry afterwards, so a cancelled run that returns a result is covered as well.
int32_t wartenderSammler(const DustDirHostServices* s, void* host, const void* pfad, void* feld, void* pd, void* cd,
                         uint64_t*) {
  s->SetText(host, pd, s->StringText(host, pfad));
  s->SetText(host, cd, "1");
  // The 30-second limit lets a test whose cancel never arrives fail instead of hanging.
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!gAbgebrochen && std::chrono::steady_clock::now() < ende)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Without room for one entry it reports none, rather than storing into an array that was not
  // reserved.
  if (s->ArrayReserve(host, feld, 1) < 1) return 0;
  const DustDirEntry e{"/x/y", 4, 1, 2048};
  s->StoreEntry(host, feld, 1, &e);
  return 1;
}
// Only raises the flag; the collector sees it at its next poll, about a millisecond later.
void wartenderAbbruch() { gAbgebrochen = true; }

// Presses cancel in the progress window as soon as the collector has reported, then checks that
// the run leaves neither window nor slot behind.
TEST_F(Analyse, AbbruchSchliesstDasFenster) {
  // Static because the loader hands out its address, which has to stay valid after the loader
  // returns; it also lets the lambda use it without a capture.
  static const DustdirFunktionen fake{wartenderSammler, wartenderAbbruch};
  // The flag is shared by both cancelling tests, so each lowers it before its run; otherwise the
  // collector would return at once.
  gAbgebrochen = false;
  setzeDustdirLader([](std::string&) { return &fake; });
  QString titel, text, pfad;
  int gefragt = 0;
  antworteMeldungen([&](const Meldungsanfrage& a) {
    // Counted to show that one click on cancel asks exactly once.
    ++gefragt;
    EXPECT_EQ(a.text, "Wollen Sie wirklich abbrechen?");
    return Antwort::Ja;
  });
  QTimer wache;
  wache.setInterval(5);
  QObject::connect(&wache, &QTimer::timeout, [&] {
    frmStatusSuchen* s = frmStatusSuchen::offen();
    // Waits until the window is visible and holds a path, since before the collector's first
    // report there would be nothing to compare.
    if (!s || !s->isVisible() || s->pfadText().isEmpty()) return;
    // Stopped before the click, so that no further tick can press cancel again if the click itself
    // runs an event loop.
    wache.stop();
    titel = s->windowTitle();
    text = s->SSText()->text();
    pfad = s->pfadText();
    s->BtnAbbruch()->click();
  });
  // Has to run before the menu entry is triggered, because its ticks are delivered while the
  // request and the run are under way.
  wache.start();
  anfrageBeantworten(laufwerk.path(), 0, "0", true);
  haupt->menuEintrag("MnuAnalyse")->trigger();
  test::laufAbwarten();
  EXPECT_EQ(titel, "Analysiere: " + laufwerk.path());
  EXPECT_EQ(text, "Verzeichnis Nr.:");
  // The collector echoes the path it was given, so this also shows that the requested directory
  // reached it unchanged.
  EXPECT_EQ(pfad, laufwerk.path());
  EXPECT_EQ(gefragt, 1);
  EXPECT_TRUE(gAbgebrochen);
  // No window without a result, no slot taken, and a next run may start.
  EXPECT_EQ(Analysefenster().obergrenze(), 0);
  EXPECT_TRUE(haupt->mdiBereich()->subWindowList().isEmpty());
  EXPECT_FALSE(EinLaufAktiv());
  EXPECT_EQ(frmStatusSuchen::offen(), nullptr);
  // The request was stored all the same.
  EXPECT_EQ(IniLesen("Analyse", "Sortierung", "-"), "0");
}

// Ends the program while the collector is still waiting: the exit must first cancel the run and
// may be signalled only afterwards.
TEST_F(Analyse, BeendenWaehrendDerAnalyse) {
  static const DustdirFunktionen fake{wartenderSammler, wartenderAbbruch};
  gAbgebrochen = false;
  setzeDustdirLader([](std::string&) { return &fake; });
  antworteMeldungen(Antwort::Ja);
  bool beendet = false;
  QObject::connect(haupt.get(), &frmMain::beendet, [&] { beendet = true; });
  QTimer wache;
  wache.setInterval(5);
  QObject::connect(&wache, &QTimer::timeout, [&] {
    frmStatusSuchen* s = frmStatusSuchen::offen();
    if (!s || !s->isVisible()) return;
    wache.stop();
    // The exit cancels the walk and follows once it has unwound.
    haupt->ProgrammBeenden();
    // The call has to return with the exit still pending, since the run it cancels has not
    // finished yet.
    EXPECT_FALSE(beendet);
  });
  wache.start();
  anfrageBeantworten(laufwerk.path(), 0, "0", true);
  haupt->menuEintrag("MnuAnalyse")->trigger();
  test::laufAbwarten();
  EXPECT_TRUE(gAbgebrochen);
  // The signal may come after the run has ended, so it is waited for instead of being read once.
  EXPECT_TRUE(warteBis([&] { return beendet; }));
  EXPECT_EQ(Analysefenster().obergrenze(), 0);
  EXPECT_FALSE(EinLaufAktiv());
}

// Checks the two ways in which a request ends without a window: the library cannot be loaded, or
// the user cancels the dialog.
TEST_F(Analyse, FehlendeBibliothekWirdGemeldet) {
  setzeDustdirLader([](std::string& fehler) -> const DustdirFunktionen* {
    // The loader reports failure by returning null and leaving the reason in this text, which then
    // has to appear in the message.
    fehler = "Die Bibliothek 'libdustdir.so' konnte nicht geladen werden (/nirgends/libdustdir.so)";
    return nullptr;
  });
  antworteMeldungen(Antwort::Ok);
  anfrageBeantworten(laufwerk.path(), 0, "0", true);
  haupt->menuEintrag("MnuAnalyse")->trigger();
  test::laufAbwarten();
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_TRUE(protokollierteMeldungen()[0].text.contains("libdustdir.so"));
  EXPECT_EQ(protokollierteMeldungen()[0].symbol, MeldungSymbol::Stopp);
  EXPECT_EQ(Analysefenster().obergrenze(), 0);
  EXPECT_FALSE(EinLaufAktiv());
  // Cancelling the request opens nothing either.
  anfrageBeantworten(laufwerk.path(), 0, "0", false);
  haupt->menuEintrag("MnuAnalyse")->trigger();
  test::laufAbwarten();
  // The second dialog did open, so the failed run before it had not left the program busy.
  EXPECT_EQ(beantwortet, 2);
  EXPECT_EQ(Analysefenster().obergrenze(), 0);
}

// Switches between a list and an analysis to check that the pane follows the active window and is
// emptied with the last one.
TEST_F(Analyse, DieStatusleisteZeigtDieZahlDerAnalyse) {
  // "a" holds 3000 bytes and "b" 2000 + 1 = 2001; 5001 / 1024 is about 4.9, shown as 5 KB.
  datei("a/x", 3000);
  datei("b/y", 2000);
  datei("b/z", 1);
  const QString wurzel = laufwerk.path();
  // A list first: its figure stands in the pane.
  frmTabelle* liste = NeueListeMit(2, [](frmTabelle& f) {
    // 2048 bytes are exactly 2 KB, a figure that cannot be mistaken for the analysis's 5 KB.
    f.modell().anhaengen({{"a.bak", "/tmp/", 2048, "01.02.03", "04:05"}});
  });
  ASSERT_NE(liste, nullptr);
  EXPECT_EQ(haupt->statusSummeText(), " 1 Dateien mit Summe: 2 KB");

  anfrageBeantworten(wurzel, kKeineSortierung, "0", true);
  haupt->menuEintrag("MnuAnalyse")->trigger();
  test::laufAbwarten();
  frmGrafik* g = fenster(1);
  ASSERT_NE(g, nullptr);
  // Two directories with 5001 bytes: 5 KB.
  EXPECT_EQ(haupt->statusSummeText(), " 2 Verzeichnisse mit Summe: 5 KB");

  // Each window tells its own figure when it becomes active.
  QMdiArea* mdi = haupt->mdiBereich();
  mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(liste->parentWidget()));
  EXPECT_EQ(haupt->statusSummeText(), " 1 Dateien mit Summe: 2 KB");
  mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(g->parentWidget()));
  EXPECT_EQ(haupt->statusSummeText(), " 2 Verzeichnisse mit Summe: 5 KB");

  // The list goes: the analysis keeps its figure; the analysis goes too: the pane is empty.
  liste->schliessen();
  // The list need not be gone when schliessen returns, so its slot is awaited before the pane is
  // read.
  ASSERT_TRUE(test::warteBis([&] { return Listenfenster().obergrenze() == 0; }, 2000));
  test::ereignisseVerarbeiten();
  EXPECT_EQ(haupt->statusSummeText(), " 2 Verzeichnisse mit Summe: 5 KB");
  g->TBtnBeenden()->click();
  test::ereignisseVerarbeiten();
  EXPECT_EQ(haupt->statusSummeText(), QString());
}

}  // namespace
}  // namespace dust::test
