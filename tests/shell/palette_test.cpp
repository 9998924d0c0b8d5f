// SPDX-License-Identifier: GPL-3.0-or-later
// Text the program draws over its own pictures and colours stays readable
// under a light and under a dark desktop palette.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPalette>
#include <QTableView>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <map>
#include <memory>

#include "app/analysis/frmsuchanalyse.h"
#include "app/lists/frmsicher.h"
#include "app/lists/frmtabelle.h"
#include "app/lists/fundlistenmodell.h"
#include "app/search/frmsuchunbenutztedateien.h"
#include "app/shell/frminfo.h"
#include "app/shell/frmmain.h"
#include "app/common/hilfsmittel.h"
#include "tests/support/dunklepalette.h"
#include "tests/support/testumgebung.h"

namespace dust {
namespace {

using test::dunklePalette;

// The colour that covers most of a rectangle of the picture: what lies under the text.
QColor hintergrundIn(const QImage& bild, const QRect& r) {
  // Counts pixels by exact colour. The loops are clipped to the picture, so a rectangle reaching
  // past an edge reads no pixel outside it.
  std::map<QRgb, int> zaehler;
  for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), bild.height() - 1); ++y)
    for (int x = std::max(r.left(), 0); x <= std::min(r.right(), bild.width() - 1); ++x) ++zaehler[bild.pixel(x, y)];
  QRgb haeufigste = 0;
  int n = -1;
  // The map is ordered by colour value and the comparison is strict, so on a tie the smaller value
  // wins. A rectangle wholly outside the picture leaves the map empty and gives black.
  for (const auto& [farbe, anzahl] : zaehler)
    if (anzahl > n) n = anzahl, haeufigste = farbe;
  return QColor::fromRgb(haeufigste);
}

// Each TEST_P runs twice, with false for the light palette and true for the dark one. The palette
// belongs to the whole application, so it is saved before the test and put back after it.
class Palette : public test::Testumgebung, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    Testumgebung::SetUp();
    vorher_ = QApplication::palette();
    // Set either way: a dark style in the environment must not make "light" dark.
    QApplication::setPalette(GetParam() ? dunklePalette() : QPalette(QColor(239, 239, 239)));
    // Created after the palette is set, so the window is built under the palette being tested and
    // not switched to it later.
    haupt = std::make_unique<frmMain>();
    haupt->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(haupt.get()));
  }
  void TearDown() override {
    // The main window goes first, so it does not live through the change back to the saved
    // palette.
    haupt.reset();
    QApplication::setPalette(vorher_);
    Testumgebung::TearDown();
  }

  // Every label with text in the dialog: its text colour against the
  // background painted under it.
  void labelsLesbar(QWidget* dialog) {
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    const QImage bild = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The grabbed picture is in device pixels while widget geometry is in logical ones, so every
    // rectangle is scaled by this ratio. At a ratio of 2, a label at (10, 20) sized 50 by 15 is
    // read at (20, 40) sized 100 by 30.
    const qreal v = bild.devicePixelRatio();
    int geprueft = 0;
    for (QLabel* l : dialog->findChildren<QLabel*>()) {
      // isVisibleTo asks whether the label would show when the dialog does, so labels hidden on
      // purpose are left out, as are those without text.
      if (l->text().trimmed().isEmpty() || !l->isVisibleTo(dialog)) continue;
      const QRect r(l->mapTo(dialog, l->contentsRect().topLeft()) * v, l->contentsRect().size() * v);
      const QColor unter = hintergrundIn(bild, r);
      // The text colour comes from the palette and not from the picture, where smoothed glyph
      // edges mix with the ground. Naming the Active group keeps the result independent of which
      // window has the focus.
      const QColor text = l->palette().color(QPalette::Active, l->foregroundRole());
      EXPECT_GE(Kontrastverhaeltnis(text, unter), kLesbarerKontrast)
          << dialog->objectName().toStdString() << ": " << l->text().toStdString() << " " << text.name().toStdString()
          << " auf " << unter.name().toStdString();
      ++geprueft;
    }
    // Group captions are drawn over the same picture.
    for (QGroupBox* g : dialog->findChildren<QGroupBox*>()) {
      const QColor text = g->palette().color(QPalette::Active, QPalette::WindowText);
      // Only the top strip of the box, one line of its font high, is sampled, because the caption
      // is drawn there.
      const QRect r(g->mapTo(dialog, QPoint(0, 0)) * v, QSize(g->width(), g->fontMetrics().height()) * v);
      EXPECT_GE(Kontrastverhaeltnis(text, hintergrundIn(bild, r)), kLesbarerKontrast) << g->title().toStdString();
    }
    // Without this, a dialog in which no label qualified would pass with nothing checked.
    EXPECT_GT(geprueft, 0);
    dialog->close();
  }

  std::unique_ptr<frmMain> haupt;
  QPalette vorher_;
};

// A failed ASSERT inside labelsLesbar leaves only that helper, so the dialogs after it are still
// checked.
TEST_P(Palette, DialogLabelsAreReadableOnTheirBackground) {
  frmSuchUnbenutzteDateien suche;
  labelsLesbar(&suche);
  frmSicher sicher;
  labelsLesbar(&sicher);
  frmSuchAnalyse analyse;
  labelsLesbar(&analyse);
  frmInfo info;
  labelsLesbar(&info);
}

TEST_P(Palette, ThePicturesFollowTheDesktopSwitchingItsPalette) {
  frmSicher sicher;
  sicher.show();
  frmTabelle* liste = NeueListeMit(2, [](frmTabelle& t) { t.modell().anhaengen({{"a", "/", 1, "", ""}}); });
  ASSERT_NE(liste, nullptr);
  // Light to dark, or dark to light, while the windows are open.
  QApplication::setPalette(GetParam() ? QPalette(QColor(239, 239, 239)) : dunklePalette());
  // Lets the windows handle the events left pending by the switch before anything is grabbed or
  // compared.
  test::ereignisseVerarbeiten();
  labelsLesbar(&sicher);
  // The main window's toolbar and a list window's toolbar wear the picture for the new palette.
  const QPalette jetzt = QApplication::palette();
  // Built with the new palette through the function that the Hintergrund test examines by itself.
  // Here it serves as the reference, and the windows must match it pixel for pixel.
  const QImage erwartet = HintergrundZurPalette(Hintergrundvorlage(), jetzt).toImage();
  for (QWidget* w : {static_cast<QWidget*>(haupt.get()), static_cast<QWidget*>(liste)}) {
    auto* bild = w->findChild<QLabel*>(QStringLiteral("FXBackground"));
    ASSERT_NE(bild, nullptr);
    EXPECT_EQ(bild->pixmap().toImage(), erwartet) << w->objectName().toStdString();
  }
  EXPECT_EQ(haupt->toolbarHintergrund().toImage(), erwartet);
}

TEST_P(Palette, ThePictureButtonsKeepTheirDots) {
  frmSuchUnbenutzteDateien suche;
  suche.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&suche));
  for (const char* name : {"CBSicher", "CBDateimuster"}) {
    auto* knopf = suche.findChild<QToolButton*>(QLatin1String(name));
    ASSERT_NE(knopf, nullptr);
    const QImage bild = knopf->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The most frequent colour over the whole button counts as its face, and the dots are then
    // whatever contrasts with it.
    const QColor flaeche = hintergrundIn(bild, bild.rect());
    // Some pixels of the face stand out from it as text does.
    int punkte = 0;
    for (int y = 0; y < bild.height(); ++y)
      for (int x = 0; x < bild.width(); ++x)
        if (Kontrastverhaeltnis(QColor::fromRgb(bild.pixel(x, y)), flaeche) >= 3.0) ++punkte;
    EXPECT_GE(punkte, 6) << name;
  }
}

TEST_P(Palette, ListRowsAlternateInColoursOfThePalette) {
  frmTabelle* f = NeueListeMit(2, [](frmTabelle& t) {
    for (int i = 0; i < 4; ++i) t.modell().anhaengen({{"d" + std::to_string(i) + ".bak", "/x/", 10, "24.12.25", "18:05"}});
  });
  ASSERT_NE(f, nullptr);
  // The list form sits inside a QMdiSubWindow, so the size is set on that parent.
  qobject_cast<QMdiSubWindow*>(f->parentWidget())->resize(700, 300);
  test::ereignisseVerarbeiten();
  QTableView* t = f->Liste();
  const QImage bild = t->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const qreal v = bild.devicePixelRatio();
  const QColor text = t->palette().color(QPalette::Active, QPalette::Text);
  QColor zeilen[2];
  for (int r = 0; r < 2; ++r) {
    // The positions are relative to the viewport, which is also what was grabbed, so headers need
    // no offset. Column 1 stands for the whole row.
    const QRect zelle(t->columnViewportPosition(1) * v, t->rowViewportPosition(r) * v, t->columnWidth(1) * v,
                      t->rowHeight(r) * v);
    zeilen[r] = hintergrundIn(bild, zelle);
    EXPECT_GE(Kontrastverhaeltnis(text, zeilen[r]), kLesbarerKontrast) << r << " " << zeilen[r].name().toStdString();
  }
  EXPECT_NE(zeilen[0], zeilen[1]) << "the rows still alternate";
  // The exact shade is fixed for the light palette only; under the dark one, readable text and two
  // different row colours are enough.
  if (!GetParam()) {
    EXPECT_EQ(zeilen[1], QColor(255, 255, 128)) << "light yellow on a light grid";
  }
}

// The generator turns the parameter into the last part of the test name, so a dark run ends in
// "/dunkel" and a light one in "/hell".
INSTANTIATE_TEST_SUITE_P(HellUndDunkel, Palette, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "dunkel" : "hell"; });

// Every piece of text of the help against what lies under it: the table
// cell's or paragraph's background where one is set, else the page's.
void hilfeLesbar(QTextBrowser* text, int* ueberschriften) {
  const QColor seite = text->viewport()->palette().color(text->viewport()->backgroundRole());
  const QColor normal = text->palette().color(QPalette::Active, QPalette::Text);
  for (QTextBlock b = text->document()->begin(); b.isValid(); b = b.next()) {
    QColor grund = seite;
    if (b.blockFormat().hasProperty(QTextFormat::BackgroundBrush)) grund = b.blockFormat().background().color();
    const QTextCursor c(b);
    if (const QTextTable* t = c.currentTable()) {
      const QTextCharFormat zelle = t->cellAt(c).format();
      // Set after the paragraph's colour, so a cell background wins over it. A fragment's own
      // background, looked up below, wins over both.
      if (zelle.hasProperty(QTextFormat::BackgroundBrush)) grund = zelle.background().color();
    }
    // Only ever counted up, never reset here, so the caller must set it to zero before each pass.
    if (b.blockFormat().headingLevel() > 0) ++*ueberschriften;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.text().trimmed().isEmpty()) continue;
      const QTextCharFormat z = f.charFormat();
      // Text without a colour of its own is drawn in the palette's Text colour, so that is what
      // gets compared.
      const QColor vorn = z.hasProperty(QTextFormat::ForegroundBrush) ? z.foreground().color() : normal;
      const QColor hinten = z.hasProperty(QTextFormat::BackgroundBrush) ? z.background().color() : grund;
      EXPECT_GE(Kontrastverhaeltnis(vorn, hinten), kLesbarerKontrast)
          << f.text().left(40).toStdString() << ": " << vorn.name().toStdString() << " auf "
          << hinten.name().toStdString();
    }
  }
}

TEST_P(Palette, TheHelpIsReadableHeadingsIncluded) {
  haupt->HilfeZeigen();
  QWidget* hilfe = haupt->hilfefenster();
  ASSERT_NE(hilfe, nullptr);
  auto* text = hilfe->findChild<QTextBrowser*>();
  ASSERT_NE(text, nullptr);
  ASSERT_FALSE(text->source().isEmpty()) << "the help file was not found";
  int ueberschriften = 0;
  hilfeLesbar(text, &ueberschriften);
  EXPECT_GT(ueberschriften, 10);
  // The desktop switches to the other palette while the help is open.
  QApplication::setPalette(GetParam() ? QPalette(QColor(239, 239, 239)) : dunklePalette());
  test::ereignisseVerarbeiten();
  ueberschriften = 0;
  // The same document is walked again, so colours fixed in its formats for the old palette would
  // fail here. The heading count shows that the text is still there after the switch.
  hilfeLesbar(text, &ueberschriften);
  EXPECT_GT(ueberschriften, 10);
  hilfe->close();
}

TEST(Hintergrund, UnchangedWhereTheTextIsReadableAndFollowsADarkPalette) {
  QImage bild(64, 16, QImage::Format_ARGB32);
  // A vertical gradient that darkens by one step per row, from (235, 236, 242) at the top to (220,
  // 221, 227) in row 15. It is light enough for black text throughout.
  for (int y = 0; y < bild.height(); ++y)
    for (int x = 0; x < bild.width(); ++x) bild.setPixel(x, y, qRgb(235 - y, 236 - y, 242 - y));
  QPalette hell;
  hell.setColor(QPalette::WindowText, Qt::black);
  hell.setColor(QPalette::Window, QColor(239, 239, 239));
  EXPECT_EQ(HintergrundZurPalette(bild, hell), bild);

  const QPalette dunkel = dunklePalette();
  const QImage neu = HintergrundZurPalette(bild, dunkel);
  ASSERT_EQ(neu.size(), bild.size());
  EXPECT_NE(neu, bild);
  // Every pixel is checked, not just the most frequent colour, as text may lie anywhere on the
  // picture. ASSERT stops at the first bad one instead of reporting up to 1024.
  for (int y = 0; y < neu.height(); ++y)
    for (int x = 0; x < neu.width(); ++x)
      ASSERT_GE(Kontrastverhaeltnis(dunkel.color(QPalette::WindowText), QColor::fromRgb(neu.pixel(x, y))),
                kLesbarerKontrast);
  // Its light and shade stay: the top is still lighter than the bottom.
  EXPECT_GT(qGray(neu.pixel(0, 0)), qGray(neu.pixel(0, 15)));
  // A null picture must come back as null.
  EXPECT_TRUE(HintergrundZurPalette(QImage(), dunkel).isNull());
}

TEST(Kontrast, KnownRatios) {
  // The WCAG formula gives (1.0 + 0.05) / (0.0 + 0.05) = 21 for black and white, the largest ratio
  // there is.
  EXPECT_NEAR(Kontrastverhaeltnis(Qt::black, Qt::white), 21.0, 0.01);
  EXPECT_NEAR(Kontrastverhaeltnis(Qt::white, Qt::white), 1.0, 0.001);
  // This grey has a relative luminance of about 0.181, so 1.05 / 0.231 gives about 4.54, just over
  // the 4.5 that WCAG asks for normal text.
  EXPECT_NEAR(Kontrastverhaeltnis(QColor(118, 118, 118), Qt::white), 4.54, 0.02);
  // The order of the arguments must not matter, as the lighter colour may be the text or the
  // ground.
  EXPECT_DOUBLE_EQ(Kontrastverhaeltnis(Qt::red, Qt::blue), Kontrastverhaeltnis(Qt::blue, Qt::red));
}

}  // namespace
}  // namespace dust
