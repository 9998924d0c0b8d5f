// SPDX-License-Identifier: GPL-3.0-or-later
// The page layout as plain arithmetic: settings, margin checks, dragging the
// print area, columns and pages, and what a drawn page holds.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "app/print/drucklayout.h"
#include "app/common/einstellungen.h"
#include "tests/support/testumgebung.h"

namespace dust {
namespace {

using Layout = test::Testumgebung;

struct Raender {
  double links, oben, rechts, unten;
};

// A device of a printer's resolution to measure the list font on.
QImage druckerMit(int dpi) {
  QImage drucker(1, 1, QImage::Format_RGB32);
  drucker.setDotsPerMeterX(qRound(dpi / 0.0254));
  drucker.setDotsPerMeterY(qRound(dpi / 0.0254));
  return drucker;
}

void erwarteRaender(const PrintLayout& l, const Raender& r, const char* fall) {
  EXPECT_NEAR(l.links, r.links, 0.01) << fall;
  EXPECT_NEAR(l.oben, r.oben, 0.01) << fall;
  EXPECT_NEAR(l.rechts(), r.rechts, 0.01) << fall;
  EXPECT_NEAR(l.unten(), r.unten, 0.01) << fall;
}

TEST_F(Layout, LoadingFromTheSettings) {
  struct Fall {
    const char* was;
    const char* ini;
    float breite, hoehe;
    Raender raender;
  };
  const Fall faelle[] = {
      // Without a stored paper width every side is 10 mm, whatever is stored or the paper.
      {"ohne Papierbreite", "[Drucken]\nListeLinks=30\nListeRechts=40\n", 210, 297, {10, 10, 10, 10}},
      {"ohne Papierbreite, breites Papier", "", 420, 297, {10, 10, 10, 10}},
      {"Papierbreite 0", "[Drucken]\nListePapierbreite=0\nListeLinks=30\n", 210, 297, {10, 10, 10, 10}},
      // With a paper size, a missing right (bottom) margin is 100 (50) mm.
      {"ohne ListeRechts", "[Drucken]\nListePapierbreite=210\nListePapierhöhe=297\nListeLinks=15\nListeOben=12\n",
       210, 297, {15, 12, 100, 50}},
      {"alle Werte", "[Drucken]\nListePapierbreite=210\nListePapierhöhe=297\nListeLinks=15\nListeOben=12\n"
       "ListeRechts=20.5\nListeUnten=25\n", 210, 297, {15, 12, 20.5, 25}},
      // Twice as wide: left and right margin double, top and bottom stay.
      {"doppelt so breit", "[Drucken]\nListePapierbreite=210\nListePapierhöhe=297\nListeLinks=20\nListeOben=12\n"
       "ListeRechts=30\nListeUnten=25\n", 420, 297, {40, 12, 60, 25}},
      // The stored size is taken in whole millimetres before scaling.
      {"halb so hoch", "[Drucken]\nListePapierbreite=203.2\nListePapierhöhe=279.4\nListeLinks=10\nListeOben=20\n"
       "ListeRechts=10\nListeUnten=40\n", 203, 139.5, {10, 10, 10, 20}},
      // A stored width without a height scales the width only.
      {"ohne Papierhöhe", "[Drucken]\nListePapierbreite=105\nListeLinks=10\nListeOben=20\nListeRechts=10\n"
       "ListeUnten=40\n", 210, 297, {20, 20, 20, 40}},
  };
  for (const Fall& f : faelle) {
    schreibeIni(QByteArray(f.ini));
    const PrintLayout l = LayoutLaden(f.breite, f.hoehe);
    EXPECT_EQ(l.papierBreite, f.breite) << f.was;
    erwarteRaender(l, f.raender, f.was);
  }
}

TEST_F(Layout, SavingAndLoadingAgainKeepsTheMargins) {
  for (const Raender r : {Raender{10, 10, 10, 10}, Raender{12.345f, 7.5, 33.3f, 0}, Raender{0, 0, 0, 0}}) {
    PrintLayout l;
    l.papierBreite = 209.9f;
    l.papierHoehe = 296.8f;
    l.links = float(r.links);
    l.oben = float(r.oben);
    l.breite = float(l.papierBreite - r.links - r.rechts);
    l.hoehe = float(l.papierHoehe - r.oben - r.unten);
    LayoutSpeichern(l);
    erwarteRaender(LayoutLaden(209.9f, 296.8f), r, "gleicher Drucker");
  }
  const QString ini = QString::fromUtf8(leseIni());
  EXPECT_TRUE(ini.contains("ListePapierhöhe=296.8")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("ListePapierbreite=209.9")) << ini.toStdString();
}

TEST_F(Layout, ScalingAfterThePrinterSetup) {
  PrintLayout l{210, 297, 20, 10, 160, 267};
  // From A4 portrait to A3 portrait (twips): all four margins double with the area.
  LayoutSkalieren(l, 11906, 16838, 16838, 23811);
  EXPECT_NEAR(l.links, 28.28, 0.01);
  EXPECT_NEAR(l.breite, 226.28, 0.01);
  EXPECT_NEAR(l.oben, 14.14, 0.01);
  // A page of no size leaves the layout as it was.
  const PrintLayout vorher = l;
  LayoutSkalieren(l, 0, 0, 100, 100);
  EXPECT_EQ(l.links, vorher.links);
  EXPECT_EQ(l.hoehe, vorher.hoehe);
}

TEST(Randfelder, ChecksLimitsAndMessages) {
  struct Fall {
    Randfeld feld;
    Randwerte felder;  // what the four fields read
    QString meldung;   // empty: accepted
    Raender danach;
  };
  const PrintLayout a4{210, 297, 10, 10, 190, 277};
  const Fall faelle[] = {
      // Left: up to paper width - right is accepted (area width 0), one more is not.
      {Randfeld::Links, {200, 10, 10, 10}, "", {200, 10, 10, 10}},
      {Randfeld::Links, {201, 10, 10, 10}, "Der linke Abstand muß kleiner als 201 mm sein!", {10, 10, 10, 10}},
      {Randfeld::Links, {25, 10, 10, 10}, "", {25, 10, 10, 10}},
      {Randfeld::Oben, {10, 288, 10, 10}, "Der obere Abstand muß kleiner als 288 mm sein!", {10, 10, 10, 10}},
      {Randfeld::Oben, {10, 287, 10, 10}, "", {10, 287, 10, 10}},
      {Randfeld::Rechts, {10, 10, 201, 10}, "Die Breite muß kleiner als 201 mm sein!", {10, 10, 10, 10}},
      {Randfeld::Rechts, {10, 10, 50, 10}, "", {10, 10, 50, 10}},
      {Randfeld::Unten, {10, 10, 10, 300}, "Die Höhe muß kleiner als 288 mm sein!", {10, 10, 10, 10}},
      {Randfeld::Unten, {10, 10, 10, 0}, "", {10, 10, 10, 0}},
  };
  for (const Fall& f : faelle) {
    PrintLayout l = a4;
    EXPECT_EQ(RandUebernehmen(l, f.feld, f.felder), f.meldung) << f.meldung.toStdString();
    erwarteRaender(l, f.danach, "Randfeld");
  }
  // The fields show whole millimetres; a paper of fractional size names its limit as it is.
  PrintLayout b{203.2f, 279.4f, 9.6f, 10.4f, 180, 250};
  const Randwerte w = Randfelder(b);
  EXPECT_EQ(w.links, 10);
  EXPECT_EQ(w.oben, 10);
  EXPECT_EQ(w.rechts, 14);
  EXPECT_EQ(w.unten, 19);
  // The limit in German form: a decimal comma, no decimals for whole millimetres.
  EXPECT_EQ(RandUebernehmen(b, Randfeld::Links, {200, 10, 14, 19}),
            QStringLiteral("Der linke Abstand muß kleiner als 190,2 mm sein!"));
  PrintLayout c{203.94f, 279.4f, 10, 10, 180, 250};
  EXPECT_EQ(RandUebernehmen(c, Randfeld::Links, {200, 10, 11, 19}),
            QStringLiteral("Der linke Abstand muß kleiner als 193,94 mm sein!"));
  EXPECT_EQ(RandUebernehmen(c, Randfeld::Unten, {10, 10, 11, 300}), QStringLiteral("Die Höhe muß kleiner als 270,4 mm sein!"));
  PrintLayout d{210.001f, 297, 10, 10, 180, 250};
  EXPECT_EQ(RandUebernehmen(d, Randfeld::Rechts, {10, 10, 250, 19}), QStringLiteral("Die Breite muß kleiner als 201 mm sein!"));
}

// A4 on a preview page of 6000 x 8486 twips.
Vorschauabbildung vorschau(float links = 10, float oben = 10, float breite = 190, float hoehe = 277) {
  return Abbilden(PrintLayout{210, 297, links, oben, breite, hoehe}, 6000, 8486);
}

TEST(Vorschau, MapsTheAreaOntoThePage) {
  const Vorschauabbildung a = vorschau(21, 29.7f, 105, 148.5f);
  EXPECT_NEAR(a.massstabX, 6000.0 / 210, 1e-9);
  EXPECT_NEAR(a.links, 600, 1e-3);
  EXPECT_NEAR(a.oben, 848.6, 1e-2);
  EXPECT_NEAR(a.flaecheBreite, 3000, 1e-3);
  EXPECT_NEAR(a.flaecheHoehe, 4243, 1e-2);
}

TEST(Vorschau, PointerOverTheCornersAndWhichDragStarts) {
  const Vorschauabbildung a = vorschau(21, 21, 168, 255);  // area 600,600 .. 5400,~7886
  const double r = a.links + a.flaecheBreite, u = a.oben + a.flaecheHoehe;
  struct Fall {
    QPointF punkt;
    Zeigerform zeiger;
    Ziehmodus modus;
  };
  const Fall faelle[] = {
      {{r + 79, u - 79}, Zeigerform::NordwestSuedost, Ziehmodus::UntenRechts},
      {{r + 80, u}, Zeigerform::Standard, Ziehmodus::Keiner},  // outside the area: nothing
      {{601, 599}, Zeigerform::NordwestSuedost, Ziehmodus::ObenLinks},
      {{r, 560}, Zeigerform::NordostSuedwest, Ziehmodus::ObenRechts},
      {{640, u + 10}, Zeigerform::NordostSuedwest, Ziehmodus::UntenLinks},
      {{3000, 3000}, Zeigerform::Standard, Ziehmodus::Verschieben},
      {{a.links, 3000}, Zeigerform::Standard, Ziehmodus::Verschieben},  // the edge belongs to the area
      {{100, 100}, Zeigerform::Standard, Ziehmodus::Keiner},
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(ZeigerFuer(a, f.punkt), f.zeiger) << f.punkt.x() << "," << f.punkt.y();
    EXPECT_EQ(ZiehenBeginnen(a, ZeigerFuer(a, f.punkt), f.punkt), f.modus) << f.punkt.x() << "," << f.punkt.y();
  }
  // A tiny area: all four zones overlap, the bottom-right corner is tested first.
  const Vorschauabbildung klein = vorschau(100, 100, 1, 1);
  const QPointF mitte(klein.links + klein.flaecheBreite / 2, klein.oben + klein.flaecheHoehe / 2);
  EXPECT_EQ(ZiehenBeginnen(klein, ZeigerFuer(klein, mitte), mitte), Ziehmodus::UntenRechts);
}

TEST(Vorschau, DragsStayOnThePageAndInvertedCornersAreDropped) {
  Vorschauabbildung a;
  a.breite = 6000;
  a.hoehe = 8486;
  a.links = a.oben = 600;
  a.flaecheBreite = 3000;
  a.flaecheHoehe = 4243;
  struct Fall {
    const char* was;
    Ziehmodus modus;
    QPointF start, ende;
    std::optional<QRectF> erwartet;
  };
  const double h = a.flaecheHoehe;
  const Fall faelle[] = {
      {"verschieben", Ziehmodus::Verschieben, {1000, 1000}, {1500, 900}, QRectF(1100, 500, 3000, h)},
      {"über den linken Rand", Ziehmodus::Verschieben, {1000, 1000}, {-5000, 1000}, QRectF(0, 600, 3000, h)},
      {"über rechts unten hinaus", Ziehmodus::Verschieben, {1000, 1000}, {9000, 20000},
       QRectF(3000, 8486 - h, 3000, h)},
      {"Ecke rechts unten", Ziehmodus::UntenRechts, {3600, 600 + h}, {4000, 4000}, QRectF(600, 600, 3400, 3400)},
      {"Ecke über den Rand", Ziehmodus::UntenRechts, {3600, 600 + h}, {7000, 9000}, QRectF(600, 600, 5400, 7886)},
      {"Ecke links oben über den Rand", Ziehmodus::ObenLinks, {600, 600}, {-300, -20},
       QRectF(0, 0, 3600, 600 + h)},
      {"Ecke rechts oben", Ziehmodus::ObenRechts, {3600, 600}, {3000, 1000}, QRectF(600, 1000, 2400, h - 400)},
      {"Ecke links unten", Ziehmodus::UntenLinks, {600, 600 + h}, {100, 2600}, QRectF(100, 600, 3500, 2000)},
      // A corner dragged past the opposite one would turn the area inside out.
      {"umgestülpt waagrecht", Ziehmodus::UntenRechts, {3600, 600 + h}, {500, 4000}, std::nullopt},
      {"umgestülpt senkrecht", Ziehmodus::ObenLinks, {600, 600}, {700, 600 + h + 1}, std::nullopt},
      {"auf null", Ziehmodus::UntenRechts, {3600, 600 + h}, {600, 600}, QRectF(600, 600, 0, 0)},
  };
  for (const Fall& f : faelle) {
    const std::optional<QRectF> r = ZiehenBeenden(a, f.modus, f.start, f.ende);
    ASSERT_EQ(r.has_value(), f.erwartet.has_value()) << f.was;
    if (!r) continue;
    EXPECT_NEAR(r->x(), f.erwartet->x(), 1e-6) << f.was;
    EXPECT_NEAR(r->y(), f.erwartet->y(), 1e-6) << f.was;
    EXPECT_NEAR(r->width(), f.erwartet->width(), 1e-6) << f.was;
    EXPECT_NEAR(r->height(), f.erwartet->height(), 1e-6) << f.was;
  }
  // The rubber band follows the mouse without clamping.
  EXPECT_EQ(Gummiband(a, Ziehmodus::Verschieben, {1000, 1000}, {900, 1100}), QRectF(500, 700, 3000, h));
  // The new area goes back into millimetres.
  PrintLayout l{210, 297, 21, 21, 105, 148.5f};
  LayoutAusVorschau(l, a, QRectF(0, 0, 3000, h));
  EXPECT_NEAR(l.links, 0, 1e-4);
  EXPECT_NEAR(l.rechts(), 105, 1e-3);
  EXPECT_NEAR(l.unten(), 297 - 148.5, 1e-3);
}

TEST(Seiten, LinesPerPageAndPageCounts) {
  struct Fall {
    int zeilen, zeilenProSeite, seiten;
    std::vector<int> jeSeite;
  };
  const Fall faelle[] = {
      {1, 10, 1, {1}},
      {18, 10, 2, {9, 9}},
      {19, 10, 3, {9, 9, 1}},
      {27, 10, 3, {9, 9, 9}},
      {0, 10, 1, {0}},  // an empty list still prints its titles
      {5, 1, 1, {0}},   // room for the title line only
      {5, 0, 1, {0}},
      {3, 2, 3, {1, 1, 1}},
  };
  for (const Fall& f : faelle) {
    const Seitenaufteilung a = Aufteilen(f.zeilen, f.zeilenProSeite);
    EXPECT_EQ(a.seiten, f.seiten) << f.zeilen << "/" << f.zeilenProSeite;
    for (int p = 0; p < f.seiten; ++p) EXPECT_EQ(a.zeilenAufSeite(p), f.jeSeite[size_t(p)]) << f.zeilen << " p" << p;
    EXPECT_EQ(a.zeilenAufSeite(f.seiten), 0);
  }
  const Seitenaufteilung a = Aufteilen(19, 10);
  EXPECT_EQ(a.listenzeile(0, 1), 0);
  EXPECT_EQ(a.listenzeile(2, 1), 18);
  // The printer's guard: a ratio just below a whole number counts as whole.
  EXPECT_EQ(ZeilenProSeite(100, 10.000001), 9);
  EXPECT_EQ(ZeilenProSeite(100, 10.000001, 0.01), 10);
  EXPECT_EQ(ZeilenProSeite(100, 10.2, 0.01), 9);
  EXPECT_EQ(ZeilenProSeite(100, 0), 0);
  EXPECT_EQ(ZeilenProSeite(-5, 4), 0);
}

TEST(Seiten, ColumnsOnPaper) {
  struct Fall {
    const char* was;
    double links, rand;
    std::vector<int> breiten;  // whole millimetres
    int restspalte;
    std::vector<int> grenzen;
  };
  const Fall faelle[] = {
      // Nr., Name, Größe, Datum, Zeit on A4: the narrow ones as wide as their
      // texts, "Name" the rest of the area.
      {"A4", 10, 200, {9, 12, 16, 17, 12}, 1, {10, 19, 155, 171, 188, 200}},
      {"Rand gebrochen", 10.4, 199.9, {9, 12, 16, 17, 12}, 1, {10, 19, 154, 170, 187, 199}},
      // No room left for the rest: it keeps its least width, later columns drop.
      {"zu schmal", 10, 60, {9, 12, 16, 17, 12}, 1, {10, 19, 31, 47}},
      {"erste Spalte zu breit", 10, 15, {9, 12}, 1, {10}},
      {"ohne Restspalte", 0, 100, {30, 30, 30, 30}, -1, {0, 30, 60, 90}},
      {"Rest vorne", 0, 100, {5, 10, 10}, 0, {0, 80, 90, 100}},
      {"Rest hinten", 0, 100, {10, 10, 5}, 2, {0, 10, 20, 100}},
      {"genau am Rand", 0, 200, {100, 100}, -1, {0, 100, 200}},
  };
  for (const Fall& f : faelle) {
    const Spalten s = Druckspalten(f.links, f.rand, f.breiten, f.restspalte);
    EXPECT_EQ(s.grenzen, f.grenzen) << f.was;
    EXPECT_EQ(s.gezeigt, int(f.grenzen.size()) - 1) << f.was;
  }
  EXPECT_NEAR(TwipsProMillimeter(12000.4, 211.7), 12000.0 / 212, 1e-9);

  // What the widths come from: the widest text, never more than the list width.
  Druckliste l;
  l.zeilen = 3;
  l.breitenTwips = {2000, 2000, 2000, 0, 567};
  l.restspalte = 1;
  l.titel = QStringList{"Nr.", "Name", "Größe ", "Datum", "Zeit"};
  l.zelle = [](int z, int c) { return c == 2 ? QString(z == 1 ? 60 : 3, u'8') : QStringLiteral("12345"); };
  const QImage drucker = druckerMit(1200);
  const Druckschrift schrift(QFont(QStringLiteral("DejaVu Sans"), 10), &drucker);
  const std::vector<double> bedarf = Spaltenbedarf(l, schrift);
  const double blank = schrift.breite(" ");
  EXPECT_NEAR(bedarf[0], schrift.breite("12345") + 2 * blank, 1e-6);  // a cell wider than the title
  EXPECT_NEAR(bedarf[1], schrift.breite("Name") + 2 * blank, 1e-6);   // the rest column: its title
  EXPECT_NEAR(bedarf[2], schrift.breite(QString(60, u'8')) + 2 * blank, 1e-6);
  const std::vector<int> breiten = Spaltenbreiten(l, bedarf, 56.7);
  EXPECT_EQ(breiten[0], int(std::ceil(bedarf[0])));
  EXPECT_EQ(breiten[1], int(std::ceil(bedarf[1])));
  EXPECT_EQ(breiten[2], 35);  // 2000 twips: the list width caps the long cell
  EXPECT_EQ(breiten[3], 0);   // hidden in the list
  EXPECT_EQ(breiten[4], 10);  // "Zeit" and "12345" need more than the 10 mm the list gives
}

TEST(Seiten, ATextTooLongIsShortenedInItsMiddle) {
  const QImage drucker = druckerMit(1200);
  const Druckschrift schrift(QFont(QStringLiteral("DejaVu Sans"), 10), &drucker);
  const QString pfad = QStringLiteral("/tmp/ein/sehr/langer/pfad/der/nie/in/seine/spalte/passt/Fest/frei.qqy");
  const QString ellipse = QString(QChar(0x2026));
  struct Fall {
    double breiteMm;
    bool ganz;
  };
  for (const Fall f : {Fall{200, true}, Fall{60, false}, Fall{40, false}}) {
    const QString t = Drucktext(schrift, pfad, f.breiteMm, Qt::ElideMiddle);
    ASSERT_TRUE(t.startsWith(' ')) << f.breiteMm;
    // It fits with a blank's room to spare on the right.
    EXPECT_LE(schrift.breite(t) + schrift.breite(" "), f.breiteMm + 1e-6) << t.toStdString();
    if (f.ganz) {
      EXPECT_EQ(t, ' ' + pfad);
      continue;
    }
    // Its start and its file name both stay, the middle gives way.
    EXPECT_TRUE(t.startsWith(" /tmp/ein")) << t.toStdString();
    EXPECT_TRUE(t.endsWith(f.breiteMm > 50 ? "/Fest/frei.qqy" : "frei.qqy")) << t.toStdString();
    EXPECT_EQ(t.count(ellipse), 1) << t.toStdString();
    // As the list window shortens it: Qt's own shortening for the same width.
    EXPECT_EQ(t.mid(1), schrift.mass().elidedText(pfad, Qt::ElideMiddle,
                                                   (f.breiteMm - 2 * schrift.breite(" ")) * schrift.pixelProMm()));
  }
  // A column with no room for even the ellipsis keeps what its clip shows.
  EXPECT_LE(schrift.breite(Drucktext(schrift, pfad, 1, Qt::ElideMiddle)), 1 + schrift.breite("/"));
  EXPECT_EQ(Drucktext(schrift, pfad, 0, Qt::ElideMiddle), QString());
}

// ------------------------------------------------------------------ drawing

Druckliste probeliste(int zeilen, std::vector<int> breiten) {
  Druckliste l;
  l.zeilen = zeilen;
  l.breitenTwips = std::move(breiten);
  for (std::size_t c = 0; c < l.breitenTwips.size(); ++c) l.titel << QStringLiteral("Titel%1").arg(c);
  l.zelle = [](int z, int c) {
    return c == 1 ? QStringLiteral("/ein/sehr/langer/pfad/der/nie/in/seine/spalte/passt/datei%1.bak").arg(z)
                  : QString::number(z);
  };
  l.zeilenhoeheTwips = 300;
  l.schrift = QFont(QStringLiteral("DejaVu Sans"), 10);
  return l;
}

// A page of the preview as a picture, 1 pixel per 10 twips.
QImage vorschaubild(const Druckliste& liste, const PrintLayout& layout, Seitengeometrie* geometrie = nullptr) {
  const QImage drucker = druckerMit(600);
  const Druckschrift schrift(liste.schrift, &drucker);
  const Vorschauabbildung a = Abbilden(layout, 6000, 8486);
  const Seitengeometrie g =
      VorschauGeometrie(DruckerGeometrie(layout, liste, Spaltenbedarf(liste, schrift), schrift, 56.7), a);
  if (geometrie) *geometrie = g;
  QImage bild(600, 849, QImage::Format_RGB32);
  bild.fill(Qt::white);
  QPainter p(&bild);
  Zeichenflaeche fl;
  fl.pixelProEinheitX = fl.pixelProEinheitY = 0.1;
  fl.einheitenProMm = a.massstabX;
  SeiteZeichnen(p, fl, g, liste, schrift, 0);
  p.end();
  return bild;
}

int zaehle(const QImage& bild, QRgb farbe, QRect bereich = {}) {
  if (bereich.isNull()) bereich = bild.rect();
  int n = 0;
  for (int y = bereich.top(); y <= bereich.bottom(); ++y)
    for (int x = bereich.left(); x <= bereich.right(); ++x) n += bild.pixel(x, y) == farbe;
  return n;
}

TEST(Zeichnen, PreviewPageWithGridTitlesAndClippedTexts) {
  const PrintLayout a4{210, 297, 10, 10, 190, 277};
  Seitengeometrie g;
  const QImage bild = vorschaubild(probeliste(3, {1000, 2000, 1500}), a4, &g);
  ASSERT_EQ(g.spalten.gezeigt, 3);
  EXPECT_EQ(g.aufteilung.zeilenAufSeite(0), 3);
  const QRgb gelb = qRgb(255, 255, 190), grau = qRgb(192, 192, 192), linie = qRgb(70, 70, 70);
  EXPECT_GT(zaehle(bild, gelb), 100000);
  EXPECT_GT(zaehle(bild, grau), 500);
  EXPECT_GT(zaehle(bild, linie), 300);
  // Below the last rule (title + 3 rows) the area is plain yellow.
  const int unterGitter = int(std::ceil((g.oben + 4 * g.zeilenhoehe) * 0.1)) + 2;
  const int rechts = int(g.spalten.grenzen.back() * 0.1);
  const QRect darunter(int(g.links * 0.1) + 2, unterGitter, rechts - int(g.links * 0.1) - 4, 50);
  EXPECT_EQ(zaehle(bild, gelb, darunter), darunter.width() * darunter.height());
  // The long path of column 2 ends at its boundary: column 3 holds only its short number.
  const int c2 = int(std::ceil(g.spalten.grenzen[2] * 0.1)) + 1;
  const QRect zeile1(c2, int((g.oben + g.zeilenhoehe) * 0.1) + 2, 25, int(g.zeilenhoehe * 0.1) - 4);
  const QRect spalte3Rest(c2 + 25, zeile1.y(), int(g.spalten.grenzen[3] * 0.1) - c2 - 27, zeile1.height());
  EXPECT_EQ(zaehle(bild, gelb, spalte3Rest), spalte3Rest.width() * spalte3Rest.height());
  // Right of the last shown column nothing is drawn.
  const QRect rechtsDaneben(rechts + 2, int(g.oben * 0.1) + 2, 20, 40);
  EXPECT_EQ(zaehle(bild, gelb, rechtsDaneben), rechtsDaneben.width() * rechtsDaneben.height());
}

TEST(Zeichnen, FirstColumnWiderThanTheAreaShowsOnlyTheArea) {
  const PrintLayout a4{210, 297, 10, 10, 5, 277};
  Seitengeometrie g;
  const QImage bild = vorschaubild(probeliste(3, {4000, 1000}), a4, &g);
  EXPECT_EQ(g.spalten.gezeigt, 0);
  EXPECT_EQ(zaehle(bild, qRgb(192, 192, 192)), 0);
  EXPECT_EQ(zaehle(bild, qRgb(70, 70, 70)), 0);
  // Only the white paper, the yellow area and its black outline.
  const int weiss = zaehle(bild, qRgb(255, 255, 255)), gelb = zaehle(bild, qRgb(255, 255, 190)),
            schwarz = zaehle(bild, qRgb(0, 0, 0));
  EXPECT_EQ(weiss + gelb + schwarz, bild.width() * bild.height());
  EXPECT_LT(schwarz, 2 * (bild.height() + bild.width()));
}

TEST(Zeichnen, VisiblePartOfAText) {
  const QFontMetricsF fm(QFont(QStringLiteral("DejaVu Sans"), 12));
  const QString text = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(SichtbarerTeil(fm, text, 10000), text);
  EXPECT_EQ(SichtbarerTeil(fm, text, 0), QString());
  const double bis = fm.horizontalAdvance(QStringLiteral("abcde"));
  // A character that begins inside is kept (the clip cuts it), one that begins at the edge is not.
  EXPECT_EQ(SichtbarerTeil(fm, text, bis + 0.5), QStringLiteral("abcdef"));
  EXPECT_EQ(SichtbarerTeil(fm, text, bis), QStringLiteral("abcde"));
  // A pair of surrogates stays whole.
  const QString emoji = QStringLiteral("a\U0001F600b");
  EXPECT_EQ(SichtbarerTeil(fm, emoji, fm.horizontalAdvance(QStringLiteral("a")) + 0.1).size(), 3);
}

}  // namespace
}  // namespace dust
