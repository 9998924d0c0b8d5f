// SPDX-License-Identifier: GPL-3.0-or-later
// The treemap widget: labels that fit and read (contrast of the painted
// tiles against the label colour, light and dark palette), tooltips, click
// and keyboard to drill down.
#include "app/analysis/kachelansicht.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPalette>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <memory>

#include "tests/support/dunklepalette.h"

namespace dust {
namespace {

using Index = Verzeichnisbaum::Index;

double kontrast(const QColor& a, const QColor& b) {
  return Kontrast({a.red(), a.green(), a.blue()}, {b.red(), b.green(), b.blue()});
}

struct KachelansichtTest : ::testing::Test {
  Verzeichnisbaum baum{"/home/anna"};
  Index dokumente = 0, briefe = 0, bilder = 0, urlaub = 0, musik = 0;
  std::unique_ptr<Kachelansicht> v;

  void SetUp() override {
    Baumaufbau a(baum);
    a.datei(300000);
    dokumente = a.verzeichnis(1, "Dokumente");
    a.datei(2000000);
    briefe = a.verzeichnis(2, "Briefe");
    a.datei(3000000);
    a.verzeichnis(2, "Steuer");
    a.datei(1500000);
    bilder = a.verzeichnis(1, "Bilder");
    urlaub = a.verzeichnis(2, "Urlaub");
    a.datei(9000000);
    a.verzeichnis(2, "Familie");
    a.datei(4000000);
    musik = a.verzeichnis(1, "Musik mit einem sehr langen Namen, der nicht ganz passt");
    a.datei(5000000);
    a.verzeichnis(1, "Downloads");
    a.datei(2500000);
    a.verzeichnis(1, "x");
    a.datei(2000);
    baum.fertig();
    v = std::make_unique<Kachelansicht>();
    v->resize(640, 420);
    v->setzen(&baum, 0);
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
  }

  int kachelVon(Index k) const {
    for (int i = 0; i < static_cast<int>(v->kacheln().size()); ++i) {
      if (v->kacheln()[i].knoten == k && !v->kacheln()[i].eigeneDateien) return i;
    }
    return -1;
  }
};

TEST_F(KachelansichtTest, BeschriftungenPassenUndSindInBeidenPalettenLesbar) {
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
  for (const QPalette& palette : {fusion->standardPalette(), test::dunklePalette()}) {
    v->setPalette(palette);
    const QImage bild = v->grab().toImage();
    const QColor schrift = palette.color(QPalette::Text);
    const QFontMetrics fm(v->font());
    int beschriftet = 0;
    for (int i = 0; i < static_cast<int>(v->kacheln().size()); ++i) {
      const Kachel& k = v->kacheln()[i];
      const QString text = v->beschriftung(i);
      if (text.isEmpty()) continue;
      ++beschriftet;
      EXPECT_LE(fm.horizontalAdvance(text), k.flaeche.b - 7) << text.toStdString();
      // The tile's painted colour just below the label line, inside the
      // focus frame and left of any nested tile.
      const QColor flaeche = bild.pixelColor(k.flaeche.x + 4, k.flaeche.y + fm.height() + 1);
      EXPECT_GE(kontrast(flaeche, schrift), 4.5)
          << text.toStdString() << " " << flaeche.name().toStdString() << " on " << schrift.name().toStdString();
    }
    EXPECT_GE(beschriftet, 6);
    // The long name is cut in the middle to fit, not dropped.
    const QString lang = v->beschriftung(kachelVon(musik));
    EXPECT_TRUE(lang.contains(QChar(0x2026))) << lang.toStdString();
  }
  // Nested: the documents' tile holds Briefe, drawn inside it.
  const int d = kachelVon(dokumente), b = kachelVon(briefe);
  ASSERT_GE(d, 0);
  ASSERT_GE(b, 0);
  EXPECT_FALSE(v->kacheln()[d].innen.leer());
  EXPECT_EQ(v->kacheln()[b].tiefe, 2);
}

TEST_F(KachelansichtTest, TippKlickUndTastatur) {
  QSignalSpy oeffnen(v.get(), &Kachelansicht::oeffnen);
  QSignalSpy zurueck(v.get(), &Kachelansicht::zurueck);
  const int u = kachelVon(urlaub);
  ASSERT_GE(u, 0);
  const Kachel k = v->kacheln()[u];
  EXPECT_EQ(v->tipp(u), QStringLiteral("/home/anna/Bilder/Urlaub\n8.789 KB"));
  // A click on a nested tile opens that directory.
  QTest::mouseClick(v.get(), Qt::LeftButton, {}, QPoint(k.flaeche.x + k.flaeche.b / 2, k.flaeche.y + k.flaeche.h / 2));
  ASSERT_EQ(oeffnen.size(), 1);
  EXPECT_EQ(oeffnen[0][0].value<Index>(), urlaub);
  // ... and puts the focus on its top tile.
  EXPECT_EQ(v->kacheln()[v->aktuelle()].knoten, bilder);
  // A double click (a click, then the double-click event in place of the
  // second press) opens once: the second must not open what lies under the
  // pointer in the new map (the view opens on the signal, as the window does).
  {
    QObject kontext;
    QObject::connect(v.get(), &Kachelansicht::oeffnen, &kontext, [this](Index n) { v->setzen(&baum, n); });
    // A point on Bilder that, once it is shown, lies on one of its subdirectories.
    const Pixelflaeche d = v->kacheln()[kachelVon(bilder)].flaeche;
    v->setzen(&baum, bilder);
    QPoint aufBildern(-1, -1);
    for (int y = d.y + 2; y < d.y + d.h && aufBildern.x() < 0; y += 4) {
      for (int x = d.x + 2; x < d.x + d.b && aufBildern.x() < 0; x += 4) {
        const int i = KachelBei(v->kacheln(), x, y);
        if (i >= 0 && !v->kacheln()[i].eigeneDateien && v->kacheln()[i].weitere == 0) aufBildern = QPoint(x, y);
      }
    }
    ASSERT_GE(aufBildern.x(), 0);
    v->setzen(&baum, 0);
    QTest::mouseClick(v.get(), Qt::LeftButton, {}, aufBildern);
    QMouseEvent doppelt(QEvent::MouseButtonDblClick, QPointF(aufBildern), QPointF(v->mapToGlobal(aufBildern)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v.get(), &doppelt);
    QTest::mouseRelease(v.get(), Qt::LeftButton, {}, aufBildern);
    ASSERT_EQ(oeffnen.size(), 2);
    EXPECT_EQ(oeffnen[1][0].value<Index>(), bilder);
    EXPECT_EQ(v->oben(), bilder);
  }
  oeffnen.clear();
  v->setzen(&baum, 0);

  // Keyboard: the arrows walk the top tiles, Enter opens, Backspace goes back.
  v->setFocus();
  v->aktuelleSetzen(0);  // the largest tile, at the top left
  const Index erste = v->kacheln()[0].knoten;
  QTest::keyClick(v.get(), Qt::Key_Right);
  const int rechts = v->aktuelle();
  EXPECT_NE(rechts, 0);
  EXPECT_EQ(v->kacheln()[rechts].tiefe, 1);
  EXPECT_GT(v->kacheln()[rechts].flaeche.x, v->kacheln()[0].flaeche.x);
  QTest::keyClick(v.get(), Qt::Key_Left);
  EXPECT_EQ(v->aktuelle(), 0);
  QTest::keyClick(v.get(), Qt::Key_Return);
  ASSERT_EQ(oeffnen.size(), 1);
  EXPECT_EQ(oeffnen[0][0].value<Index>(), erste);
  QTest::keyClick(v.get(), Qt::Key_Backspace);
  EXPECT_EQ(zurueck.size(), 1);

  // A new size lays the tiles out anew (too low for nesting: the last top
  // tile's index changes); the focus stays with its directory.
  int letzte = -1;
  for (int i = 0; i < static_cast<int>(v->kacheln().size()); ++i) {
    if (v->kacheln()[i].tiefe == 1 && !v->kacheln()[i].eigeneDateien) letzte = i;
  }
  ASSERT_GT(letzte, 0);
  v->aktuelleSetzen(letzte);
  const Index fokus = v->kacheln()[letzte].knoten;
  const auto groesse = [&](int b, int h) {
    v->resize(b, h);
    return QTest::qWaitFor([&] { return v->size() == QSize(b, h); }, 2000);
  };
  ASSERT_TRUE(groesse(500, 40));
  ASSERT_GE(v->aktuelle(), 0);
  EXPECT_EQ(v->kacheln()[v->aktuelle()].knoten, fokus);
  ASSERT_TRUE(groesse(640, 420));
  ASSERT_GE(v->aktuelle(), 0);
  EXPECT_EQ(v->kacheln()[v->aktuelle()].knoten, fokus);

  // The files of a directory are a tile of their own that opens nothing.
  int dateien = -1;
  for (int i = 0; i < static_cast<int>(v->kacheln().size()); ++i) {
    if (v->kacheln()[i].eigeneDateien && v->kacheln()[i].tiefe == 1) dateien = i;
  }
  ASSERT_GE(dateien, 0);
  EXPECT_TRUE(v->tipp(dateien).startsWith(QStringLiteral("Dateien in /home/anna\n293 KB")));
  v->aktuelleSetzen(dateien);
  QTest::keyClick(v.get(), Qt::Key_Enter);
  EXPECT_EQ(oeffnen.size(), 1);
}

TEST_F(KachelansichtTest, TieferUndLeer) {
  v->setzen(&baum, bilder);
  ASSERT_EQ(v->kacheln().size(), 2u);  // Urlaub and Familie, no files of its own
  EXPECT_EQ(v->kacheln()[0].knoten, urlaub);
  // An empty directory says so instead of painting nothing.
  Verzeichnisbaum nichts("/leer");
  nichts.fertig();
  v->setzen(&nichts, 0);
  EXPECT_TRUE(v->kacheln().empty());
  v->setzen(nullptr, 0);
  EXPECT_TRUE(v->kacheln().empty());
  v->grab();  // paints without a tree
}

}  // namespace
}  // namespace dust
