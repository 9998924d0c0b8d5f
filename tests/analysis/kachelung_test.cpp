// SPDX-License-Identifier: GPL-3.0-or-later
// The treemap's layout as plain logic: areas in proportion, no overlap,
// inside the rectangle, square tiles for equal sizes; nesting and the tile
// colours against light and dark text.
#include "app/analysis/kachelung.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <random>

namespace dust {
namespace {

bool ueberlappen(const Pixelflaeche& a, const Pixelflaeche& b) {
  return a.x < b.x + b.b && b.x < a.x + a.b && a.y < b.y + b.h && b.y < a.y + a.h;
}
bool innerhalb(const Pixelflaeche& a, const Pixelflaeche& in) {
  return a.x >= in.x && a.y >= in.y && a.x + a.b <= in.x + in.b && a.y + a.h <= in.y + in.h;
}

TEST(Kachelung, FlaechenImVerhaeltnisOhneUeberlappungImRechteck) {
  std::mt19937 rng(5);
  for (int runde = 0; runde < 200; ++runde) {
    const int n = 1 + static_cast<int>(rng() % 40);
    std::vector<uint64_t> g;
    for (int i = 0; i < n; ++i) g.push_back(rng() % 5 == 0 ? 0 : 1 + rng() % (runde % 2 ? 1000 : 10000000));
    const Pixelflaeche in{static_cast<int>(rng() % 50), static_cast<int>(rng() % 50), 40 + static_cast<int>(rng() % 900),
                          40 + static_cast<int>(rng() % 700)};
    const double summe = std::accumulate(g.begin(), g.end(), 0.0);

    // Exact layout: areas in proportion, the whole rectangle covered.
    const Flaeche inF{double(in.x), double(in.y), double(in.b), double(in.h)};
    const std::vector<Flaeche> f = Quadratisch(g, inF);
    ASSERT_EQ(f.size(), g.size());
    double bedeckt = 0;
    for (int i = 0; i < n; ++i) {
      const double soll = summe > 0 ? g[i] / summe * in.b * in.h : 0;
      EXPECT_NEAR(f[i].b * f[i].h, soll, 1e-6 * in.b * in.h) << runde << " " << i;
      bedeckt += f[i].b * f[i].h;
    }
    if (summe > 0) {
      EXPECT_NEAR(bedeckt, double(in.b) * in.h, 1e-6 * in.b * in.h);
    }

    // Pixels: inside, no overlap, covering every pixel, each area within its
    // rounded edges (at most one pixel per edge off).
    const std::vector<Pixelflaeche> p = QuadratischPixel(g, in);
    long long pixel = 0;
    for (int i = 0; i < n; ++i) {
      if (g[i] == 0) {
        EXPECT_TRUE(p[i].leer());
        continue;
      }
      EXPECT_TRUE(innerhalb(p[i], in)) << runde << " " << i;
      EXPECT_LE(std::abs(p[i].b - f[i].b), 1.0);
      EXPECT_LE(std::abs(p[i].h - f[i].h), 1.0);
      pixel += static_cast<long long>(p[i].b) * p[i].h;
      for (int j = i + 1; j < n; ++j) EXPECT_FALSE(ueberlappen(p[i], p[j])) << runde << " " << i << " " << j;
    }
    if (summe > 0) {
      EXPECT_EQ(pixel, static_cast<long long>(in.b) * in.h) << runde;
    }
  }
}

TEST(Kachelung, GleicheGroessenWerdenQuadrate) {
  struct Fall {
    int n;
    double b, h;
  };
  for (const Fall& f : {Fall{4, 400, 400}, Fall{16, 800, 800}, Fall{9, 300, 300}, Fall{8, 800, 400}}) {
    const std::vector<Flaeche> r = Quadratisch(std::vector<uint64_t>(f.n, 7), {0, 0, f.b, f.h});
    for (const Flaeche& k : r) {
      EXPECT_NEAR(std::max(k.b / k.h, k.h / k.b), 1.0, 0.01) << f.n << " in " << f.b << "x" << f.h;
    }
  }
  // Unequal sizes stay far from slivers: the area-weighted aspect ratio of
  // random mixes (slicing into strips would give tens).
  std::mt19937 rng(3);
  for (int runde = 0; runde < 300; ++runde) {
    std::vector<uint64_t> g;
    for (int i = 0, n = 2 + static_cast<int>(rng() % 60); i < n; ++i) g.push_back(1 + rng() % 100000);
    double gewichtet = 0, flaeche = 0;
    for (const Flaeche& k : Quadratisch(g, {0, 0, 200.0 + rng() % 800, 200.0 + rng() % 600})) {
      gewichtet += std::max(k.b / k.h, k.h / k.b) * k.b * k.h;
      flaeche += k.b * k.h;
    }
    EXPECT_LT(gewichtet / flaeche, 2.5) << runde;
  }
  // Nothing to lay out: empty rectangles.
  for (const Flaeche& k : Quadratisch({0, 0}, {0, 0, 100, 100})) EXPECT_EQ(k.b * k.h, 0.0);
  EXPECT_TRUE(Quadratisch({}, {0, 0, 100, 100}).empty());
  EXPECT_TRUE(QuadratischPixel({5}, {0, 0, 0, 10})[0].leer());
}

// /r with a, b (a with a1, a2, a2 with a deep chain) and own files.
struct Karte : ::testing::Test {
  Verzeichnisbaum baum{"/r"};
  Verzeichnisbaum::Index a, a1, a2, b, winzig;
  void SetUp() override {
    Baumaufbau x(baum);
    x.datei(1000);
    a = x.verzeichnis(1, "a");
    a1 = x.verzeichnis(2, "a1");
    x.datei(3000);
    a2 = x.verzeichnis(2, "a2");
    x.datei(1000);
    for (int t = 3; t < 10; ++t) {
      x.verzeichnis(t, "k" + std::to_string(t));
      x.datei(1000);
    }
    b = x.verzeichnis(1, "b");
    x.datei(2000);
    winzig = x.verzeichnis(1, "winzig");
    x.datei(1);
    baum.fertig();
  }
};

TEST_F(Karte, VerschachtelnBisZurLesbarenTiefe) {
  const Pixelflaeche in{0, 0, 800, 600};
  Kachelregeln regeln;
  const std::vector<Kachel> k = Verschachteln(baum, 0, in, regeln);
  ASSERT_FALSE(k.empty());
  std::map<Verzeichnisbaum::Index, const Kachel*> oben;
  int hoechste = 0;
  for (const Kachel& t : k) {
    EXPECT_TRUE(innerhalb(t.flaeche, in));
    EXPECT_GE(t.flaeche.b, regeln.kleinsteKante);
    EXPECT_GE(t.flaeche.h, regeln.kleinsteKante);
    EXPECT_LE(t.tiefe, regeln.hoechsteTiefe);
    hoechste = std::max(hoechste, t.tiefe);
    if (t.tiefe == 1 && !t.eigeneDateien) oben[t.knoten] = &t;
    // A nested tile lies inside its parent's inner area and takes its colour.
    if (t.tiefe > 1) {
      // The files of a directory lie in its own tile, a directory in its parent's.
      const Verzeichnisbaum::Index eltern = t.eigeneDateien ? t.knoten : baum.eltern(t.knoten);
      const Kachel* e = nullptr;
      for (const Kachel& u : k) {
        if (!u.eigeneDateien && u.knoten == eltern && u.tiefe == t.tiefe - 1) e = &u;
      }
      ASSERT_NE(e, nullptr);
      EXPECT_TRUE(innerhalb(t.flaeche, e->innen));
      EXPECT_EQ(t.farbe, e->farbe);
    }
  }
  EXPECT_EQ(hoechste, regeln.hoechsteTiefe);  // the chain is cut at the readable depth
  // The tiny directory (1 byte of 10001) is below the smallest edge and not shown.
  EXPECT_EQ(oben.count(winzig), 0u);
  ASSERT_TRUE(oben.count(a) && oben.count(b));
  // Top tiles in proportion: a holds 4 times b's bytes (rounding: a pixel per edge).
  const double fa = oben[a]->flaeche.b * double(oben[a]->flaeche.h), fb = oben[b]->flaeche.b * double(oben[b]->flaeche.h);
  EXPECT_NEAR(fa / fb, baum.gesamt(a) / double(baum.gesamt(b)), 0.15);
  // The deepest tile at a point and its top tile.
  const Kachel& ta = *oben[a];
  const int tief = KachelBei(k, ta.innen.x + 1, ta.innen.y + 1);
  ASSERT_GE(tief, 0);
  EXPECT_GT(k[tief].tiefe, 1);
  EXPECT_EQ(KachelBei(k, -5, -5), -1);
  EXPECT_EQ(KachelBei(k, ta.flaeche.x + 1, ta.flaeche.y + 1), static_cast<int>(&ta - k.data()));
}

TEST(Kachelrest, VieleKleineTeilenSichEineKachel) {
  // Three large directories and 5000 of a byte each: they could never show
  // as tiles of 4 pixels in 400 x 300 and share one.
  Verzeichnisbaum b("/viele");
  Baumaufbau a(b);
  for (int i = 0; i < 3; ++i) {
    a.verzeichnis(1, "gross" + std::to_string(i));
    a.datei(1000000);
  }
  for (int i = 0; i < 5000; ++i) {
    a.verzeichnis(1, "klein" + std::to_string(i));
    a.datei(100);
  }
  b.fertig();
  const std::vector<Kachel> k = Verschachteln(b, 0, {0, 0, 400, 300});
  int rest = -1, grosse = 0;
  for (int i = 0; i < static_cast<int>(k.size()); ++i) {
    ASSERT_EQ(k[i].tiefe, 1);
    if (k[i].weitere > 0) {
      rest = i;
    } else {
      EXPECT_TRUE(b.name(k[i].knoten).starts_with("gross")) << b.name(k[i].knoten);
      ++grosse;
    }
  }
  EXPECT_EQ(grosse, 3);
  ASSERT_GE(rest, 0);
  EXPECT_EQ(k[rest].weitere, 5000);
  EXPECT_EQ(k[rest].bytes, 500000u);
  EXPECT_EQ(k[rest].knoten, 0u);
  // 500000 of 3500000 bytes: a seventh of the area, within the rounding.
  EXPECT_NEAR(k[rest].flaeche.b * double(k[rest].flaeche.h) / (400.0 * 300), 1.0 / 7, 0.01);
}

TEST_F(Karte, PfeiltastenFindenDenNachbarn) {
  const std::vector<Kachel> k = Verschachteln(baum, 0, {0, 0, 800, 600});
  std::vector<int> oben;
  for (std::size_t i = 0; i < k.size(); ++i) {
    if (k[i].tiefe == 1) oben.push_back(static_cast<int>(i));
  }
  ASSERT_GE(oben.size(), 3u);
  for (int von : oben) {
    for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
      const int n = Nachbarkachel(k, von, dx, dy);
      if (n < 0) continue;
      EXPECT_EQ(k[n].tiefe, 1);
      const auto mitte = [&](int i, bool x) {
        return x ? k[i].flaeche.x + k[i].flaeche.b / 2.0 : k[i].flaeche.y + k[i].flaeche.h / 2.0;
      };
      // It lies in the direction asked for.
      EXPECT_GT((mitte(n, true) - mitte(von, true)) * dx + (mitte(n, false) - mitte(von, false)) * dy, 0);
    }
  }
  // The largest tile sits at the left; going left from it finds nothing.
  EXPECT_EQ(Nachbarkachel(k, oben[0], -1, 0), -1);
  EXPECT_GE(Nachbarkachel(k, oben[0], 1, 0), 0);
}

TEST(Kachelfarben, BeschriftungLesbarInHellerUndDunklerPalette) {
  // The label colour is the palette's text colour: Fusion's light palette, a
  // dark desktop palette, and the extremes.
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
  const QPalette hell = fusion->standardPalette();
  const QColor texte[] = {hell.color(QPalette::WindowText), hell.color(QPalette::Text), QColor(239, 240, 241),
                          QColor(0, 0, 0), QColor(255, 255, 255), QColor(200, 200, 200), QColor(60, 60, 60)};
  for (const QColor& q : texte) {
    const Farbe schrift{q.red(), q.green(), q.blue()};
    for (int nummer = 0; nummer < 60; ++nummer) {
      for (int tiefe = 1; tiefe <= 6; ++tiefe) {
        const Farbe f = Kachelfarbe(nummer, tiefe, schrift);
        EXPECT_GE(Kontrast(f, schrift), 4.5) << q.name().toStdString() << " " << nummer << " " << tiefe;
      }
    }
    // Neighbouring numbers differ visibly.
    const Farbe a = Kachelfarbe(0, 1, schrift), b = Kachelfarbe(1, 1, schrift);
    EXPECT_GT(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 40);
  }
  EXPECT_NEAR(Kontrast({0, 0, 0}, {255, 255, 255}), 21.0, 1e-9);
  EXPECT_NEAR(Kontrast({119, 119, 119}, {255, 255, 255}), 4.48, 0.01);
}

}  // namespace
}  // namespace dust
