// SPDX-License-Identifier: GPL-3.0-or-later
// The print preview and the page-range dialog as the user works them, and
// print runs into a PDF file read back with poppler.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTableView>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QGuiApplication>
#include <QToolButton>

#include "app/print/drucker.h"
#include "app/print/frmdrucken.h"
#include "app/print/frmdruckliste.h"
#include "app/common/einstellungen.h"
#include "app/shell/frmmain.h"
#include "app/common/hilfsmittel.h"
#include "tests/print/druckhilfen.h"
#include "tests/support/bildschirm.h"

namespace dust {
namespace {

using test::imModalen;
using test::probeliste;

class Druckvorschau : public test::Druckumgebung {
 protected:
  // Lines per page of a preview of the default size (title line included).
  int zeilenJeSeite() {
    frmTabelle* l = probeliste(1);
    frmDruckListe f(l, haupt.get());
    const int z = f.zeilenProSeite();
    f.reject();
    l->schliessen();
    return z;
  }
  // Leaves a margin field as the user does: the focus comes and goes.
  static void feldVerlassen(QLineEdit* feld, const QString& text) {
    QFocusEvent hinein(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(feld, &hinein);
    feld->setText(text);
    QFocusEvent hinaus(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(feld, &hinaus);
  }
  QStringList meldungstexte() const {
    QStringList t;
    for (const Meldungsanfrage& a : protokollierteMeldungen()) t << a.text;
    return t;
  }
};

TEST_F(Druckvorschau, OnePageDisablesThePageButtons) {
  antworteMeldungen(Antwort::Ok);
  frmDruckListe f(probeliste(3), haupt.get());
  f.show();
  EXPECT_EQ(f.windowTitle(), "Druckvorschau");
  EXPECT_EQ(f.objectName(), "frmDruckListe");
  EXPECT_EQ(f.SSSeite()->text(), "1/1");
  EXPECT_FALSE(f.BtnNaechsteSeite()->isEnabled());
  EXPECT_FALSE(f.BtnVorherigeSeite()->isEnabled());
  // The margin fields show the defaults of a first run: 10 mm on every side.
  for (QLineEdit* feld : {f.EDLinks(), f.EDOben(), f.EDRechts(), f.EDUnten()}) EXPECT_EQ(feld->text(), "10");
  f.naechsteSeite();
  f.vorherigeSeite();
  EXPECT_EQ(meldungstexte(), QStringList({"Letzte Seite erreicht!", "Erste Seite erreicht!"}));
  EXPECT_EQ(f.aktuelleSeite(), 0);
}

TEST_F(Druckvorschau, PagingThroughThreePages) {
  antworteMeldungen(Antwort::Ok);
  const int z = zeilenJeSeite();
  ASSERT_GT(z, 5);
  frmDruckListe f(probeliste(2 * (z - 1) + 1), haupt.get());
  f.show();
  EXPECT_EQ(f.SSSeite()->text(), "1/3");
  ASSERT_TRUE(f.BtnNaechsteSeite()->isEnabled());
  f.BtnNaechsteSeite()->click();
  f.BtnNaechsteSeite()->click();
  EXPECT_EQ(f.SSSeite()->text(), "3/3");
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
  f.BtnNaechsteSeite()->click();
  EXPECT_EQ(meldungstexte(), QStringList({"Letzte Seite erreicht!"}));
  EXPECT_EQ(f.SSSeite()->text(), "3/3");
  f.BtnVorherigeSeite()->click();
  EXPECT_EQ(f.SSSeite()->text(), "2/3");
}

TEST_F(Druckvorschau, WindowSizeLimitsAndPageFitting) {
  frmDruckListe f(probeliste(3), haupt.get());
  f.show();
  f.resize(20, 20);
  test::ereignisseVerarbeiten(20);
  EXPECT_GE(pixelZuTwipsX(f.width()), 3990);
  EXPECT_GE(pixelZuTwipsY(f.height()), 3990);

  struct Fall {
    int breite, hoehe;  // twips
    bool fuelltBreite;
  };
  for (const Fall fall : {Fall{5000, 14000, true}, Fall{14000, 5000, false}}) {
    f.resize(twipsZuPixelX(fall.breite), twipsZuPixelY(fall.hoehe));
    test::ereignisseVerarbeiten(20);
    const QRect bg = f.BildHintergrund()->geometry(), seite = f.Seite()->geometry();
    const int rand = twipsZuPixelX(300);
    if (fall.fuelltBreite) {
      // Full width minus the border, centred from top to bottom.
      EXPECT_NEAR(seite.width(), bg.width() - 2 * rand, 2);
      EXPECT_NEAR(seite.top(), (bg.height() - seite.height()) / 2, 2);
    } else {
      EXPECT_NEAR(seite.height(), bg.height() - 2 * rand, 2);
      EXPECT_NEAR(seite.left(), (bg.width() - seite.width()) / 2, 2);
    }
    // The page keeps the paper's proportions; the shadow lies below right of it.
    EXPECT_NEAR(double(seite.height()) / seite.width(), 297.0 / 210.0, 0.02);
    EXPECT_EQ(f.SeiteSchatten()->size(), seite.size());
    EXPECT_GT(f.SeiteSchatten()->x(), seite.x());
  }
}

TEST_F(Druckvorschau, MarginFieldsAreCheckedWhenLeftChanged) {
  frmDruckListe f(probeliste(3), haupt.get());
  f.show();
  antworteMeldungen(Antwort::Ok);
  // Unchanged text: no check, no message.
  feldVerlassen(f.EDLinks(), "10");
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
  // One beyond the limit: refused, the layout keeps its values.
  feldVerlassen(f.EDLinks(), "201");
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].text, "Der linke Abstand muß kleiner als 201 mm sein!");
  EXPECT_EQ(protokollierteMeldungen()[0].titel, kProgrammTitel);
  EXPECT_FLOAT_EQ(f.layout().links, 10);
  // Leaving the refused text once more checks it once more.
  QFocusEvent hinaus(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(f.EDLinks(), &hinaus);
  EXPECT_EQ(protokollierteMeldungen().size(), 2);
  // The limit itself is taken: an area of width 0.
  meldungsprotokollLeeren();
  feldVerlassen(f.EDLinks(), "200");
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
  EXPECT_FLOAT_EQ(f.layout().breite, 0);
  feldVerlassen(f.EDLinks(), "30");
  feldVerlassen(f.EDUnten(), "40");
  EXPECT_FLOAT_EQ(f.layout().links, 30);
  EXPECT_FLOAT_EQ(f.layout().rechts(), 10);
  EXPECT_FLOAT_EQ(f.layout().unten(), 40);
  EXPECT_EQ(f.EDRechts()->text(), "10");
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
  // Enter moves on like Tab.
  QApplication::setActiveWindow(&f);
  f.EDLinks()->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), f.EDLinks());
  QTest::keyClick(f.EDLinks(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), f.EDOben());
  // Only digits reach a field; anything else is dropped with a beep.
  const int toene = anzahlSignaltoene();
  f.EDOben()->setFocus();
  QTest::keyClicks(f.EDOben(), "1x");
  EXPECT_EQ(anzahlSignaltoene(), toene + 1);
  EXPECT_FALSE(f.EDOben()->text().contains('x'));
}

TEST_F(Druckvorschau, DraggingThePrintAreaWithTheMouse) {
  frmDruckListe f(probeliste(3), haupt.get());
  f.resize(twipsZuPixelX(9000), twipsZuPixelY(11000));
  f.show();
  test::ereignisseVerarbeiten(20);
  QWidget* seite = f.Seite();
  const auto punkt = [&f](double x, double y) {
    // Twips of the page surface to its pixels.
    return QPoint(twipsZuPixelX(int(x)), twipsZuPixelY(int(y)));
  };
  const Vorschauabbildung a = f.abbildung();
  const double mmJePixel = 210.0 / seite->width();
  // Move: grab the middle, drag 12 pixels to the right and 6 up.
  const QPoint mitte = punkt(a.links + a.flaecheBreite / 2, a.oben + a.flaecheHoehe / 2);
  QTest::mouseMove(seite, mitte);
  QTest::mousePress(seite, Qt::LeftButton, {}, mitte);
  EXPECT_EQ(seite->cursor().shape(), Qt::SizeAllCursor);
  QTest::mouseMove(seite, mitte + QPoint(6, -3));
  QTest::mouseRelease(seite, Qt::LeftButton, {}, mitte + QPoint(12, -6));
  ASSERT_LT(12 * mmJePixel, 10);
  EXPECT_NEAR(f.layout().links, 10 + 12 * mmJePixel, 0.5);
  EXPECT_NEAR(f.layout().rechts(), 10 - 12 * mmJePixel, 0.5);
  EXPECT_NEAR(f.layout().oben, 10 - 6 * mmJePixel, 0.5);
  EXPECT_NEAR(f.layout().breite, 190, 0.1);
  EXPECT_EQ(f.EDLinks()->text(), QString::number(qRound(f.layout().links)));
  // Far beyond the top left edge: the area stops at the edge of the page.
  const Vorschauabbildung b = f.abbildung();
  const QPoint mitte2 = punkt(b.links + b.flaecheBreite / 2, b.oben + b.flaecheHoehe / 2);
  QTest::mouseMove(seite, mitte2);
  QTest::mousePress(seite, Qt::LeftButton, {}, mitte2);
  QTest::mouseRelease(seite, Qt::LeftButton, {}, mitte2 - QPoint(2000, 2000));
  EXPECT_NEAR(f.layout().links, 0, 0.01);
  EXPECT_NEAR(f.layout().oben, 0, 0.01);
  EXPECT_EQ(f.EDLinks()->text(), "0");
  // The bottom right corner pulled up and left; an inverted drag changes nothing.
  const Vorschauabbildung c = f.abbildung();
  const QPoint ecke = punkt(c.links + c.flaecheBreite - 20, c.oben + c.flaecheHoehe - 20);
  QTest::mouseMove(seite, ecke);
  EXPECT_EQ(seite->cursor().shape(), Qt::SizeFDiagCursor);
  QTest::mousePress(seite, Qt::LeftButton, {}, ecke);
  EXPECT_EQ(seite->cursor().shape(), Qt::CrossCursor);
  QTest::mouseRelease(seite, Qt::LeftButton, {}, ecke - QPoint(50, 100));
  const float breite = f.layout().breite;
  EXPECT_NEAR(breite, 190 - 50 * mmJePixel, 1.0);
  EXPECT_NEAR(f.layout().links, 0, 0.01);
  const QPoint ecke2 = punkt(f.abbildung().links + f.abbildung().flaecheBreite, f.abbildung().oben + 10);
  QTest::mouseMove(seite, ecke2);
  EXPECT_EQ(seite->cursor().shape(), Qt::SizeBDiagCursor);
  QTest::mousePress(seite, Qt::LeftButton, {}, ecke2);
  QTest::mouseRelease(seite, Qt::LeftButton, {}, QPoint(-5, ecke2.y()));
  EXPECT_FLOAT_EQ(f.layout().breite, breite);
  EXPECT_EQ(seite->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(Druckvorschau, PageRangeDialog) {
  struct Fall {
    const char* von;
    const char* bis;
    bool alles;
    const char* meldung;  // nullptr: accepted
    int ergebnisVon, ergebnisBis;
  };
  const Fall faelle[] = {
      {"1", "5", false, nullptr, 1, 5},
      {"2", "3", false, nullptr, 2, 3},
      {"0", "3", false, "Die Seitennummer der ersten Seite muß größer als 0 sein!", 0, 0},
      {"1", "6", false, "Die Seitennummer der letzten Seite muß kleiner als 6 sein!", 0, 0},
      {"0", "9", true, nullptr, 1, 5},  // "Alles" needs no range
      {"4", "2", false, nullptr, 4, 2},  // checked, but it holds no page
  };
  antworteMeldungen(Antwort::Ok);
  for (const Fall& fall : faelle) {
    meldungsprotokollLeeren();
    frmDrucken d(QStringLiteral("2/5"));
    d.show();
    EXPECT_EQ(d.windowTitle(), "Drucken");
    EXPECT_EQ(d.EDVonSeite()->text(), "1");
    EXPECT_EQ(d.EDBisSeite()->text(), "5");
    EXPECT_FALSE(d.allesGewaehlt());
    EXPECT_TRUE(LampeIstGruen(d.PicSeiten()));
    d.EDVonSeite()->setText(fall.von);
    d.EDBisSeite()->setText(fall.bis);
    if (fall.alles) {
      QTest::mouseClick(d.PicAlles(), Qt::LeftButton);
      EXPECT_TRUE(LampeIstGruen(d.PicAlles()));
    }
    d.BtnOk()->click();
    if (fall.meldung) {
      ASSERT_EQ(protokollierteMeldungen().size(), 1) << fall.meldung;
      EXPECT_EQ(protokollierteMeldungen()[0].text, QString::fromUtf8(fall.meldung));
      EXPECT_EQ(protokollierteMeldungen()[0].titel, "Fehler");
      EXPECT_TRUE(d.isVisible());
      // Cancelling after the error hands back nothing.
      d.BtnAbbruch()->click();
    } else {
      EXPECT_TRUE(protokollierteMeldungen().isEmpty());
    }
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.von(), fall.ergebnisVon) << fall.von;
    EXPECT_EQ(d.bis(), fall.ergebnisBis) << fall.bis;
  }
  // A range field chooses the range; its keys pass the digit filter.
  frmDrucken d(QStringLiteral("1/1"));
  d.show();
  QTest::mouseClick(d.PicAlles(), Qt::LeftButton);
  ASSERT_TRUE(d.allesGewaehlt());
  QTest::mouseClick(d.PicSeiten(), Qt::LeftButton);
  EXPECT_FALSE(d.allesGewaehlt());
  meldungsprotokollLeeren();
  d.EDBisSeite()->setText("");
  QTest::keyClicks(d.EDBisSeite(), "1a");
  EXPECT_EQ(d.EDBisSeite()->text(), "1");
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_TRUE(protokollierteMeldungen()[0].text.startsWith("Erlaubte Zeichen : 0,1,2"));
}

// Makes a window the active one and waits for it, as the keyboard needs.
void aktivieren(QWidget& w) {
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTRY_VERIFY(QApplication::activeWindow() == &w);
  test::ereignisseVerarbeiten(10);
}

TEST_F(Druckvorschau, PrintingByKeyboardAlone) {
  antworteMeldungen(Antwort::Ok);
  const int z = zeilenJeSeite();
  frmTabelle* liste = probeliste(2 * (z - 1) + 1);  // three pages
  int einrichtungen = 0;
  setzeDruckereinrichtungBeantworter([&einrichtungen](QPrinter&) { return ++einrichtungen, false; });
  bool vorschauOffen = false, bereichOffen = false;
  QStringList gesehen;
  imModalen<frmDruckListe>(
      [&](frmDruckListe& f) {
        aktivieren(f);
        // Tab reaches every control of the strip, in the order it reads.
        f.TBtnDrucken()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 9; ++i) {
          gesehen << QApplication::focusWidget()->objectName();
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(QApplication::focusWidget(), f.TBtnDrucken())
            << "round the window, not to " << QApplication::focusWidget()->objectName().toStdString();
        // The page keys, and Alt with the initials.
        QTest::keyClick(&f, Qt::Key_PageDown);
        QTRY_COMPARE(f.SSSeite()->text(), QStringLiteral("2/3"));
        QTest::keyClick(&f, Qt::Key_N, Qt::AltModifier);
        QTRY_COMPARE(f.SSSeite()->text(), QStringLiteral("3/3"));
        QTest::keyClick(&f, Qt::Key_V, Qt::AltModifier);
        QTRY_COMPARE(f.SSSeite()->text(), QStringLiteral("2/3"));
        QTest::keyClick(&f, Qt::Key_PageUp);
        QTRY_COMPARE(f.SSSeite()->text(), QStringLiteral("1/3"));
        // The printer setup by its shortcut, and by Enter on its focused button.
        QTest::keyClick(&f, Qt::Key_E, Qt::AltModifier);
        QTRY_COMPARE(einrichtungen, 1);
        f.BtnDruckereinrichtung()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.BtnDruckereinrichtung(), Qt::Key_Return);
        QTRY_COMPARE(einrichtungen, 2);
        // Alt+D prints: "Alles" chosen with the arrow key, Enter takes it.
        imModalen<frmDrucken>(
            [&](frmDrucken& d) {
              bereichOffen = true;
              aktivieren(d);
              ASSERT_NE(QApplication::focusWidget(), nullptr);
              EXPECT_EQ(QApplication::focusWidget(), d.lblSeiten()) << QApplication::focusWidget()->objectName().toStdString();
              QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
              EXPECT_TRUE(d.allesGewaehlt());
              EXPECT_TRUE(LampeIstGruen(d.PicAlles()));
              EXPECT_EQ(QApplication::focusWidget(), d.lblAlles());
              QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            },
            &bereichOffen);
        QTest::keyClick(&f, Qt::Key_D, Qt::AltModifier);
      },
      &vorschauOffen);
  liste->TBtnDrucken()->click();
  EXPECT_TRUE(vorschauOffen);
  EXPECT_TRUE(bereichOffen);
  EXPECT_EQ(gesehen, QStringList({"TBtnDrucken", "BtnDruckereinrichtung", "BtnVorherigeSeite", "BtnNaechsteSeite",
                                  "EDLinks", "EDOben", "EDRechts", "EDUnten", "TBtnAbbruch"}));
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
  EXPECT_EQ(test::pdfSeiten(pdf), 3);
}

TEST_F(Druckvorschau, PageRangeDialogByKeyboard) {
  antworteMeldungen(Antwort::Ok);
  {
    frmDrucken d(QStringLiteral("1/4"));
    d.show();
    aktivieren(d);
    EXPECT_EQ(d.lblAlles()->text(), "A&lles");
    EXPECT_EQ(d.lblSeiten()->text(), "&Seiten");
    // The accelerators, and the arrows round the group.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(d.allesGewaehlt());
    EXPECT_EQ(QApplication::focusWidget(), d.lblAlles());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    EXPECT_FALSE(d.allesGewaehlt());
    EXPECT_TRUE(LampeIstGruen(d.PicSeiten()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_TRUE(d.allesGewaehlt());
    // Passing through the range fields keeps "Alles"; a digit typed there takes the range.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d.EDVonSeite());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d.EDBisSeite());
    EXPECT_TRUE(d.allesGewaehlt());
    d.EDBisSeite()->selectAll();
    QTest::keyClicks(d.EDBisSeite(), "3");
    EXPECT_FALSE(d.allesGewaehlt());
    QTest::keyClick(d.EDBisSeite(), Qt::Key_Return);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.von(), 1);
    EXPECT_EQ(d.bis(), 3);
  }
  // Esc cancels from every field, without a word about allowed characters.
  for (int feld = 0; feld < 2; ++feld) {
    frmDrucken d(QStringLiteral("1/4"));
    d.show();
    aktivieren(d);
    QLineEdit* f = feld == 0 ? d.EDVonSeite() : d.EDBisSeite();
    f->setFocus();
    QTest::keyClick(f, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible()) << feld;
    EXPECT_EQ(d.bis(), 0);
  }
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
}

TEST_F(Druckvorschau, OnPaperTheNarrowColumnsFitTheirTextsAndNameTakesTheRest) {
  frmTabelle* liste = probeliste(3);
  auto* sw = qobject_cast<QMdiSubWindow*>(liste->parentWidget());
  ASSERT_NE(sw, nullptr);
  struct Fall {
    const char* was;
    std::function<void()> vorher;
  };
  const Fall faelle[] = {
      // A wide list window: "Name" fills it, wider than the paper's rest.
      {"Name füllt ein breites Fenster",
       [&] {
         haupt->resize(1900, 900);
         sw->showMaximized();
         test::ereignisseVerarbeiten();
         ASSERT_TRUE(SpalteFuellt(liste->Liste(), 1));
       }},
      // A narrow width the user gave "Name", and wide narrow columns.
      {"eigene Breiten",
       [&] {
         liste->Liste()->setColumnWidth(1, twipsZuPixelX(1500));
         for (int c : {0, 2, 3, 4}) liste->Liste()->setColumnWidth(c, twipsZuPixelX(4000));
         ASSERT_FALSE(SpalteFuellt(liste->Liste(), 1));
       }},
  };
  for (const Fall& fall : faelle) {
    fall.vorher();
    frmDruckListe f(liste, haupt.get());
    f.show();
    EXPECT_EQ(f.druckliste().restspalte, 1) << fall.was;
    const Seitengeometrie d = f.druckgeometrie();
    const Seitengeometrie v = f.vorschaugeometrie();
    ASSERT_EQ(d.spalten.gezeigt, 5) << fall.was;
    // The narrow columns are as wide as their widest text with a blank on either side.
    const Druckschrift& schrift = f.druckschrift();
    const QStringList breitest{" 3", "", "1002", "24.12.25", "18:05"};
    const QStringList titel{"Nr.", "", "Größe ", "Datum", "Zeit"};
    for (int c : {0, 2, 3, 4}) {
      const double text = std::max(schrift.breite(breitest[c]), schrift.breite(titel[c])) + 2 * schrift.breite(" ");
      EXPECT_EQ(d.spaltenMm[size_t(c)], int(std::ceil(text - 1e-6))) << fall.was << " column " << c;
    }
    // "Name" takes the rest of the area, on paper and in the preview alike.
    EXPECT_EQ(d.spalten.grenzen.back(), int(std::floor(d.links + d.breite + 1e-4))) << fall.was;
    for (std::size_t i = 0; i < d.spalten.grenzen.size(); ++i)
      EXPECT_NEAR(v.spalten.grenzen[i], d.spalten.grenzen[i] * f.abbildung().massstabX, 0.5) << fall.was;
    EXPECT_EQ(v.aufteilung.seiten, d.aufteilung.seiten);
    f.reject();
  }
  liste->schliessen();
}

TEST_F(Druckvorschau, ThePreviewShowsWhatThePrinterPrints) {
  frmTabelle* liste = probeliste(12);
  for (QSize groesse : {QSize(7000, 9000), QSize(12000, 8000)}) {
    frmDruckListe f(liste, haupt.get());
    f.resize(twipsZuPixelX(groesse.width()), twipsZuPixelY(groesse.height()));
    f.show();
    test::ereignisseVerarbeiten(20);
    // The preview page drawn into a PDF of the screen's resolution, so its texts can be read.
    const QString vorschau = verzeichnis() + QStringLiteral("/vorschau.pdf");
    {
      QPdfWriter w(vorschau);
      const int dpi = f.Seite()->logicalDpiX();
      w.setResolution(dpi);
      w.setPageMargins(QMarginsF(0, 0, 0, 0));
      w.setPageSize(QPageSize(QSizeF(f.Seite()->width() * 72.0 / dpi, f.Seite()->height() * 72.0 / dpi),
                              QPageSize::Point));
      QPainter p(&w);
      f.Seite()->render(&p);
    }
    ASSERT_TRUE(f.seitenDrucken(Drucker(), 1, 1));
    const std::vector<test::PdfWort> gezeigt = test::pdfWoerter(vorschau), gedruckt = test::pdfWoerter(pdf);
    ASSERT_EQ(gedruckt.size(), 5u + 12 * 5) << "titles and 12 rows of 5 cells";
    ASSERT_EQ(gezeigt.size(), gedruckt.size());
    for (std::size_t i = 0; i < gedruckt.size(); ++i) {
      // The same characters at the same places of the sheet (a pixel of the preview is about 0.4 %).
      EXPECT_EQ(gezeigt[i].text, gedruckt[i].text) << i;
      EXPECT_NEAR(gezeigt[i].links, gedruckt[i].links, 0.006) << gedruckt[i].text.toStdString();
      EXPECT_NEAR(gezeigt[i].rechts, gedruckt[i].rechts, 0.006) << gedruckt[i].text.toStdString();
      EXPECT_NEAR(gezeigt[i].oben, gedruckt[i].oben, 0.006) << gedruckt[i].text.toStdString();
    }
    // Each path keeps its start and its file name, within its column.
    const Seitengeometrie d = f.druckgeometrie();
    const double nameRechts = d.spalten.grenzen[2] / 210.0;
    for (int r = 1; r <= 12; ++r) {
      const test::PdfWort& pfad = gedruckt[size_t(5 * r + 1)];
      EXPECT_TRUE(pfad.text.startsWith("/home/anna/projekte/")) << pfad.text.toStdString();
      EXPECT_TRUE(pfad.text.endsWith(QStringLiteral("/zeile%1.bak").arg(r))) << pfad.text.toStdString();
      EXPECT_TRUE(pfad.text.contains(QChar(0x2026))) << pfad.text.toStdString();
      EXPECT_LT(pfad.rechts, nameRechts) << pfad.text.toStdString();
    }
    f.reject();
    QFile::remove(pdf);
  }
  liste->schliessen();
}

TEST_F(Druckvorschau, PrintingPagesTwoToThreeOfFive) {
  const int z = zeilenJeSeite();
  frmTabelle* liste = probeliste(4 * (z - 1) + 3);
  bool vorschauOffen = false, bereichOffen = false;
  QPointer<frmDruckListe> vorschau;
  imModalen<frmDruckListe>(
      [&](frmDruckListe& f) {
        vorschau = &f;
        EXPECT_EQ(f.SSSeite()->text(), "1/5");
        f.BtnNaechsteSeite()->click();
        imModalen<frmDrucken>(
            [&](frmDrucken& d) {
              bereichOffen = true;
              EXPECT_EQ(d.EDBisSeite()->text(), "5");
              d.EDVonSeite()->setText("2");
              d.EDBisSeite()->setText("3");
              d.BtnOk()->click();
            },
            &bereichOffen);
        f.TBtnDrucken()->click();
      },
      &vorschauOffen);
  liste->TBtnDrucken()->click();  // returns when the preview has closed
  EXPECT_TRUE(vorschauOffen);
  EXPECT_TRUE(bereichOffen);
  test::ereignisseVerarbeiten(20);
  EXPECT_TRUE(vorschau.isNull());
  EXPECT_EQ(ZuDruckendeListe(), liste);
  ASSERT_TRUE(QFile::exists(pdf));
  EXPECT_EQ(test::pdfSeiten(pdf), 2);
  const QString text = test::pdfText(pdf);
  EXPECT_EQ(text.count("Name"), 2) << text.toStdString();
  // Page 2 begins with the row after the first page's rows, page 3 ends before
  // page 4's (row r has the size 999 + r).
  const auto groesse = [](int zeile) { return QStringLiteral(" %1 ").arg(999 + zeile); };
  EXPECT_TRUE(text.contains(groesse(z))) << text.toStdString();
  EXPECT_FALSE(text.contains(groesse(z - 1)));
  EXPECT_TRUE(text.contains(groesse(3 * (z - 1))));
  EXPECT_FALSE(text.contains(groesse(3 * (z - 1) + 1)));
  // A long path keeps its start and its file name; its middle gives way.
  EXPECT_EQ(text.count("/home/anna/"), 2 * (z - 1)) << text.toStdString();
  EXPECT_EQ(text.count(QChar(0x2026)), 2 * (z - 1));
  for (int r : {z, 3 * (z - 1)}) EXPECT_TRUE(text.contains(QStringLiteral("/zeile%1.bak").arg(r))) << r;
  EXPECT_FALSE(text.contains("verschachteltes"));
  // The layout was saved on closing.
  EXPECT_EQ(IniLesen("Drucken", "ListeLinks", ""), "10");
  EXPECT_EQ(IniLesen("Drucken", "ListePapierbreite", ""), "210");
}

TEST_F(Druckvorschau, CancellingTheRangeAfterAnErrorPrintsNothing) {
  antworteMeldungen(Antwort::Ok);
  frmDruckListe f(probeliste(3), haupt.get());
  f.show();
  bool offen = false;
  imModalen<frmDrucken>(
      [](frmDrucken& d) {
        d.EDVonSeite()->setText("0");
        d.BtnOk()->click();
        d.BtnAbbruch()->click();
      },
      &offen);
  f.TBtnDrucken()->click();
  EXPECT_TRUE(offen);
  EXPECT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_FALSE(QFile::exists(pdf));
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(f.EDBisSeite()->text(), "0");
}

TEST_F(Druckvorschau, ClosingSavesSizeAndLayoutForTheNextOpening) {
  {
    frmDruckListe f(probeliste(3), haupt.get());
    f.show();
    f.resize(twipsZuPixelX(7000), twipsZuPixelY(6000));
    test::ereignisseVerarbeiten(20);
    feldVerlassen(f.EDOben(), "25");
    QTest::keyClick(&f, Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
  }
  EXPECT_NEAR(IniZahl("DruckVorschau", "Width", "0"), 7000, 20);
  EXPECT_NEAR(IniZahl("DruckVorschau", "Height", "0"), 6000, 20);
  EXPECT_EQ(IniLesen("Drucken", "ListeOben", ""), "25");
  EXPECT_EQ(IniLesen("Drucken", "ListeUnten", ""), "10");
  frmDruckListe g(probeliste(3), haupt.get());
  EXPECT_NEAR(pixelZuTwipsX(g.width()), 7000, 20);
  EXPECT_EQ(g.EDOben()->text(), "25");
}

TEST_F(Druckvorschau, ASizeStoredOnALargerScreenFitsWithItsFrame) {
  if (!test::aufBildschirmen({{800, 600}, {1024, 768}, {1024, 768, 1.5}, {1024, 768, 2}})) return;
  const QRect frei = QGuiApplication::primaryScreen()->availableGeometry();
  for (const auto& [breite, hoehe] : {std::pair{9600, 10245}, std::pair{16000, 14000}, std::pair{4000, 4000}}) {
    SCOPED_TRACE(std::to_string(breite) + "x" + std::to_string(hoehe));
    schreibeIni(QStringLiteral("[DruckVorschau]\r\nWidth=%1\r\nHeight=%2\r\n").arg(breite).arg(hoehe).toUtf8());
    frmDruckListe f(probeliste(3), haupt.get());
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    test::ereignisseVerarbeiten(50);
    EXPECT_LT(f.frameGeometry().top(), f.geometry().top());
    EXPECT_TRUE(frei.contains(f.frameGeometry()))
        << f.frameGeometry().x() << "," << f.frameGeometry().y() << " " << f.frameGeometry().width() << "x"
        << f.frameGeometry().height() << " on " << frei.width() << "x" << frei.height();
    // The close button and the whole page are within reach.
    EXPECT_TRUE(frei.contains(QRect(f.TBtnAbbruch()->mapToGlobal(QPoint(0, 0)), f.TBtnAbbruch()->size())));
    // A size that fits is kept.
    if (twipsZuPixelX(breite) + 20 < frei.width() && twipsZuPixelY(hoehe) + 20 < frei.height()) {
      EXPECT_EQ(f.size(), QSize(twipsZuPixelX(breite), twipsZuPixelY(hoehe)));
    }
    f.reject();
  }
}

TEST_F(Druckvorschau, RefusalsBeforeThePreviewOpens) {
  // Each step refuses before the preview opens; a preview that opened
  // anyway is closed and fails the test instead of waiting for a user.
  test::OhneModalesFenster ohneVorschau;
  antworteMeldungen(Antwort::Ok);
  frmTabelle* liste = probeliste(3);
  // A list font the printer does not have.
  zustand().Schrift.name = QStringLiteral("Zierschrift");
  liste->TBtnDrucken()->click();
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].text, "Die Schriftart Zierschrift existiert nicht als Druckerschriftart!");
  EXPECT_EQ(protokollierteMeldungen()[0].symbol, MeldungSymbol::Stopp);
  EXPECT_EQ(haupt->findChild<frmDruckListe*>(), nullptr);
  // No printer to print on.
  zustand().Schrift.name = QStringLiteral("Arial");
  setzeDruckerschriften(QStringList{"Arial"});
  DruckerAlsPdf(QString());
  meldungsprotokollLeeren();
  haupt->menuEintrag("MnuDrucken")->trigger();
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].text, "Keine Druckausgabe möglich !");
  EXPECT_EQ(protokollierteMeldungen()[0].titel, "Fehler");
  // While a run works on the list, its print button does nothing.
  DruckerAlsPdf(pdf);
  meldungsprotokollLeeren();
  liste->setzeBeschaeftigt(true);
  liste->TBtnDrucken()->click();
  liste->setzeBeschaeftigt(false);
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
  EXPECT_EQ(haupt->findChild<frmDruckListe*>(), nullptr);
}

TEST_F(Druckvorschau, APrinterThatCannotBeOpenedIsReportedAndThePreviewStays) {
  antworteMeldungen(Antwort::Ok);
  DruckerAlsPdf(verzeichnis() + "/gibt/es/nicht/liste.pdf");
  frmDruckListe f(probeliste(3), haupt.get());
  f.show();
  bool offen = false;
  imModalen<frmDrucken>([](frmDrucken& d) { d.BtnOk()->click(); }, &offen);
  f.TBtnDrucken()->click();
  EXPECT_TRUE(offen);
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].text, "Keine Druckausgabe möglich !");
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(f.EDVonSeite()->text(), "0");
}

TEST_F(Druckvorschau, PrinterSetupScalesTheLayout) {
  frmDruckListe f(probeliste(3), haupt.get());
  f.show();
  // Cancelled: nothing changes.
  setzeDruckereinrichtungBeantworter([](QPrinter&) { return false; });
  f.BtnDruckereinrichtung()->click();
  EXPECT_FLOAT_EQ(f.layout().links, 10);
  // A3 instead of A4: the margins grow with the paper.
  setzeDruckereinrichtungBeantworter([](QPrinter& d) {
    d.setPageLayout(QPageLayout(QPageSize(QPageSize::A3), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    return true;
  });
  f.BtnDruckereinrichtung()->click();
  EXPECT_NEAR(f.layout().papierBreite, 297, 0.5);
  EXPECT_NEAR(f.layout().links, 10 * 297.0 / 210, 0.05);
  EXPECT_NEAR(f.layout().oben, 10 * 420.0 / 297, 0.05);
  EXPECT_EQ(f.EDLinks()->text(), "14");
  const QRect seite = f.Seite()->geometry();
  EXPECT_NEAR(double(seite.height()) / seite.width(), 420.0 / 297.0, 0.02);
  // The main window's command opens the same setup.
  bool gefragt = false;
  setzeDruckereinrichtungBeantworter([&gefragt](QPrinter&) { return gefragt = true, false; });
  haupt->menuEintrag("MnuDruckereinrichtung")->trigger();
  EXPECT_TRUE(gefragt);
}

TEST_F(Druckvorschau, ThePrinterSetupOffersNoPageRangeOfItsOwn) {
  frmDruckListe f(probeliste(3), haupt.get());
  f.show();
  bool offen = false;
  imModalen<QPrintDialog>(
      [](QPrintDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Druckereinrichtung");
        // Qt's own range ("Seiten von 1 bis 1"): the pages are chosen in "Drucken".
        auto* bereich = d.findChild<QWidget*>(QStringLiteral("gbPrintRange"));
        ASSERT_NE(bereich, nullptr) << "Qt's print dialog changed: look for its page range anew";
        EXPECT_TRUE(bereich->isHidden());
        // Still hidden when the dialog shows its options.
        for (QPushButton* b : d.findChildren<QPushButton*>())
          if (b->text().contains(QStringLiteral("Optionen")) || b->text().contains(QStringLiteral("Options")))
            b->click();
        test::ereignisseVerarbeiten(20);
        EXPECT_FALSE(bereich->isVisibleTo(&d));
        d.reject();
      },
      &offen);
  f.BtnDruckereinrichtung()->click();
  EXPECT_TRUE(offen);
  EXPECT_FLOAT_EQ(f.layout().links, 10);  // cancelled: nothing changed
}

TEST_F(Druckvorschau, TheMainMenuOpensThePreviewOfTheActiveList) {
  probeliste(3);
  bool offen = false;
  imModalen<frmDruckListe>([](frmDruckListe& f) { f.TBtnAbbruch()->click(); }, &offen);
  haupt->menuEintrag("MnuDrucken")->trigger();
  EXPECT_TRUE(offen);
  EXPECT_FALSE(QFile::exists(pdf));
}

}  // namespace
}  // namespace dust
