// SPDX-License-Identifier: GPL-3.0-or-later
// The common helpers: digit-only fields, column widths, placing and showing
// dialogs, the list-file dialog, lamps, the hourglass.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>

#include "app/common/einstellungen.h"
#include "app/common/hilfsmittel.h"
#include "tests/support/testumgebung.h"

namespace dust {
namespace {

using test::Testumgebung;

// Calls the common helpers on real widgets and checks what they leave behind: a changed key code,
// a dialog's position, an entry in the settings file, a pixel in a lamp. Message boxes and the
// file dialog mostly go to responders, so logged messages and captured arguments stand in for the
// user. Modal calls block, so their checks run from timers queued beforehand. The fixture clears
// the remembered list directory after the base set-up, because the file dialog keeps it from call
// to call and a test would otherwise start where an earlier one ended.
class Hilfsmittel : public Testumgebung {
 protected:
  void SetUp() override {
    Testumgebung::SetUp();
    setzeGemerktesListenverzeichnis(QString());
  }
  // Message boxes are answered with OK and counted.
  void meldungenZulassen() { antworteMeldungen(Antwort::Ok); }
};

// ------------------------------------------------------- digit-only fields

TEST_F(Hilfsmittel, NurZiffernLaesstSteuertastenUndZiffernDurch) {
  meldungenZulassen();
  // Codes 8, 13, 22 and 25 pass as control keys while 26 is refused, and digits pass even when the
  // extra characters are empty. The message lists the ten digits first and appends the extras
  // without the 0: "0.," gives "0,1,2,3,4,5,6,7,8,9 und .,".
  const struct {
    int taste;
    const char* erlaubt;
    bool angenommen;
    const char* meldung;
  } faelle[] = {
      {8, "0", true, nullptr},      // Backspace
      {13, "0", true, nullptr},     // Enter
      {22, "0", true, nullptr},     // Ctrl+V
      {25, "0", true, nullptr},
      {'0', "0", true, nullptr},    {'7', "0", true, nullptr},  {'9', "", true, nullptr},
      {'a', "0", false, "Erlaubte Zeichen : 0,1,2,3,4,5,6,7,8,9"},
      {' ', "0", false, "Erlaubte Zeichen : 0,1,2,3,4,5,6,7,8,9"},
      {26, "0", false, "Erlaubte Zeichen : 0,1,2,3,4,5,6,7,8,9"},
      {0xE4, "0", false, "Erlaubte Zeichen : 0,1,2,3,4,5,6,7,8,9"},  // ä
      {',', "0,", true, nullptr},
      {'x', "0.,", false, "Erlaubte Zeichen : 0,1,2,3,4,5,6,7,8,9 und .,"},
  };
  for (const auto& f : faelle) {
    meldungsprotokollLeeren();
    // The tone counter keeps running from case to case, so only its difference counts: unchanged
    // for an accepted key, one more for a refused one.
    const int toene = anzahlSignaltoene();
    // NurZiffern changes its argument in place and sets a refused key to 0, so it gets a copy and
    // the table keeps the original for comparison.
    int taste = f.taste;
    NurZiffern(taste, QString::fromUtf8(f.erlaubt));
    if (f.angenommen) {
      EXPECT_EQ(taste, f.taste) << f.taste;
      EXPECT_TRUE(protokollierteMeldungen().isEmpty()) << f.taste;
      EXPECT_EQ(anzahlSignaltoene(), toene) << f.taste;
    } else {
      EXPECT_EQ(taste, 0) << f.taste;
      // Must abort rather than continue, because first() below needs a non-empty list.
      ASSERT_EQ(protokollierteMeldungen().size(), 1) << f.taste;
      const Meldungsanfrage& m = protokollierteMeldungen().first();
      EXPECT_EQ(m.text, QString::fromUtf8(f.meldung));
      EXPECT_EQ(m.titel, "Eingabe");
      EXPECT_EQ(m.symbol, MeldungSymbol::Stopp);
      EXPECT_EQ(m.knoepfe, MeldungKnoepfe::Ok);
      EXPECT_EQ(anzahlSignaltoene(), toene + 1);
    }
  }
}

TEST_F(Hilfsmittel, ZiffernfeldWeistBuchstabenAb) {
  meldungenZulassen();
  QLineEdit feld;
  NurZiffernFeld(&feld);
  feld.show();
  // The a is swallowed with one message, while 1 and 2 reach the field.
  QTest::keyClicks(&feld, "1a2");
  EXPECT_EQ(feld.text(), "12");
  EXPECT_EQ(protokollierteMeldungen().size(), 1);
  // From "12", Backspace removes the 2, Left puts the cursor before the 1 and Delete removes it,
  // so the field is empty only if all three keys get through the filter.
  QTest::keyClick(&feld, Qt::Key_Backspace);
  QTest::keyClick(&feld, Qt::Key_Left);
  QTest::keyClick(&feld, Qt::Key_Delete);
  EXPECT_EQ(feld.text(), "");
  // Shortcuts pass: paste is not checked.
  QGuiApplication::clipboard()->setText("34");
  // Some platforms do not hand the clipboard text back to the program; pasting is tested only
  // where they do.
  if (QGuiApplication::clipboard()->text() == "34") {
    QTest::keyClick(&feld, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(feld.text(), "34");
  }
  // Still the one message from the a: neither the editing keys nor the paste added another.
  EXPECT_EQ(protokollierteMeldungen().size(), 1);
}

TEST_F(Hilfsmittel, EscInEinemZiffernfeldBrichtDenDialogAb) {
  meldungenZulassen();
  QDialog dialog;
  auto* feld = new QLineEdit(&dialog);
  NurZiffernFeld(feld);
  dialog.show();
  feld->setFocus();
  // The key is sent to the field, not the dialog, so it has to pass the digit filter and travel on
  // to the parent, which then rejects.
  QTest::keyClick(feld, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
}

// ------------------------------------------------------------ column widths

TEST_F(Hilfsmittel, SpaltenbreitenInTwips) {
  // Column widths need no rows, only the five columns.
  QStandardItemModel modell(0, 5);
  QTableView tabelle;
  tabelle.setModel(&modell);
  SpaltenbreitenLaden(&tabelle, "Tabelle");
  // With no stored widths each column gets the default of 2000 twips, which is 133 pixels at 96
  // dpi (2000 / 15).
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tabelle.columnWidth(i), twipsZuPixelX(2000)) << i;

  // A key is the table's name plus the column index. The lines cover a key in other case, a space
  // before the number, a value that is no number, and a key of another table that must not be
  // picked up.
  schreibeIni("[tabellen]\nTabelle0=1440\nTABELLE1= 3000\nTabelle2=abc\nVerzeichnisse0=100\n");
  SpaltenbreitenLaden(&tabelle, "Tabelle");
  EXPECT_EQ(tabelle.columnWidth(0), twipsZuPixelX(1440));
  EXPECT_EQ(tabelle.columnWidth(1), twipsZuPixelX(3000));
  // A key that exists but holds no number counts as 0; only a missing key, as for column 3, falls
  // back to the default.
  EXPECT_EQ(tabelle.columnWidth(2), 0);
  EXPECT_EQ(tabelle.columnWidth(3), twipsZuPixelX(2000));

  tabelle.setColumnWidth(4, twipsZuPixelX(4500));
  SpaltenbreitenSpeichern(&tabelle, "Verzeichnisse");
  const QByteArray datei = leseIni();
  // The file receives the pixel width converted back to twips, so the expected number takes the
  // same way through pixels. It also replaces the 100 stored before.
  EXPECT_TRUE(datei.contains("Verzeichnisse0=" + QByteArray::number(pixelZuTwipsX(twipsZuPixelX(1440))) + "\n"))
      << datei.toStdString();
  EXPECT_TRUE(datei.contains("Verzeichnisse4=4500\n")) << datei.toStdString();
  EXPECT_TRUE(datei.contains("TABELLE1= 3000\n")) << "other keys stay as they were";

  // A fresh view on the same model can get these widths only from the settings file.
  QTableView andere;
  andere.setModel(&modell);
  SpaltenbreitenLaden(&andere, "Verzeichnisse");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(andere.columnWidth(i), tabelle.columnWidth(i)) << i;
}

// ---------------------------------------------------------- placing dialogs

TEST_F(Hilfsmittel, ZentrierenBleibtAufDemSchirm) {
  // QRect::right() and bottom() name the last pixel inside the rectangle, hence the + 1 in the
  // expected positions below.
  const QRect s = QGuiApplication::primaryScreen()->availableGeometry();
  // The position is the owner's corner plus half the difference in size, then limited to the
  // screen. Centred: 100 + (400 - 200) / 2 = 200; with an owner 401 wide, 201 / 2 still gives 100.
  // Near the right edge the result would be right() - 50, so the dialog moves left until its 200
  // pixels fit. If it is larger than the screen, the top left corner wins.
  const struct {
    const char* name;
    QRect besitzer;  // empty: no owner
    QSize dialog;
    QPoint erwartet;
  } faelle[] = {
      {"centred", QRect(s.x() + 100, s.y() + 100, 400, 300), QSize(200, 100),
       QPoint(s.x() + 200, s.y() + 200)},
      {"odd difference truncates", QRect(s.x() + 100, s.y() + 100, 401, 301), QSize(200, 100),
       QPoint(s.x() + 200, s.y() + 200)},
      {"larger than the screen", QRect(s.x() + 10, s.y() + 10, 300, 200), s.size() + QSize(50, 50),
       s.topLeft()},
      {"owner near the right edge", QRect(s.right() - 100, s.y() + 100, 300, 300), QSize(200, 100),
       QPoint(s.right() + 1 - 200, s.y() + 200)},
      {"owner below the bottom", QRect(s.x() + 100, s.bottom() - 50, 400, 400), QSize(100, 200),
       QPoint(s.x() + 250, s.bottom() + 1 - 200)},
      {"owner off the left edge", QRect(s.x() - 500, s.y() + 100, 300, 300), QSize(200, 100),
       QPoint(s.x(), s.y() + 200)},
      {"no owner", QRect(), QSize(200, 100),
       QPoint(s.x() + (s.width() - 200) / 2, s.y() + (s.height() - 100) / 2)},
  };
  for (const auto& f : faelle) {
    QWidget besitzer;
    besitzer.setGeometry(f.besitzer);
    QDialog dialog;
    dialog.resize(f.dialog);
    // A default QRect stands for "no owner" and becomes a null pointer, which centres the dialog
    // on the screen.
    Zentrieren(&dialog, f.besitzer.isNull() ? nullptr : &besitzer);
    EXPECT_EQ(dialog.pos(), f.erwartet) << f.name;
  }
}

TEST_F(Hilfsmittel, DialogZeigenSperrtEinenZweitenAufruf) {
  QDialog erster;
  QDialog zweiter;
  // warAktiv and zweiterSichtbar start with the opposite of what is expected, so the test fails if
  // the timer never fires.
  bool warAktiv = false, zweiterSichtbar = true, geladen = false;
  // Queued before the blocking call below, so it runs inside the event loop of the first dialog,
  // while that call is still active.
  QTimer::singleShot(0, &erster, [&] {
    warAktiv = DialogZeigenAktiv();
    DialogZeigen(&zweiter, false);
    zweiterSichtbar = zweiter.isVisible();
    // The overload taking a factory must refuse before it calls the factory; otherwise a window
    // would be built that nobody shows.
    EXPECT_EQ(DialogZeigen([&]() -> QWidget* {
                geladen = true;
                return new QWidget;
              }, false),
              nullptr);
    // Ends the modal loop; without it the outer call would not return.
    erster.accept();
  });
  EXPECT_FALSE(DialogZeigenAktiv());
  DialogZeigen(&erster, true);  // returns only when the dialog closed
  EXPECT_TRUE(warAktiv);
  EXPECT_FALSE(zweiterSichtbar);
  EXPECT_FALSE(geladen);
  EXPECT_FALSE(erster.isVisible());
  EXPECT_FALSE(DialogZeigenAktiv());

  // Once the first call is over, the next one shows its window.
  DialogZeigen(&zweiter, false);
  EXPECT_TRUE(zweiter.isVisible());
  // A non-modal call holds the lock only while it shows the window, not for as long as the window
  // stays open.
  EXPECT_FALSE(DialogZeigenAktiv());
}

TEST_F(Hilfsmittel, DialogZeigenModalMitFensterOhneDialogklasse) {
  // A plain widget shown modally: the call returns when it is hidden; a
  // window deleting itself on close is reported as gone.
  bool warSichtbar = false;
  // QPointer becomes null when the widget is destroyed, so the result can be tested even after the
  // window has deleted itself.
  QPointer<QWidget> fenster = DialogZeigen([&]() -> QWidget* {
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_DeleteOnClose);
    QTimer::singleShot(0, w, [w, &warSichtbar] {
      warSichtbar = w->isVisible() && w->windowModality() == Qt::ApplicationModal;
      w->close();
    });
    return w;
  }, true);
  EXPECT_TRUE(warSichtbar);
  // Closing only schedules the deletion, so right after the call the window is hidden but still
  // exists. It goes once events are processed below.
  ASSERT_TRUE(fenster);
  EXPECT_FALSE(fenster->isVisible());
  test::ereignisseVerarbeiten();
  EXPECT_TRUE(fenster.isNull());
  EXPECT_FALSE(DialogZeigenAktiv());
}

TEST_F(Hilfsmittel, DialogInitDehntDenHintergrund) {
  QDialog dialog;
  dialog.resize(300, 200);
  auto* fx = new QLabel(&dialog);
  // The helper finds the background label by this object name.
  fx->setObjectName("FXBackground");
  QPixmap bild(10, 10);
  bild.fill(Qt::blue);
  fx->setPixmap(bild);
  DialogInit(&dialog);
  EXPECT_EQ(fx->geometry(), QRect(0, 0, 300, 200));
  EXPECT_TRUE(fx->hasScaledContents());
  dialog.show();
  // Resizing after DialogInit checks that the background keeps following the dialog, not just that
  // it was stretched once.
  dialog.resize(420, 260);
  EXPECT_EQ(fx->geometry(), QRect(0, 0, 420, 260));
  DialogEnde(&dialog);

  // Without a picture of its own and without a main window the dialog gets an empty, hidden background.
  QDialog ohne;
  ohne.resize(200, 100);
  DialogInit(&ohne);
  // The label was not created here, so finding it shows that DialogInit added it.
  auto* leer = ohne.findChild<QLabel*>("FXBackground");
  ASSERT_NE(leer, nullptr);
  EXPECT_TRUE(leer->isHidden());
}

// ------------------------------------------------------ the list-file dialog

TEST_F(Hilfsmittel, DateiDialogMerktSichDasVerzeichnis) {
  ASSERT_TRUE(QDir(verzeichnis()).mkpath("LISTEN"));
  QStringList starts, titel;
  QList<int> modi;
  QString antwort;
  // The responder reads antwort by reference, so each call returns whatever was assigned last; an
  // empty string means cancel.
  setzeDateiDialogBeantworter([&](const QString& t, const QString& start, int modus) {
    titel.append(t);
    starts.append(start);
    modi.append(modus);
    return antwort;
  });
  QString datei = "unverändert";

  antwort = verzeichnis() + "/LISTEN/A.dlf";
  EXPECT_TRUE(DateiDialog("Liste aus Datei laden", "dlf", datei, "Dustbane!", 1));
  EXPECT_EQ(datei, verzeichnis() + "/LISTEN/A.dlf");
  EXPECT_EQ(gemerktesListenverzeichnis(), verzeichnis() + "/LISTEN");

  antwort.clear();  // cancel: nothing changes
  EXPECT_FALSE(DateiDialog("Liste in Datei speichern", "dlf", datei, "Dustbane!", 2));
  EXPECT_EQ(datei, verzeichnis() + "/LISTEN/A.dlf");

  antwort = verzeichnis() + "/neu";  // saving without an extension takes the default one
  EXPECT_TRUE(DateiDialog("Liste in Datei speichern", "dlf", datei, "Dustbane!", 2));
  EXPECT_EQ(datei, verzeichnis() + "/neu.dlf");

  antwort = "/A.dlf";  // a root directory is remembered as such
  EXPECT_TRUE(DateiDialog("Liste aus Datei laden", "dlf", datei, "Dustbane!", 1));
  antwort.clear();
  DateiDialog("Liste aus Datei laden", "dlf", datei, "Dustbane!", 1);

  // Each start directory comes from the last accepted file. The first is the program's directory,
  // as nothing is remembered yet; the cancelled save leaves LISTEN in place for the third call;
  // "neu" leads to the test directory and "/A.dlf" to "/".
  EXPECT_EQ(starts, QStringList({QCoreApplication::applicationDirPath(), verzeichnis() + "/LISTEN",
                                 verzeichnis() + "/LISTEN", verzeichnis(), "/"}));
  EXPECT_EQ(titel.first(), "Liste aus Datei laden");
  EXPECT_EQ(modi, QList<int>({1, 2, 2, 1, 1}));
}

TEST(Dateifilter, KlassischeFormWieQtSieZeigt) {
  // The classic form alternates description and patterns, separated by bars. Patterns move into
  // brackets after the description, semicolons become spaces and pairs are joined with ";;". A
  // description that already ends in its pattern does not get it twice, and an empty one leaves
  // the bare pattern.
  const std::pair<const char*, const char*> faelle[] = {
      {"(*.dlf) Dustbane!-Dateien |*.dlf", "Dustbane!-Dateien (*.dlf)"},
      {"(*.txt) Text-Dateien |*.txt", "Text-Dateien (*.txt)"},
      {"Bilder|*.png;*.jpg|Alle Dateien (*)|*", "Bilder (*.png *.jpg);;Alle Dateien (*)"},
      {"|*.txt", "*.txt"},
      {"Text-Dateien (*.txt)", "Text-Dateien (*.txt)"},  // already Qt's form
  };
  for (const auto& [klassisch, qt] : faelle) EXPECT_EQ(Dateifilter(klassisch), qt) << klassisch;
}

TEST_F(Hilfsmittel, DateiDialogZeigtFilterLeerenNamenUndGanzeSpalten) {
  ASSERT_TRUE(QDir(verzeichnis()).mkpath("Unterverzeichnis"));
  QFile f(verzeichnis() + "/Liste vom Dezember.dlf");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(4040, 'x'));
  f.close();
  setzeGemerktesListenverzeichnis(verzeichnis());
  test::echtenDateidialogPruefen(
      verzeichnis(), 2,
      [] {
        QString datei;
        EXPECT_FALSE(DateiDialog("Liste aus Datei laden", "dlf", datei, "Dustbane!", 1));
      },
      [&](QFileDialog& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Liste aus Datei laden");
        EXPECT_EQ(dlg.nameFilters(), QStringList{"Dustbane!-Dateien (*.dlf)"});
        // These object names belong to Qt's own widget dialog; a native dialog would have no such
        // children.
        auto* name = dlg.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), "");
        QAbstractItemView* ansicht = dlg.findChild<QTreeView*>("treeView");
        ASSERT_NE(ansicht, nullptr);
        EXPECT_TRUE(ansicht->isVisible());
        // Size, type and date are shown whole, and the names keep at least the rest.
        auto* baum = static_cast<QTreeView*>(ansicht);
        for (int spalte = 1; spalte <= 3; ++spalte)
          EXPECT_GE(baum->columnWidth(spalte), ansicht->sizeHintForColumn(spalte)) << "column " << spalte;
        int summe = 0;
        for (int spalte = 0; spalte <= 3; ++spalte) summe += baum->columnWidth(spalte);
        // The four columns together fill the view to within 2 pixels and may not exceed it, so no
        // horizontal scrolling is needed.
        EXPECT_GE(summe, ansicht->viewport()->width() - 2);
        EXPECT_LE(summe, ansicht->viewport()->width()) << "no column pushed out of sight";
      });
}

TEST_F(Hilfsmittel, DateidialogeBeginnenBeimProgrammOderDaheim) {
  // The build tree: the program's directory; an installation's bin/: home.
  EXPECT_EQ(Dateistartverzeichnis(), QCoreApplication::applicationDirPath());
  ASSERT_TRUE(QDir(verzeichnis()).mkpath("bin"));
  const QString bin = verzeichnis() + "/bin";
  EXPECT_EQ(dateistartverzeichnisFuer(bin, "/home/anna"), bin);
  // A lib/dustbane beside bin is what marks an installation; bin alone, as checked above, does
  // not.
  ASSERT_TRUE(QDir(verzeichnis()).mkpath("lib/dustbane"));
  EXPECT_EQ(dateistartverzeichnisFuer(bin, "/home/anna"), "/home/anna");
}

TEST_F(Hilfsmittel, PositivDifferenz) {
  // The difference is taken only when a is greater than b; otherwise a comes back unchanged. So
  // 5000 and 3250 give 1750, but equal values give 3250 and not 0.
  const struct {
    int a, b, ergebnis;
  } faelle[] = {{5000, 3250, 1750}, {3250, 3250, 3250}, {2000, 3250, 2000}, {0, 10, 0}, {10, -5, 15}};
  for (const auto& f : faelle) EXPECT_EQ(PositivDifferenz(f.a, f.b), f.ergebnis) << f.a << " " << f.b;
}

// ------------------------------------------------------------------ lamps

TEST_F(Hilfsmittel, LampenZeigenGruenOderRot) {
  QLabel lampe;
  lampe.setFixedSize(20, 20);
  EXPECT_FALSE(LampeIstGruen(&lampe));
  // Going green, red, green covers the change in both directions on the same label.
  for (bool an : {true, false, true}) {
    LampeSetzen(&lampe, an);
    EXPECT_EQ(LampeIstGruen(&lampe), an);
    const QImage bild = lampe.pixmap().toImage();
    ASSERT_FALSE(bild.isNull());
    EXPECT_EQ(bild.width(), 20);
    const QColor mitte = bild.pixelColor(bild.width() / 2, bild.height() * 2 / 3);
    if (an)
      EXPECT_GT(mitte.green(), mitte.red() + 60);
    else
      EXPECT_GT(mitte.red(), mitte.green() + 60);
    // Round and antialiased: the corners are clear, the rim is partly covered.
    EXPECT_EQ(bild.pixelColor(0, 0).alpha(), 0);
    bool halbdeckend = false;
    // Row 3 of the 20 crosses the rim near the top, where an antialiased circle must have pixels
    // that are neither clear nor opaque.
    for (int x = 0; x < bild.width(); ++x) {
      const int alpha = bild.pixelColor(x, 3).alpha();
      halbdeckend = halbdeckend || (alpha > 0 && alpha < 255);
    }
    EXPECT_TRUE(halbdeckend);
  }
  // A null label is accepted: setting it does nothing harmful, and it reads as not green.
  LampeSetzen(nullptr, true);
  EXPECT_FALSE(LampeIstGruen(nullptr));
}

// -------------------------------------------------------------- hourglass

TEST_F(Hilfsmittel, SanduhrStelltDenZeigerWiederHer) {
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    Sanduhr aussen;
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    { Sanduhr innen; }
    // Qt stacks override cursors, so the inner hourglass may remove only its own entry and the
    // outer one must still be showing.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Hilfsmittel, TwipsUndPixel) {
  const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
  // 1440 twips make one inch, so the result is the screen's dots per inch.
  EXPECT_EQ(twipsZuPixelX(1440), qRound(dpi));
  EXPECT_EQ(twipsZuPixelX(0), 0);
  // Pixels must survive the way to twips and back, or saved column widths would drift with each
  // save and load. At 96 dpi 17 pixels are 255 twips and come back as 17.
  for (int px : {0, 1, 17, 600, 1999}) EXPECT_EQ(twipsZuPixelX(pixelZuTwipsX(px)), px) << px;
  EXPECT_EQ(twipsZuPixelY(pixelZuTwipsY(333)), 333);
}

}  // namespace
}  // namespace dust
