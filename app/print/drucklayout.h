// SPDX-License-Identifier: GPL-3.0-or-later
// The page layout of a printed list: the geometry in millimetres, its
// settings, the margin checks, the mapping onto the preview page, dragging
// the print area there, and how columns and rows fall onto pages. Plain
// arithmetic: the preview window and the print run call it, and so do tests.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QPaintDevice;

namespace dust {

// All values in millimetres. Right and bottom margins are never stored: they
// are what the paper leaves beside the area.
struct PrintLayout {
  float papierBreite = 0, papierHoehe = 0;  // the printer's drawable area
  float links = 0, oben = 0;                // margins
  float breite = 0, hoehe = 0;              // the print area
  float rechts() const { return papierBreite - breite - links; }
  float unten() const { return papierHoehe - hoehe - oben; }
};

// Reads the layout from section "Drucken" for the current paper size.
PrintLayout LayoutLaden(float papierBreite, float papierHoehe);
// Writes margins and paper size to section "Drucken".
void LayoutSpeichern(const PrintLayout& layout);
// After a printer setup: the page went from alt to neu (any unit, e.g. twips).
void LayoutSkalieren(PrintLayout& layout, double altBreite, double altHoehe, double neuBreite, double neuHoehe);

// ------------------------------------------------------------ margin fields

enum class Randfeld { Links, Oben, Rechts, Unten };
// The whole-millimetre texts of the four fields ("##0").
struct Randwerte {
  int links = 0, oben = 0, rechts = 0, unten = 0;
};
Randwerte Randfelder(const PrintLayout& layout);
// Applies the value typed into `feld` (the other fields as they stand in
// `felder`). Returns the refusal message, empty when the layout took it.
QString RandUebernehmen(PrintLayout& layout, Randfeld feld, const Randwerte& felder);

// --------------------------------------------------------- preview mapping

// The print area on the preview page, in preview units (twips of the page surface).
struct Vorschauabbildung {
  double breite = 0, hoehe = 0;          // the page surface
  double massstabX = 0, massstabY = 0;   // preview units per millimetre
  double links = 0, oben = 0, flaecheBreite = 0, flaecheHoehe = 0;
  QRectF flaeche() const { return {links, oben, flaecheBreite, flaecheHoehe}; }
};
Vorschauabbildung Abbilden(const PrintLayout& layout, double vorschauBreite, double vorschauHoehe);

// ------------------------------------------------------ dragging the area

inline constexpr double kEckzone = 80;  // half side of a corner's hot square, preview units

enum class Zeigerform { Standard, NordwestSuedost, NordostSuedwest, Verschieben, Kreuz };
enum class Ziehmodus { Keiner, Verschieben, ObenLinks, ObenRechts, UntenLinks, UntenRechts };

// The pointer over a point while no drag is active.
Zeigerform ZeigerFuer(const Vorschauabbildung& a, QPointF punkt);
// A mouse press with the given pointer: which drag starts (Keiner: none).
Ziehmodus ZiehenBeginnen(const Vorschauabbildung& a, Zeigerform zeiger, QPointF punkt);
// The outline shown while the mouse is at `jetzt` (pressed at `start`).
QRectF Gummiband(const Vorschauabbildung& a, Ziehmodus modus, QPointF start, QPointF jetzt);
// The area after releasing at `ende`, kept on the page; nullopt when a
// corner drag would turn the area inside out (the drag is dropped).
std::optional<QRectF> ZiehenBeenden(const Vorschauabbildung& a, Ziehmodus modus, QPointF start, QPointF ende);
// Takes an area in preview units back into the layout's millimetres.
void LayoutAusVorschau(PrintLayout& layout, const Vorschauabbildung& a, const QRectF& flaeche);

// -------------------------------------------------------------- pagination

// Twips per millimetre of a surface: its width in twips over its width in
// millimetres, each rounded to a whole number.
double TwipsProMillimeter(double breiteTwips, double breiteMm);

// Whole lines of `zeilenhoehe` in `flaechenHoehe` (`zuschlag` guards against
// a rounding just below a whole number).
int ZeilenProSeite(double flaechenHoehe, double zeilenhoehe, double zuschlag = 0);

// One title line and up to zeilenProSeite - 1 data rows per page.
struct Seitenaufteilung {
  int datenzeilen = 0;
  int zeilenProSeite = 0;
  int seiten = 1;
  int zeilenAufSeite(int seite) const;             // data rows on page `seite` (0-based)
  int listenzeile(int seite, int zeile) const;     // list row of data line `zeile` (1-based)
};
Seitenaufteilung Aufteilen(int datenzeilen, int zeilenProSeite);

// What the layout reads of a list.
struct Druckliste {
  int zeilen = 0;
  std::vector<int> breitenTwips;
  // The column that takes the room the others leave on paper (the path; -1: none).
  int restspalte = -1;
  QStringList titel;
  std::function<QString(int zeile, int spalte)> zelle;
  int zeilenhoeheTwips = 255;
  QFont schrift;
  // How the list window shortens a text too long for its column.
  Qt::TextElideMode kuerzung = Qt::ElideMiddle;
};

// The list font as the printer sets it. Preview and printer choose every
// text with it, so that the preview shows the characters the paper gets.
class Druckschrift {
 public:
  // Measured on `drucker` (a printer, or any device of the printer's resolution).
  Druckschrift(const QFont& schrift, const QPaintDevice* drucker);
  const QFont& schrift() const { return schrift_; }
  const QFontMetricsF& mass() const { return mass_; }
  double pixelProMm() const { return pixelProMm_; }
  double dpiY() const { return dpiY_; }
  // The width of a text and the height of a line, in millimetres.
  double breite(const QString& text) const;
  double hoehe() const;
  // `text` as it fits into `breite` millimetres, shortened as `art` says
  // ("/home/…/datei.bak" in the middle): the list window's own shortening.
  QString passend(const QString& text, double breite, Qt::TextElideMode art) const;

 private:
  QFont schrift_;
  QFontMetricsF mass_;
  double pixelProMm_ = 1, dpiY_ = 96;
};

// What each column's widest text (title or cell) needs on paper, with a
// blank before and after it, in millimetres; the rest column's title only.
std::vector<double> Spaltenbedarf(const Druckliste& liste, const Druckschrift& schrift);
// The printed widths in whole millimetres: a column as wide as its text
// needs, but no wider than in the list window (twips / `twipsProMm`); the
// rest column its least width.
std::vector<int> Spaltenbreiten(const Druckliste& liste, const std::vector<double>& bedarf, double twipsProMm);

struct Spalten {
  std::vector<int> grenzen;  // boundary 0 .. shown count, whole units
  int gezeigt = 0;           // columns that fit into the area
};
// Boundaries in whole millimetres from `links`: every column as wide as
// `breitenMm` says, the rest column (none when -1) the room the others leave,
// never less than its own width. Stops at the first column whose right
// boundary lies beyond `rechterRand`.
Spalten Druckspalten(double links, double rechterRand, const std::vector<int>& breitenMm, int restspalte);

// A page's geometry in the units of its surface (preview units or millimetres).
struct Seitengeometrie {
  double links = 0, oben = 0, breite = 0, hoehe = 0;
  Spalten spalten;
  double zeilenhoehe = 0;
  double textversatz = 0;         // from a line's top to its text's top
  std::vector<int> spaltenMm;     // the printed width of each shown column
  Seitenaufteilung aufteilung;
};
// The printed page: whole millimetres, lines per page with the + 0.01 guard.
Seitengeometrie DruckerGeometrie(const PrintLayout& layout, const Druckliste& liste, const std::vector<double>& bedarf,
                                 const Druckschrift& schrift, double twipsProMm);
// The preview: the printed page scaled onto the page surface (whole twips).
Seitengeometrie VorschauGeometrie(const Seitengeometrie& druck, const Vorschauabbildung& a);

// ----------------------------------------------------------------- drawing

// The surface a page is drawn on.
struct Zeichenflaeche {
  bool vorschau = true;
  double pixelProEinheitX = 1, pixelProEinheitY = 1;  // device pixels per unit
  double einheitenProMm = 1;  // units of the geometry per millimetre of paper
};
// The text of a cell as the page shows it: a blank, then the text as it fits
// the column of `breiteMm` (a blank's room kept on the right).
QString Drucktext(const Druckschrift& schrift, const QString& text, double breiteMm, Qt::TextElideMode art);
// Draws page `seite` (0-based). The painter works in device pixels.
void SeiteZeichnen(QPainter& p, const Zeichenflaeche& flaeche, const Seitengeometrie& g, const Druckliste& liste,
                   const Druckschrift& schrift, int seite);

// The characters of `text` that begin left of `breite` pixels: what a clip
// at the column's right boundary leaves visible (a cut-off glyph included).
QString SichtbarerTeil(const QFontMetricsF& fm, const QString& text, double breite);

}  // namespace dust
