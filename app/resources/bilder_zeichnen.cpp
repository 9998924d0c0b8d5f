// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the program's pictures into app/resources/bilder/ and the desktop
// icons into app/resources/programmsymbol/. The PNG files are committed; after
// a change of the drawing, `cmake --build build --target bilder` draws them
// anew. programmsymbol/dustbane.svg is the same sign drawn by hand and must
// follow a change of zeichen().
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <cmath>
#include <functional>

namespace {

// Draws through paint callbacks: speichern() prepares an antialiased painter on a transparent
// image, lets the callback paint in that image's coordinates and writes a PNG below ziel. Shapes
// needed by several pictures (the sign, sheet, lamp, printer and page arrow) are functions of
// their own, so a change to one reaches every picture that calls it. The small theme icons take
// another path, from a character map through pixelzeichen() straight to pixels. main() must set
// ziel and create the directory before the first speichern() call, because the path is shared
// through this variable. A second program argument switches the theme icons on.
QString ziel;

void speichernNach(const QString& datei, int w, int h, const std::function<void(QPainter&)>& malen) {
  QImage bild(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised memory, so without the fill the unpainted parts would show
  // random pixels.
  bild.fill(Qt::transparent);
  QPainter p(&bild);
  p.setRenderHint(QPainter::Antialiasing);
  malen(p);
  // The painter would otherwise stay active on the image until the function returns, so it is
  // ended before the image is saved.
  p.end();
  bild.save(datei);
}

// `name` comes without directory and extension: with ziel "bilder", "icon" is written to
// bilder/icon.png.
void speichern(const QString& name, int w, int h, const std::function<void(QPainter&)>& malen) {
  speichernNach(ziel + QLatin1Char('/') + name + QStringLiteral(".png"), w, h, malen);
}

// Outline colour of the vector shapes and of the letter 'o' in the pixel maps, so both kinds of
// icon keep the same edge.
const QColor kRand(40, 40, 60);

// A dustpan with a broom: the program's sign (drawn in a 32 × 32 box).
void zeichen(QPainter& p) {
  // Pan.
  QPainterPath schaufel;
  // A parallelogram: the lower edge is as long as the upper one (17) but sits 3 further right,
  // which tilts the pan.
  schaufel.moveTo(3, 18);
  schaufel.lineTo(20, 18);
  schaufel.lineTo(23, 29);
  schaufel.lineTo(6, 29);
  schaufel.closeSubpath();
  // The gradient spans exactly the pan's height, y 18 to 29. Its two end colours are the 'B' and
  // 'b' of pixelzeichen(), so a new colour here has to be entered there too.
  QLinearGradient g(0, 18, 0, 29);
  g.setColorAt(0, QColor(70, 130, 210));
  g.setColorAt(1, QColor(30, 70, 150));
  p.setPen(QPen(kRand, 1.2));
  p.setBrush(g);
  p.drawPath(schaufel);
  p.setBrush(QColor(30, 70, 150));
  // The handle starts at x 20, a little inside the pan's slanted right edge (about 20.8 at y 21),
  // so no gap opens between them.
  p.drawRoundedRect(QRectF(20, 21, 10, 3.5), 1.5, 1.5);
  // Dust in the pan.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(150, 120, 80));
  // Centre x, centre y and radius of each speck. Only the first entry spells out std::tuple; it
  // gives the list its element type, which the bare braces then follow.
  for (auto [x, y, r] : {std::tuple{9.0, 21.0, 1.6}, {13.0, 22.5, 1.3}, {16.5, 21.0, 1.1}, {11.5, 25.0, 1.0}})
    p.drawEllipse(QPointF(x, y), r, r);
  // Broom.
  p.setPen(QPen(QColor(120, 70, 30), 2.4, Qt::SolidLine, Qt::RoundCap));
  // The stick ends at (15, 14), inside the broom head. The head is painted afterwards and covers
  // that end.
  p.drawLine(QPointF(27, 2), QPointF(15, 14));
  QPainterPath besen;
  besen.moveTo(13, 11);
  besen.lineTo(18, 16);
  besen.lineTo(11, 21);
  besen.lineTo(6, 16);
  besen.closeSubpath();
  p.setPen(QPen(QColor(120, 90, 20), 1));
  p.setBrush(QColor(230, 190, 70));
  p.drawPath(besen);
  p.setPen(QPen(QColor(170, 130, 40), 0.8));
  // Each straw is the one before moved by 1.5 right and 1.5 down, parallel to the head's upper
  // edge: the first runs from (12, 13) to (8, 18), the last from (16.5, 17.5) to (12.5, 22.5).
  for (int i = 0; i < 4; ++i) p.drawLine(QPointF(12 + i * 1.5, 13 + i * 1.5), QPointF(8 + i * 1.5, 18 + i * 1.5));
}

// The small sizes of the sign, drawn for their size pixel by pixel: the pan,
// the broom's stick and head with a straw or two, a few specks of dust.
// Scaled down, the 32-pixel drawing blurs into a smudge below 32 pixels.
//   o pan outline   B pan   b pan, shaded   d dust
//   h stick   r broom head outline   Y broom head   y straw
const char* const kZeichen16[16] = {
    ".............hh.",
    "............hh..",
    "...........hh...",
    "..........hh....",
    ".........hh.....",
    "......r.hh......",
    ".....rYrh.......",
    "....rYYyr.......",
    "...rYYyYYr......",
    ".oooryYYroo.....",
    ".oBBBrYrBdo.....",
    "..oBBBrBBBBobbbb",
    "..obbbbbdbbooooo",
    "...obbbbbbbo....",
    "...ooooooooo....",
    "................",
};

// 24 pixels, with a border of one pixel that the 22-pixel size leaves out.
const char* const kZeichen24[24] = {
    "........................",
    "........................",
    "....................hh..",
    "...................hh...",
    "..................hh....",
    ".................hh.....",
    "................hh......",
    "...............hh.......",
    "..............hh........",
    ".........r...hh.........",
    "........rYr.hh..........",
    ".......rYyYrh...........",
    "......rYyYYyr...........",
    ".....rYyYYyYYr..........",
    "...ooorYYyYYroo.........",
    "...oBBBryYYrBBo.........",
    "...oBBBBrYrBdBoooooooo..",
    "....oBBBBrBBBBBobbbbbo..",
    "....obbbbbbdbbbooooooo..",
    "....obbdbbbbbbbo........",
    ".....obbbbbbbbbbo.......",
    ".....oooooooooooo.......",
    "........................",
    "........................",
};

// Reads row y, character x as pixel (x, y): the first row of kZeichen16 has 'h' at 13 and 14, so
// pixels (13, 0) and (14, 0) become stick. `zeilen` must hold n strings of at least n characters,
// because neither length is checked.
QImage pixelzeichen(const char* const* zeilen, int n) {
  QImage bild(n, n, QImage::Format_ARGB32);
  bild.fill(Qt::transparent);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // The colours repeat those of zeichen(), so that small and large icons look like one sign;
      // change them in both places.
      QColor farbe;
      switch (zeilen[y][x]) {
        case 'o': farbe = kRand; break;
        case 'B': farbe = QColor(70, 130, 210); break;
        case 'b': farbe = QColor(30, 70, 150); break;
        case 'd': farbe = QColor(150, 120, 80); break;
        case 'h': farbe = QColor(120, 70, 30); break;
        case 'r': farbe = QColor(120, 90, 20); break;
        case 'Y': farbe = QColor(230, 190, 70); break;
        case 'y': farbe = QColor(170, 130, 40); break;
        // Leaves the pixel transparent for '.' and any other letter. The `continue` belongs to the
        // x loop and skips setPixelColor below.
        default: continue;
      }
      bild.setPixelColor(x, y, farbe);
    }
  return bild;
}

// A sheet with its upper right corner folded over. The fold takes 7 units of width and height, so
// r must be larger than that. Pen and brush stay changed afterwards; callers set their own before
// drawing on the sheet.
void blatt(QPainter& p, QRectF r, const QColor& farbe = Qt::white) {
  QPainterPath s;
  s.moveTo(r.left(), r.top());
  s.lineTo(r.right() - 7, r.top());
  s.lineTo(r.right(), r.top() + 7);
  s.lineTo(r.right(), r.bottom());
  s.lineTo(r.left(), r.bottom());
  s.closeSubpath();
  p.setPen(QPen(kRand, 1.4));
  p.setBrush(farbe);
  p.drawPath(s);
  p.setBrush(QColor(210, 210, 220));
  // The path is left open on purpose of the fill rule: the brush fills the whole triangle, while
  // the pen draws only the two folded edges. The slanted third side is already there from the
  // sheet's outline.
  QPainterPath ecke;
  ecke.moveTo(r.right() - 7, r.top());
  ecke.lineTo(r.right() - 7, r.top() + 7);
  ecke.lineTo(r.right(), r.top() + 7);
  p.drawPath(ecke);
}

// The gradient's centre (6, 5.5) lies up and left of the lamp's own centre (8, 8), which makes the
// white spot look like a reflection. From there the colour passes through `hell` to `dunkel` at
// the rim.
void lampe(QPainter& p, const QColor& hell, const QColor& dunkel) {
  QRadialGradient g(QPointF(6, 5.5), 9);
  g.setColorAt(0, Qt::white);
  g.setColorAt(0.25, hell);
  g.setColorAt(1, dunkel);
  p.setPen(QPen(QColor(30, 30, 30), 1));
  p.setBrush(g);
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
}

// Painted from back to front: the paper going in, the body over its lower end, then the printed
// sheet over the body. Painting ends with no pen set, so a caller that draws on top, as the
// printer setup picture does, has to set one.
void drucker(QPainter& p) {
  p.setPen(QPen(kRand, 1.4));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(9, 3, 14, 10));
  p.setBrush(QColor(170, 175, 190));
  p.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(8, 20, 16, 9));
  p.setPen(QPen(QColor(120, 120, 120), 1));
  p.drawLine(11, 24, 21, 24);
  p.drawLine(11, 27, 19, 27);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 180, 60));
  p.drawEllipse(QPointF(25, 16), 1.5, 1.5);
}

// The left arrow is the right one mirrored in the 32-unit box, each x becoming 32 - x: 9 turns
// into 23 and 26 into 6.
void seitenpfeil(QPainter& p, bool rechts) {
  QPolygonF dreieck;
  if (rechts)
    dreieck << QPointF(9, 5) << QPointF(26, 16) << QPointF(9, 27);
  else
    dreieck << QPointF(23, 5) << QPointF(6, 16) << QPointF(23, 27);
  QLinearGradient verlauf(0, 5, 0, 27);
  verlauf.setColorAt(0, QColor(90, 140, 230));
  verlauf.setColorAt(1, QColor(20, 50, 140));
  p.setPen(QPen(QColor(10, 30, 90), 1.2));
  p.setBrush(verlauf);
  p.drawPolygon(dreieck);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin while the application object is built, so this has to come first.
  // With "offscreen" the pictures can be drawn on a machine without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Needed for the fonts of the pictures with text. It also takes Qt's own options out of argc and
  // argv, which is why the arguments are read after it.
  QGuiApplication app(argc, argv);
  ziel = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("bilder");
  // QImage::save() creates no directories; mkpath() makes missing parents too and succeeds when
  // the path exists.
  QDir().mkpath(ziel);

  speichern("icon", 32, 32, zeichen);
  // The icon theme's sizes: the small ones from their pixel maps, the others
  // drawn from the vector sign, not scaled pixels.
  if (argc > 2) {
    const QString symbole = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(symbole);
    pixelzeichen(kZeichen16, 16).save(symbole + QStringLiteral("/16x16.png"));
    const QImage zeichen24 = pixelzeichen(kZeichen24, 24);
    zeichen24.save(symbole + QStringLiteral("/24x24.png"));
    // Cuts away rows and columns 0 and 23 of the 24-pixel map. Anything drawn in that border would
    // be missing from the 22-pixel icon.
    zeichen24.copy(1, 1, 22, 22).save(symbole + QStringLiteral("/22x22.png"));
    // The place marker %2 stands twice in the name and one arg(n) fills both: 48 gives 48x48.png.
    for (const int n : {32, 48, 64, 128, 256})
      speichernNach(QStringLiteral("%1/%2x%2.png").arg(symbole).arg(n), n, n, [n](QPainter& p) {
        // zeichen() keeps its 32-unit coordinates and the painter enlarges them, pen widths
        // included: at 256 the factor is 8 and the 1.2 outline becomes 9.6 pixels. The divisor is
        // a double because 48 / 32 in integers would be 1.
        p.scale(n / 32.0, n / 32.0);
        zeichen(p);
      });
  }
  speichern("logo", 48, 48, [](QPainter& p) {
    p.scale(1.5, 1.5);
    zeichen(p);
  });
  speichern("liste", 32, 32, [](QPainter& p) {
    blatt(p, QRectF(5, 2, 22, 28));
    p.setPen(QPen(QColor(60, 90, 160), 2));
    // Five lines, at y 10, 14, 18, 22 and 26, below the folded corner, which ends at y 9.
    for (int y = 10; y <= 26; y += 4) p.drawLine(9, y, 23, y);
  });

  // Toolbar and status bar background: a quiet steel gradient with a fine grain.
  speichern("hintergrund", 256, 32, [](QPainter& p) {
    QLinearGradient g(0, 0, 0, 32);
    g.setColorAt(0, QColor(236, 239, 244));
    g.setColorAt(0.5, QColor(214, 220, 230));
    g.setColorAt(1, QColor(196, 203, 216));
    p.fillRect(QRect(0, 0, 256, 32), g);
    p.setPen(QColor(255, 255, 255, 40));
    // Lines at 45 degrees, 4 pixels apart and mostly transparent. Those starting beyond x 224 run
    // past the right edge and are clipped there.
    for (int x = 0; x < 256; x += 4) p.drawLine(x, 0, x + 32, 32);
  });
  // Splash background: deep blue to light, with a soft light from the left.
  speichern("splash", 528, 125, [](QPainter& p) {
    QLinearGradient g(0, 0, 528, 125);
    g.setColorAt(0, QColor(250, 252, 255));
    g.setColorAt(0.6, QColor(205, 220, 245));
    g.setColorAt(1, QColor(140, 170, 225));
    p.fillRect(QRect(0, 0, 528, 125), g);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
      // Scatters the dots without a random generator, so each run gives the same picture. The
      // remainders keep x in 300 to 528 and y in 0 to 125: for i = 5, 268.5 leaves 40.5 and x is
      // 340.5, while 186.5 leaves 61.5 for y.
      const double x = 300 + std::fmod(i * 53.7, 228), y = std::fmod(i * 37.3, 125);
      // The opacity runs from 30 to at most 79, and the radius below from 2 to 6.
      p.setBrush(QColor(255, 255, 255, 30 + (i * 7) % 50));
      p.drawEllipse(QPointF(x, y), 2 + i % 5, 2 + i % 5);
    }
  });

  speichern("lampe_rot", 16, 16, [](QPainter& p) { lampe(p, QColor(255, 80, 60), QColor(140, 10, 10)); });
  speichern("lampe_gruen", 16, 16, [](QPainter& p) { lampe(p, QColor(90, 230, 90), QColor(10, 110, 20)); });

  // Toolbar faces, 32 × 32 (shown at 16).
  speichern("oeffnen", 32, 32, [](QPainter& p) {
    p.setPen(QPen(kRand, 1.4));
    p.setBrush(QColor(230, 190, 80));
    QPainterPath hinten;
    hinten.moveTo(2, 8);
    hinten.lineTo(11, 8);
    hinten.lineTo(14, 11);
    hinten.lineTo(26, 11);
    hinten.lineTo(26, 27);
    hinten.lineTo(2, 27);
    hinten.closeSubpath();
    p.drawPath(hinten);
    // The front is painted after the back and shares its lower corners (2, 27) and (26, 27); only
    // its upper edge is shifted right, so the folder seems to tip open.
    p.setBrush(QColor(250, 215, 110));
    QPainterPath vorn;
    vorn.moveTo(6, 15);
    vorn.lineTo(31, 15);
    vorn.lineTo(26, 27);
    vorn.lineTo(2, 27);
    vorn.closeSubpath();
    p.drawPath(vorn);
  });
  speichern("speichern", 32, 32, [](QPainter& p) {
    p.setPen(QPen(kRand, 1.4));
    p.setBrush(QColor(50, 80, 160));
    p.drawRoundedRect(QRectF(3, 3, 26, 26), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 4, 16, 10));
    p.setBrush(QColor(190, 195, 205));
    p.drawRect(QRectF(9, 19, 14, 9));
    // The same blue as the disk's body, so this rectangle reads as an opening in the grey shutter.
    p.setBrush(QColor(50, 80, 160));
    p.drawRect(QRectF(18, 20.5, 3, 6));
  });
  speichern("suchen", 32, 32, [](QPainter& p) {
    // The handle comes first and starts just inside the lens circle, so the lens painted later
    // covers its end.
    p.setPen(QPen(QColor(90, 60, 30), 4.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 20), QPointF(29, 29));
    QRadialGradient g(QPointF(10, 10), 12);
    g.setColorAt(0, QColor(235, 245, 255));
    g.setColorAt(1, QColor(150, 190, 235));
    p.setPen(QPen(kRand, 2.2));
    p.setBrush(g);
    p.drawEllipse(QPointF(13, 13), 10, 10);
  });
  // A bar chart: the analysis window and its view switch.
  speichern("grafik", 32, 32, [](QPainter& p) {
    p.setPen(QPen(kRand, 1.4));
    p.drawLine(QPointF(4, 3), QPointF(4, 28));
    p.drawLine(QPointF(4, 28), QPointF(29, 28));
    const QColor farben[] = {QColor(70, 120, 190), QColor(230, 160, 50), QColor(90, 170, 90)};
    const double laengen[] = {22, 14, 18};
    // The bars lie on their side, starting next to the vertical axis, with tops at y 5, 12.5 and
    // 20. `farben` and `laengen` both need an entry for each bar.
    for (int i = 0; i < 3; ++i) {
      p.setBrush(farben[i]);
      p.drawRect(QRectF(5, 5 + i * 7.5, laengen[i], 5.5));
    }
  });
  // A clipboard with a sheet.
  speichern("zwischenablage", 32, 32, [](QPainter& p) {
    p.setPen(QPen(kRand, 1.4));
    p.setBrush(QColor(180, 130, 70));
    p.drawRoundedRect(QRectF(5, 5, 22, 25), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8.5, 9, 15, 18));
    p.setBrush(QColor(190, 195, 205));
    p.drawRoundedRect(QRectF(11, 2.5, 10, 5), 1.5, 1.5);
    p.setPen(QPen(QColor(60, 90, 160), 1.6));
    for (int y = 13; y <= 23; y += 3) p.drawLine(11, y, 21, y);
  });
  speichern("hilfe", 32, 32, [](QPainter& p) {
    QRadialGradient g(QPointF(11, 10), 18);
    g.setColorAt(0, QColor(120, 170, 250));
    g.setColorAt(1, QColor(20, 70, 170));
    p.setPen(QPen(kRand, 1.2));
    p.setBrush(g);
    p.drawEllipse(QRectF(2, 2, 28, 28));
    QFont f(QStringLiteral("DejaVu Sans"));
    // A size in pixels, not points, keeps the glyph independent of the image's resolution.
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter, QStringLiteral("?"));
  });
  speichern("beenden", 32, 32, [](QPainter& p) {
    // A door standing open with an arrow out of it.
    p.setPen(QPen(kRand, 1.4));
    p.setBrush(QColor(150, 100, 60));
    p.drawRect(QRectF(4, 3, 16, 26));
    p.setBrush(QColor(200, 150, 100));
    QPainterPath tuer;
    // The door leaf hangs on the frame's left edge. Its free edge at x 13 reaches from 6 to 31,
    // lower than the hinge side, which makes it swing towards the viewer.
    tuer.moveTo(4, 3);
    tuer.lineTo(13, 6);
    tuer.lineTo(13, 31);
    tuer.lineTo(4, 29);
    tuer.closeSubpath();
    p.drawPath(tuer);
    p.setPen(QPen(QColor(200, 30, 30), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The shaft starts inside the frame and ends beyond it; the two strokes of the head meet the
    // shaft at (29, 16).
    p.drawLine(QPointF(17, 16), QPointF(29, 16));
    p.drawLine(QPointF(24, 11), QPointF(29, 16));
    p.drawLine(QPointF(24, 21), QPointF(29, 16));
  });
  speichern("drucken", 32, 32, drucker);
  // The print preview's printer setup: the printer with a small cog wheel.
  speichern("druckereinrichtung", 32, 32, [](QPainter& p) {
    drucker(p);
    // With the outer radius of 7.5 the wheel reaches to 31.5 and just stays inside the picture.
    const QPointF m(24, 24);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(230, 180, 40));
    QPolygonF rad;
    // Sixteen corners, 22.5 degrees apart, alternate between radius 7.5 and 5 and give eight
    // teeth. Corner 0 is (31.5, 24); corner 1 lies on the inner radius.
    for (int i = 0; i < 16; ++i) {
      const double w = i * M_PI / 8;
      const double r = i % 2 ? 5.0 : 7.5;
      rad << m + QPointF(r * std::cos(w), r * std::sin(w));
    }
    p.drawPolygon(rad);
    p.setBrush(Qt::white);
    p.drawEllipse(m, 2.2, 2.2);
  });
  // The print preview's page buttons.
  speichern("vorherige_seite", 32, 32, [](QPainter& p) { seitenpfeil(p, false); });
  speichern("naechste_seite", 32, 32, [](QPainter& p) { seitenpfeil(p, true); });
  speichern("loeschen", 32, 32, [](QPainter& p) {
    p.setPen(QPen(kRand, 1.4));
    QLinearGradient g(6, 0, 26, 0);
    g.setColorAt(0, QColor(170, 175, 185));
    g.setColorAt(0.5, QColor(235, 238, 242));
    g.setColorAt(1, QColor(150, 155, 165));
    p.setBrush(g);
    QPainterPath eimer;
    eimer.moveTo(7, 9);
    eimer.lineTo(25, 9);
    eimer.lineTo(23, 30);
    eimer.lineTo(9, 30);
    eimer.closeSubpath();
    p.drawPath(eimer);
    p.drawRoundedRect(QRectF(4, 5, 24, 4), 1.5, 1.5);
    p.drawRect(QRectF(13, 2, 6, 3));
    p.setPen(QPen(QColor(90, 95, 105), 1.4));
    // The grooves lean inwards like the bin's walls: the left one goes from 12 to 12.4, the middle
    // one stays at 16, the right one goes from 20 to 19.6.
    for (double x : {12.0, 16.0, 20.0}) p.drawLine(QPointF(x, 12), QPointF(x - (x - 16) * 0.1, 27));
  });
  speichern("anzeigen", 32, 32, [](QPainter& p) {
    blatt(p, QRectF(3, 2, 20, 26));
    p.setPen(QPen(QColor(140, 140, 150), 1.4));
    for (int y = 9; y <= 21; y += 4) p.drawLine(7, y, 18, y);
    p.setPen(QPen(QColor(90, 60, 30), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(25, 25), QPointF(30, 30));
    p.setPen(QPen(kRand, 1.8));
    // Slightly transparent, so the sheet's lines still show faintly through the lens.
    p.setBrush(QColor(200, 225, 250, 220));
    p.drawEllipse(QPointF(20, 20), 6.5, 6.5);
  });
  speichern("textdatei", 32, 32, [](QPainter& p) {
    blatt(p, QRectF(5, 2, 22, 28));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(30, 90, 170));
    p.drawText(QRectF(5, 8, 22, 12), Qt::AlignCenter, QStringLiteral("TXT"));
    p.setPen(QPen(QColor(140, 140, 150), 1.4));
    // Two lines, at y 22 and 26, below the text box that ends at y 20.
    for (int y = 22; y <= 26; y += 4) p.drawLine(9, y, 23, y);
  });
  speichern("schliessen", 32, 32, [](QPainter& p) {
    p.setPen(QPen(kRand, 1.4));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 5, 26, 22));
    p.setBrush(QColor(50, 80, 160));
    p.drawRect(QRectF(3, 5, 26, 5));
    p.setPen(QPen(QColor(200, 30, 30), 3.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11, 14), QPointF(21, 24));
    p.drawLine(QPointF(21, 14), QPointF(11, 24));
  });
  return 0;
}
