// SPDX-License-Identifier: GPL-3.0-or-later
// The treemap of an analysis as plain logic: the squarified layout of sizes
// in a rectangle, its nesting through the directory tree down to where
// tiles stop being readable, and tile colours that keep labels readable.
#pragma once

#include <cstdint>
#include <vector>

#include "app/analysis/verzeichnisbaum.h"

namespace dust {

struct Flaeche {
  double x = 0, y = 0, b = 0, h = 0;
};

// Whole pixels: [x, x + b) × [y, y + h).
struct Pixelflaeche {
  int x = 0, y = 0, b = 0, h = 0;
  bool operator==(const Pixelflaeche&) const = default;
  bool leer() const { return b <= 0 || h <= 0; }
  bool enthaelt(int px, int py) const { return px >= x && px < x + b && py >= y && py < y + h; }
};

// Squarified layout (rows of tiles along the shorter side, a row growing
// while its worst aspect ratio improves): one rectangle per size, in the
// order of `groessen`, with areas in proportion to the sizes and the whole
// rectangle covered when the sizes are not all 0. A size of 0 gets an empty
// rectangle.
std::vector<Flaeche> Quadratisch(const std::vector<uint64_t>& groessen, const Flaeche& in);

// The same in whole pixels: edges rounded, so that neighbours share their
// edge (no overlap, no gap) and everything stays inside `in`.
std::vector<Pixelflaeche> QuadratischPixel(const std::vector<uint64_t>& groessen, const Pixelflaeche& in);

// One tile of the nested map, in painting order (a directory before what
// lies inside it).
struct Kachel {
  Verzeichnisbaum::Index knoten = 0;  // the directory (for eigeneDateien: whose files)
  bool eigeneDateien = false;         // the files of `knoten` itself
  int weitere = 0;                    // > 0: that many small subdirectories of `knoten` together
  uint64_t bytes = 0;                 // what the tile stands for
  int tiefe = 1;                      // 1 for a child of the shown directory
  int farbe = 0;                      // the colour number (of its top tile)
  Pixelflaeche flaeche;
  Pixelflaeche innen;                 // where its children lie (empty when none shown)
};

struct Kachelregeln {
  int hoechsteTiefe = 4;  // levels shown below the shown directory
  int kleinsteKante = 4;  // tiles narrower or lower than this are not shown
  int kopf = 16;          // label strip of a directory whose children are shown
  int rand = 2;           // inner margin of such a directory
  // A directory shows its children only when the area left inside is at
  // least this large in both directions.
  int innenMindestens = 24;
};

// The map of the children of `oben` (and of its own files, when it has
// any) in `in`, nested down to the rules. Children too small to ever show
// as a tile share one tile of the rest (Kachel::weitere).
std::vector<Kachel> Verschachteln(const Verzeichnisbaum& baum, Verzeichnisbaum::Index oben, const Pixelflaeche& in,
                                  const Kachelregeln& regeln = {});

// The deepest tile at a point (index into `kacheln`), -1 for none.
int KachelBei(const std::vector<Kachel>& kacheln, int x, int y);

// Which top-level tile (tiefe 1, index into `kacheln`) lies next to tile
// `von` in a direction (dx, dy one of −1, 0, 1): the nearest one whose centre
// lies that way, -1 when none does.
int Nachbarkachel(const std::vector<Kachel>& kacheln, int von, int dx, int dy);

// Colours as sRGB 0 … 255.
struct Farbe {
  int r = 0, g = 0, b = 0;
};
// WCAG contrast ratio of two colours (1 … 21).
double Kontrast(const Farbe& a, const Farbe& b);
// The colour of a tile: a hue per number (34 of them, then again), a little darker (or, on a dark
// palette, lighter) with depth, always at least 4.5:1 against `schrift`.
Farbe Kachelfarbe(int nummer, int tiefe, const Farbe& schrift);

}  // namespace dust
