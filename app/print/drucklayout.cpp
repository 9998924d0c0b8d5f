// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/print/drucklayout.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>

#include "app/common/einstellungen.h"

namespace dust {

namespace {

// Turns a paper size, stored margins and a list into the geometry of printed pages and draws them.
// LayoutLaden yields a PrintLayout in millimetres, which the margin fields and the drags on the
// preview then change. DruckerGeometrie combines it with the column needs, which Spaltenbedarf
// must have measured first with the same list and font. VorschauGeometrie only scales that
// finished page, so preview and paper share columns and page breaks. SeiteZeichnen draws either
// one. The functions keep no state between calls; what lasts is in the settings section named
// here.
const QString kAbschnitt = QStringLiteral("Drucken");

// The leading decimal number of a settings text ("12.5 mm" -> 12.5), 0 when none.
double zahl(const QString& text) {
  const QString t = text.trimmed();
  qsizetype ende = 0;
  // Takes a sign, digits and one fraction with a dot; the first other character ends the number,
  // so "12,5" gives 12.
  if (ende < t.size() && (t[ende] == u'+' || t[ende] == u'-')) ++ende;
  while (ende < t.size() && t[ende].isDigit()) ++ende;
  if (ende < t.size() && t[ende] == u'.') {
    ++ende;
    while (ende < t.size() && t[ende].isDigit()) ++ende;
  }
  bool ok = false;
  // The C locale keeps the dot as decimal sign whatever the system's language. A lone sign or an
  // empty text fails here and becomes 0.
  const double v = QLocale::c().toDouble(t.left(ende), &ok);
  return ok && std::isfinite(v) ? v : 0.0;
}

// The key is decoded as UTF-8 because "ListePapierhöhe" is not plain ASCII. A text that does not
// begin with a number counts as 0, not as `vorgabe`.
double lesen(const char* schluessel, const char* vorgabe) {
  return zahl(IniLesen(kAbschnitt, QString::fromUtf8(schluessel), QString::fromLatin1(vorgabe)));
}

// A millimetre value as decimal text, as short as it reads back.
QString zahlText(double v) { return QString::number(v, 'g', 7); }

// A limit in a message, written the German way: "193,94", whole millimetres
// without decimals ("201"). Hundredths are the finest a paper size is given in.
QString meldungszahl(double v) {
  if (!std::isfinite(v)) return QStringLiteral("0");
  const double r = std::round(v * 100) / 100;
  // Whole values leave here, so the loop below always meets a nonzero decimal before the point:
  // 193.5 becomes "193.50", then "193.5", then "193,5".
  if (r == std::floor(r)) return QString::number(static_cast<long long>(r));
  QString t = QString::number(r, 'f', 2);
  while (t.endsWith(u'0')) t.chop(1);
  return t.replace(u'.', u',');
}

bool gleich(double a, double b) { return std::fabs(a - b) < 0.05; }

// Rounds halves away from zero (2.5 gives 3, -2.5 gives -3). Clamping to half the int range comes
// before the conversion, which would be undefined beyond it; a NaN would pass the clamp, hence the
// check first.
int ganz(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, double(INT_MIN / 2), double(INT_MAX / 2))));
}

}  // namespace

PrintLayout LayoutLaden(float papierBreite, float papierHoehe) {
  PrintLayout l;
  l.papierBreite = papierBreite;
  l.papierHoehe = papierHoehe;
  const double gespeichertB = lesen("ListePapierbreite", "0");
  // A stored width of 0 means that no layout was saved; the other keys are not read and each
  // margin is 10 mm. Paper of 210 x 297 gets an area of 190 x 277.
  if (gespeichertB == 0) {
    l.links = 10;
    l.oben = 10;
    l.breite = papierBreite - 20;
    l.hoehe = papierHoehe - 20;
    return l;
  }
  const double links = lesen("ListeLinks", "10");
  const double oben = lesen("ListeOben", "10");
  const double rechts = lesen("ListeRechts", "100");
  const double unten = lesen("ListeUnten", "50");
  const double gespeichertH = lesen("ListePapierhöhe", "0");
  l.links = float(links);
  l.oben = float(oben);
  // Computed for the current paper before any comparison: this is the result for the same paper,
  // and also what stays on an axis that cannot be scaled below.
  l.breite = float(papierBreite - rechts - links);
  l.hoehe = float(papierHoehe - unten - oben);
  if (gleich(gespeichertB, papierBreite) && gleich(gespeichertH, papierHoehe)) return l;

  // Another paper: the stored margins are taken on the old paper and scaled.
  // An axis without a usable stored size keeps its margins as they are.
  const double altB = std::round(gespeichertB), altH = std::round(gespeichertH);
  // Margin and area get the same factor, so the right margin scales too. Old width 200 with
  // margins 10 and 20 on a new width of 100: the factor is 0.5, left 5, area 85, which leaves 10
  // on the right.
  if (altB > 0) {
    const double f = papierBreite / altB;
    l.links = float(links * f);
    l.breite = float((altB - rechts - links) * f);
  }
  if (altH > 0) {
    const double f = papierHoehe / altH;
    l.oben = float(oben * f);
    l.hoehe = float((altH - unten - oben) * f);
  }
  return l;
}

// The right and bottom margins are derived from the area at this moment. The paper size is stored
// with them because LayoutLaden needs it to tell whether the margins fit the current paper or must
// be scaled.
void LayoutSpeichern(const PrintLayout& l) {
  IniSchreibenAlle({
      {kAbschnitt, QStringLiteral("ListeLinks"), zahlText(l.links)},
      {kAbschnitt, QStringLiteral("ListeOben"), zahlText(l.oben)},
      {kAbschnitt, QStringLiteral("ListeRechts"), zahlText(l.rechts())},
      {kAbschnitt, QStringLiteral("ListeUnten"), zahlText(l.unten())},
      {kAbschnitt, QStringLiteral("ListePapierbreite"), zahlText(l.papierBreite)},
      {kAbschnitt, QStringLiteral("ListePapierhöhe"), zahlText(l.papierHoehe)},
  });
}

// Only the ratio of new to old counts, so the unit cancels out. The layout's own paper size is not
// touched; rechts() and unten() are right only once the caller has set it to the new paper. An
// axis with a size of 0 or less stays as it is.
void LayoutSkalieren(PrintLayout& l, double altB, double altH, double neuB, double neuH) {
  if (altB > 0 && neuB > 0) {
    const double f = neuB / altB;
    l.links = float(l.links * f);
    l.breite = float(l.breite * f);
  }
  if (altH > 0 && neuH > 0) {
    const double f = neuH / altH;
    l.oben = float(l.oben * f);
    l.hoehe = float(l.hoehe * f);
  }
}

// ------------------------------------------------------------ margin fields

Randwerte Randfelder(const PrintLayout& l) {
  // Each margin is rounded by itself for display; the layout keeps its fractions until a field is
  // applied.
  return {ganz(l.links), ganz(l.oben), ganz(l.rechts()), ganz(l.unten())};
}

// Reads the edited field and its opposite from `f`; the other axis is ignored. A refusal returns
// before the layout is changed.
QString RandUebernehmen(PrintLayout& l, Randfeld feld, const Randwerte& f) {
  const float W = l.papierBreite, H = l.papierHoehe;
  switch (feld) {
    case Randfeld::Links:
      // An area of width 0 is still accepted. With W = 210 and 10 on the right, 200 passes and 201
      // is refused; the message adds 1 to the largest accepted value to be able to say "kleiner
      // als 201".
      if (float(f.links) > W - float(f.rechts))
        return QStringLiteral("Der linke Abstand muß kleiner als ") + meldungszahl(double(W - float(f.rechts) + 1)) +
               QStringLiteral(" mm sein!");
      l.links = float(f.links);
      // The width follows from the right field, so moving the left edge leaves the right margin at
      // the value shown there.
      l.breite = W - l.links - float(f.rechts);
      return {};
    case Randfeld::Oben:
      if (float(f.oben) > H - float(f.unten))
        return QStringLiteral("Der obere Abstand muß kleiner als ") + meldungszahl(double(H - float(f.unten) + 1)) +
               QStringLiteral(" mm sein!");
      l.oben = float(f.oben);
      l.hoehe = H - l.oben - float(f.unten);
      return {};
    case Randfeld::Rechts:
      if (float(f.rechts) > W - float(f.links))
        return QStringLiteral("Die Breite muß kleiner als ") + meldungszahl(double(W - float(f.links) + 1)) +
               QStringLiteral(" mm sein!");
      // The left edge stays where the layout has it; only the width gives way.
      l.breite = W - l.links - float(f.rechts);
      return {};
    case Randfeld::Unten:
      if (float(f.unten) > H - float(f.oben))
        return QStringLiteral("Die Höhe muß kleiner als ") + meldungszahl(double(H - float(f.oben) + 1)) +
               QStringLiteral(" mm sein!");
      l.hoehe = H - l.oben - float(f.unten);
      return {};
  }
  return {};
}

// --------------------------------------------------------- preview mapping

Vorschauabbildung Abbilden(const PrintLayout& l, double vb, double vh) {
  Vorschauabbildung a;
  a.breite = vb;
  a.hoehe = vh;
  // Without a paper size there is nothing to divide by: the page surface is kept, while scales and
  // area stay 0.
  if (l.papierBreite <= 0 || l.papierHoehe <= 0) return a;
  // The axes have separate scales. A page 5000 units wide for 200 mm gives 25 units per
  // millimetre, so a left margin of 10 mm lies at 250.
  a.massstabX = vb / l.papierBreite;
  a.massstabY = vh / l.papierHoehe;
  a.links = l.links * a.massstabX;
  a.oben = l.oben * a.massstabY;
  a.flaecheBreite = l.breite * vb / l.papierBreite;
  a.flaecheHoehe = l.hoehe * vh / l.papierHoehe;
  return a;
}

// ------------------------------------------------------ dragging the area

namespace {

// The zone is a square centred on the corner, reaching outside the area as well; a distance of
// exactly kEckzone is already outside.
bool inZone(QPointF p, QPointF ecke) {
  return std::fabs(p.x() - ecke.x()) < kEckzone && std::fabs(p.y() - ecke.y()) < kEckzone;
}

QPointF untenRechts(const Vorschauabbildung& a) { return {a.links + a.flaecheBreite, a.oben + a.flaecheHoehe}; }
QPointF obenLinks(const Vorschauabbildung& a) { return {a.links, a.oben}; }
QPointF obenRechts(const Vorschauabbildung& a) { return {a.links + a.flaecheBreite, a.oben}; }
QPointF untenLinks(const Vorschauabbildung& a) { return {a.links, a.oben + a.flaecheHoehe}; }

// The dragged corner and the one that stays.
struct Ecken {
  QPointF gezogen, fest;
};

// The fixed corner is the one diagonally opposite. Modes without a corner give two zero points, so
// callers test istEcke first.
Ecken ecken(const Vorschauabbildung& a, Ziehmodus m) {
  switch (m) {
    case Ziehmodus::ObenLinks: return {obenLinks(a), untenRechts(a)};
    case Ziehmodus::ObenRechts: return {obenRechts(a), untenLinks(a)};
    case Ziehmodus::UntenLinks: return {untenLinks(a), obenRechts(a)};
    case Ziehmodus::UntenRechts: return {untenRechts(a), obenLinks(a)};
    default: return {};
  }
}

bool istEcke(Ziehmodus m) { return m != Ziehmodus::Keiner && m != Ziehmodus::Verschieben; }

}  // namespace

Zeigerform ZeigerFuer(const Vorschauabbildung& a, QPointF p) {
  // In a small area the zones overlap; this diagonal is tested first and wins.
  if (inZone(p, untenRechts(a)) || inZone(p, obenLinks(a))) return Zeigerform::NordwestSuedost;
  if (inZone(p, obenRechts(a)) || inZone(p, untenLinks(a))) return Zeigerform::NordostSuedwest;
  return Zeigerform::Standard;
}

// Expects the pointer that ZeigerFuer gave for the same point: it names the diagonal, and only one
// of its corners is tested here, the other being taken otherwise. Where both zones cover the
// point, the lower corner is dragged, which lets a tiny area be pulled larger again.
Ziehmodus ZiehenBeginnen(const Vorschauabbildung& a, Zeigerform zeiger, QPointF p) {
  switch (zeiger) {
    case Zeigerform::Standard:
      if (p.x() >= a.links && p.x() <= a.links + a.flaecheBreite && p.y() >= a.oben &&
          p.y() <= a.oben + a.flaecheHoehe)
        return Ziehmodus::Verschieben;
      return Ziehmodus::Keiner;
    case Zeigerform::NordwestSuedost:
      return inZone(p, untenRechts(a)) ? Ziehmodus::UntenRechts : Ziehmodus::ObenLinks;
    case Zeigerform::NordostSuedwest:
      return inZone(p, untenLinks(a)) ? Ziehmodus::UntenLinks : Ziehmodus::ObenRechts;
    default:
      return Ziehmodus::Keiner;
  }
}

// The outline follows the mouse freely, even off the page or past the fixed corner, where
// normalized() keeps its size positive. ZiehenBeenden applies the limits on release.
QRectF Gummiband(const Vorschauabbildung& a, Ziehmodus m, QPointF start, QPointF jetzt) {
  const QPointF d = jetzt - start;
  if (m == Ziehmodus::Verschieben) return a.flaeche().translated(d);
  if (!istEcke(m)) return a.flaeche();
  const Ecken e = ecken(a, m);
  return QRectF(e.fest, e.gezogen + d).normalized();
}

std::optional<QRectF> ZiehenBeenden(const Vorschauabbildung& a, Ziehmodus m, QPointF start, QPointF ende) {
  const QPointF d = ende - start;
  if (m == Ziehmodus::Verschieben) {
    // The shift stops where an edge of the area meets the edge of the page.
    const double l = std::clamp(a.links + d.x(), 0.0, std::max(0.0, a.breite - a.flaecheBreite));
    // The inner max keeps the upper limit from falling below 0, which std::clamp does not allow;
    // an area larger than the page is put at 0. With page 5000, area 4000 and left edge 500, a
    // shift by 800 ends at 1000, not 1300.
    const double o = std::clamp(a.oben + d.y(), 0.0, std::max(0.0, a.hoehe - a.flaecheHoehe));
    return QRectF(l, o, a.flaecheBreite, a.flaecheHoehe);
  }
  if (!istEcke(m)) return std::nullopt;
  const Ecken e = ecken(a, m);
  QPointF c = e.gezogen + d;
  const bool rechtsGezogen = m == Ziehmodus::ObenRechts || m == Ziehmodus::UntenRechts;
  const bool untenGezogen = m == Ziehmodus::UntenLinks || m == Ziehmodus::UntenRechts;
  // Signed sizes, measured from the fixed corner towards the side being dragged: negative means
  // the mouse has crossed the fixed corner.
  const double b = rechtsGezogen ? c.x() - e.fest.x() : e.fest.x() - c.x();
  const double h = untenGezogen ? c.y() - e.fest.y() : e.fest.y() - c.y();
  if (b < 0 || h < 0) return std::nullopt;  // the area would turn inside out
  // Clamped only after the check above, which thus judges the real mouse position. Only the
  // dragged corner moves to the page edge; the fixed one stays.
  c.setX(std::clamp(c.x(), 0.0, a.breite));
  c.setY(std::clamp(c.y(), 0.0, a.hoehe));
  return QRectF(e.fest, c).normalized();
}

// The reverse of Abbilden, so `f` must be in the units of the same `a`: 250 of 5000 units on 200
// mm paper is 10 mm again. A surface without size leaves the layout alone.
void LayoutAusVorschau(PrintLayout& l, const Vorschauabbildung& a, const QRectF& f) {
  if (a.breite <= 0 || a.hoehe <= 0) return;
  l.links = float(f.x() * l.papierBreite / a.breite);
  l.oben = float(f.y() * l.papierHoehe / a.hoehe);
  l.breite = float(f.width() * l.papierBreite / a.breite);
  l.hoehe = float(f.height() * l.papierHoehe / a.hoehe);
}

// -------------------------------------------------------------- pagination

double TwipsProMillimeter(double breiteTwips, double breiteMm) {
  const double t = std::round(breiteTwips), m = std::round(breiteMm);
  // Sizes that round to 0 fall back to the defined ratio of about 56.69. Otherwise 11906 twips
  // over 210 mm gives 56.695.
  if (t <= 0 || m <= 0) return 1440.0 / 25.4;
  return t / m;
}

int ZeilenProSeite(double flaechenHoehe, double zeilenhoehe, double zuschlag) {
  // Written as negations so that NaN is refused as well.
  if (!(zeilenhoehe > 0) || !(flaechenHoehe > 0)) return 0;
  // With 269.97 mm and lines of 4.5 mm the quotient is 59.993; a `zuschlag` of 0.01 lifts it to
  // 60.003 and the sixtieth line is kept.
  const double z = std::floor(flaechenHoehe / zeilenhoehe + zuschlag);
  return static_cast<int>(std::clamp(z, 0.0, double(INT_MAX / 2)));
}

Seitenaufteilung Aufteilen(int datenzeilen, int zeilenProSeite) {
  Seitenaufteilung a;
  a.datenzeilen = std::max(0, datenzeilen);
  a.zeilenProSeite = zeilenProSeite;
  if (zeilenProSeite <= 1) return a;  // one page, with the title line at most
  const int jeSeite = zeilenProSeite - 1;
  // One line of each page goes to the titles. 100 rows at 41 lines per page make 40 rows a page:
  // two full pages and a third for the last 20.
  a.seiten = a.datenzeilen / jeSeite + (a.datenzeilen % jeSeite ? 1 : 0);
  // An empty list still has its page with the column titles.
  a.seiten = std::max(a.seiten, 1);
  return a;
}

int Seitenaufteilung::zeilenAufSeite(int seite) const {
  if (zeilenProSeite <= 1 || seite < 0 || seite >= seiten) return 0;
  const int jeSeite = zeilenProSeite - 1;
  if (seite < seiten - 1) return jeSeite;
  const int rest = datenzeilen % jeSeite;
  // A remainder of 0 means either a full last page or an empty list: 80 rows at 40 a page give 40,
  // 0 rows give 0.
  return rest ? rest : std::min(jeSeite, datenzeilen);
}

int Seitenaufteilung::listenzeile(int seite, int zeile) const {
  return zeile - 1 + seite * std::max(0, zeilenProSeite - 1);
}

// ---------------------------------------------------------------- columns

Druckschrift::Druckschrift(const QFont& schrift, const QPaintDevice* drucker)
    : schrift_(schrift), mass_(schrift, drucker) {
  // A missing device, or one that reports no resolution, counts as 96 dpi, so the divisions by
  // these values stay valid.
  const double dpiX = drucker && drucker->logicalDpiX() > 0 ? drucker->logicalDpiX() : 96;
  dpiY_ = drucker && drucker->logicalDpiY() > 0 ? drucker->logicalDpiY() : 96;
  pixelProMm_ = dpiX / 25.4;
}

double Druckschrift::breite(const QString& text) const { return mass_.horizontalAdvance(text) / pixelProMm_; }

// Uses the vertical resolution, which may differ from the horizontal one behind pixelProMm_.
double Druckschrift::hoehe() const { return mass_.height() / (dpiY_ / 25.4); }

QString Druckschrift::passend(const QString& text, double breite, Qt::TextElideMode art) const {
  if (breite <= 0) return {};
  // The metrics work in device pixels, so the millimetres are converted first.
  return mass_.elidedText(text, art, breite * pixelProMm_);
}

std::vector<double> Spaltenbedarf(const Druckliste& l, const Druckschrift& s) {
  // A blank before the text (it is printed with one) and one after it, so
  // that no text touches the next column's rule.
  const double raender = 2 * s.breite(QStringLiteral(" "));
  std::vector<double> bedarf;
  for (std::size_t c = 0; c < l.breitenTwips.size(); ++c) {
    const int spalte = int(c);
    double breitest = spalte < l.titel.size() ? s.mass().horizontalAdvance(l.titel[spalte]) : 0;
    // Reads every row of the list for each column measured. The rest column gets the leftover room
    // anyway and a hidden column prints nothing, so their cells are not asked for.
    if (spalte != l.restspalte && l.breitenTwips[c] > 0 && l.zelle)
      for (int z = 0; z < l.zeilen; ++z) breitest = std::max(breitest, s.mass().horizontalAdvance(l.zelle(z, spalte)));
    // Every column gets an entry, even a hidden one, because Spaltenbreiten finds the entries by
    // column index.
    bedarf.push_back(breitest / s.pixelProMm() + raender);
  }
  return bedarf;
}

std::vector<int> Spaltenbreiten(const Druckliste& l, const std::vector<double>& bedarf, double tpm) {
  std::vector<int> breiten;
  for (std::size_t c = 0; c < l.breitenTwips.size(); ++c) {
    const double b = c < bedarf.size() && std::isfinite(bedarf[c]) ? bedarf[c] : 0;
    // Rounded up so that the text fits: 20.3 becomes 21. The tiny deduction keeps 20.0000001 at
    // 20, and the cap comes before the conversion to int.
    const int mm = std::clamp(int(std::ceil(std::min(b, 1e6) - 1e-6)), 0, 1000000);
    if (int(c) == l.restspalte) {
      breiten.push_back(mm);  // its least; it takes the rest
      continue;
    }
    // The list width is the upper limit: 1134 twips at 56.7 per millimetre are 20 mm, so a text
    // needing 25 mm is shortened to 20 when drawn.
    const int listenbreite = tpm > 0 ? std::clamp(ganz(l.breitenTwips[c] / tpm), 0, 1000000) : 0;
    breiten.push_back(std::min(mm, listenbreite));  // a column hidden in the list stays hidden
  }
  return breiten;
}

Spalten Druckspalten(double links, double rechterRand, const std::vector<int>& bedarf, int restspalte) {
  // A float area edge a hair below its whole value still holds a column ending there.
  constexpr double kToleranz = 1e-4;
  Spalten s;
  // The left boundary is there even when no column fits; `grenzen` holds one entry more than
  // `gezeigt`.
  s.grenzen.push_back(ganz(links));
  for (std::size_t i = 0; i < bedarf.size(); ++i) {
    long long g = (long long)s.grenzen.back() + bedarf[i];
    if (int(i) == restspalte) {
      // Reserves the room of all later columns. From 10 to 200 with widths 20, 30, 40 and rest
      // column 1, the boundaries are 10, 30, 160 and 200. If the rest column's own width needs
      // more than that, it wins and later columns may drop out.
      long long danach = 0;
      for (std::size_t j = i + 1; j < bedarf.size(); ++j) danach += bedarf[j];
      if (std::isfinite(rechterRand))
        g = std::max(g, (long long)std::floor(std::min(rechterRand + kToleranz, 1e9)) - danach);
    }
    // The negated comparison also stops at a NaN edge. Columns after the first that does not fit
    // are left out, even narrower ones.
    if (!(double(g) <= rechterRand + kToleranz)) break;
    s.grenzen.push_back(int(g));
    s.gezeigt = int(i) + 1;
  }
  return s;
}

Seitengeometrie DruckerGeometrie(const PrintLayout& l, const Druckliste& liste, const std::vector<double>& bedarf,
                                 const Druckschrift& schrift, double tpm) {
  Seitengeometrie g;
  g.links = l.links;
  g.oben = l.oben;
  g.breite = l.breite;
  g.hoehe = l.hoehe;
  g.zeilenhoehe = tpm > 0 ? liste.zeilenhoeheTwips / tpm : 0;
  // A whole number of millimetres: a 4.5 mm line with 3.9 mm text gives 0.3 and so 0. It is
  // negative when the text is much taller than the line.
  g.textversatz = std::round((g.zeilenhoehe - schrift.hoehe()) / 2);
  g.spalten = Druckspalten(g.links, g.links + g.breite, Spaltenbreiten(liste, bedarf, tpm), liste.restspalte);
  for (int c = 0; c < g.spalten.gezeigt; ++c)
    g.spaltenMm.push_back(g.spalten.grenzen[std::size_t(c + 1)] - g.spalten.grenzen[std::size_t(c)]);
  g.aufteilung = Aufteilen(liste.zeilen, ZeilenProSeite(g.hoehe, g.zeilenhoehe, 0.01));
  return g;
}

Seitengeometrie VorschauGeometrie(const Seitengeometrie& d, const Vorschauabbildung& a) {
  Seitengeometrie g;
  g.links = a.links;
  g.oben = a.oben;
  g.breite = a.flaecheBreite;
  g.hoehe = a.flaecheHoehe;
  g.zeilenhoehe = d.zeilenhoehe * a.massstabY;
  g.textversatz = d.textversatz * a.massstabY;
  g.spalten.gezeigt = d.spalten.gezeigt;
  // Each boundary is scaled from its absolute position, so rounding errors do not add up from
  // column to column.
  for (int b : d.spalten.grenzen) g.spalten.grenzen.push_back(ganz(b * a.massstabX));
  // Stays in millimetres: SeiteZeichnen shortens the texts by these widths, which must be the same
  // for preview and paper.
  g.spaltenMm = d.spaltenMm;
  g.aufteilung = d.aufteilung;
  return g;
}

// ----------------------------------------------------------------- drawing

QString SichtbarerTeil(const QFontMetricsF& fm, const QString& text, double breite) {
  if (breite <= 0 || text.isEmpty()) return {};
  if (fm.horizontalAdvance(text) <= breite) return text;
  // The last character that begins inside: the widths of the prefixes grow with their length.
  qsizetype unten = 0, oben = text.size() - 1;
  while (unten < oben) {
    // Rounded up so that `unten = mitte` makes progress; otherwise two neighbouring bounds would
    // loop for ever. With glyphs 10 pixels wide and a limit of 25, the search ends at 2, and the
    // third character, beginning at 20, is kept though cut off.
    const qsizetype mitte = (unten + oben + 1) / 2;
    if (fm.horizontalAdvance(text.left(mitte)) < breite)
      unten = mitte;
    else
      oben = mitte - 1;
  }
  qsizetype n = unten + 1;
  // A character of two UTF-16 units is kept whole.
  if (n < text.size() && text[n - 1].isHighSurrogate()) ++n;
  return text.left(n);
}

QString Drucktext(const Druckschrift& s, const QString& text, double breiteMm, Qt::TextElideMode art) {
  const double blank = s.breite(QStringLiteral(" "));
  // Two blanks are taken off: one is printed in front, the other stays free before the next rule.
  // Spaltenbedarf adds the same two, so a column at its full need does not shorten its text.
  const QString t = QLatin1Char(' ') + s.passend(text, breiteMm - 2 * blank, art);
  // A column too narrow even for "…" keeps what its clip shows.
  return SichtbarerTeil(s.mass(), t, breiteMm * s.pixelProMm());
}

void SeiteZeichnen(QPainter& p, const Zeichenflaeche& fl, const Seitengeometrie& g, const Druckliste& liste,
                   const Druckschrift& schrift, int seite) {
  const auto X = [&fl](double u) { return u * fl.pixelProEinheitX; };
  const auto Y = [&fl](double u) { return u * fl.pixelProEinheitY; };
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  if (fl.vorschau) {
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(QColor(255, 255, 190));
    p.drawRect(QRectF(X(g.links), Y(g.oben), X(g.breite), Y(g.hoehe)));
  } else {
    p.setBackgroundMode(Qt::TransparentMode);
  }
  const Spalten& s = g.spalten;
  // Without columns or a line height the preview shows just the coloured area and the paper stays
  // blank. Each early return must undo the save() above.
  if (s.gezeigt <= 0 || g.zeilenhoehe <= 0) {
    p.restore();
    return;
  }

  // 1. Horizontal rules, as long as they lie inside the area.
  const int zeilen = g.aufteilung.zeilenAufSeite(seite);
  // A hairline: one pixel on the screen, a fifth of a millimetre on paper.
  const double strich = fl.vorschau ? 0.0 : std::max(1.0, 0.2 * fl.pixelProEinheitX);
  p.setPen(QPen(fl.vorschau ? QColor(70, 70, 70) : QColor(Qt::black), strich));
  p.setBrush(Qt::NoBrush);
  const double links = s.grenzen.front(), rechts = s.grenzen[std::size_t(s.gezeigt)];
  int regeln = 0;
  // Title and rows need one rule more than there are lines: 20 rows give 22 rules. The small
  // tolerance below keeps a last rule that rounding puts just past the area.
  for (int k = 0; k <= zeilen + 1; ++k) {
    const double y = g.oben + k * g.zeilenhoehe;
    if (y > g.oben + g.hoehe + 1e-6 * g.zeilenhoehe) break;
    p.drawLine(QLineF(X(links), Y(y), X(rechts), Y(y)));
    ++regeln;
  }
  // 2. Vertical rules at every boundary.
  const double unten = g.oben + g.zeilenhoehe * std::max(0, regeln - 1);
  // These end at the last horizontal rule actually drawn, not at the bottom of the area.
  for (int c = 0; c <= s.gezeigt; ++c)
    p.drawLine(QLineF(X(s.grenzen[std::size_t(c)]), Y(g.oben), X(s.grenzen[std::size_t(c)]), Y(unten)));
  // 3. The title line in grey boxes.
  p.setPen(QPen(Qt::black, strich));
  // Drawn after the rules, because the grey fill covers what lies beneath it.
  p.setBrush(QColor(192, 192, 192));
  for (int c = 1; c <= s.gezeigt; ++c)
    p.drawRect(QRectF(QPointF(X(s.grenzen[std::size_t(c - 1)]), Y(g.oben)),
                      QPointF(X(s.grenzen[std::size_t(c)]), Y(g.oben + g.zeilenhoehe))));

  // 4. The texts, each clipped to its column. They are laid out in the
  // printer's font at the printer's resolution and drawn scaled onto the
  // surface, so the preview shows them as the paper will, letter for letter.
  const double pixelProMm = fl.pixelProEinheitX * fl.einheitenProMm;
  // At 600 dpi the printer has 23.62 pixels per millimetre; a preview with 4 shrinks the text to
  // about 0.17. On paper the text is drawn unscaled.
  const double massstab = fl.vorschau ? pixelProMm / schrift.pixelProMm() : 1.0;
  if (!(massstab > 0) || !std::isfinite(massstab)) {
    p.restore();
    return;
  }
  QFont f = schrift.schrift();
  const double dpiHier = p.device() && p.device()->logicalDpiY() > 0 ? p.device()->logicalDpiY() : schrift.dpiY();
  // The painter turns points into pixels at its own device's resolution. A 10 point font measured
  // at 600 dpi becomes 62.5 points on a 96 dpi screen: 83.3 pixels either way, so the measured
  // widths hold before scaling.
  if (f.pointSizeF() > 0 && dpiHier != schrift.dpiY()) f.setPointSizeF(f.pointSizeF() * schrift.dpiY() / dpiHier);
  p.setFont(f);
  p.setPen(Qt::black);
  const QFontMetricsF& fm = schrift.mass();
  // 100 device pixels, as tall as a line on a printer of old; on a finer
  // device at least the height of the text, so that no glyph loses its foot.
  const int klipphoehe = std::max(100, int(std::ceil(fm.height() * massstab)) + 1);
  for (int zeile = 0; zeile <= zeilen; ++zeile) {
    const int listenzeile = zeile == 0 ? -1 : g.aufteilung.listenzeile(seite, zeile);
    if (zeile > 0 && (listenzeile < 0 || listenzeile >= liste.zeilen)) break;
    for (int c = 1; c <= s.gezeigt; ++c) {
      const int spalte = c - 1;
      QString text;
      if (zeile == 0)
        text = spalte < liste.titel.size() ? liste.titel[spalte] : QString();
      else if (liste.zelle)
        text = liste.zelle(listenzeile, spalte);
      const double breiteMm = std::size_t(spalte) < g.spaltenMm.size() ? g.spaltenMm[std::size_t(spalte)] : 0;
      text = Drucktext(schrift, text, breiteMm, liste.kuerzung);
      const double x = s.grenzen[std::size_t(c - 1)];
      const double y = g.oben + g.textversatz + zeile * g.zeilenhoehe;
      const int px = ganz(X(x)), py = ganz(Y(y));
      // The width is added to the rounded left edge. QRect includes its last pixel, hence the - 1
      // below, which leaves the next column's first pixel alone.
      const int pr = ganz(px + (s.grenzen[std::size_t(c)] - x) * fl.pixelProEinheitX);
      const QRect rahmen(QPoint(px, py), QPoint(pr - 1, py + klipphoehe - 1));
      if (rahmen.width() <= 0 || text.isEmpty()) continue;
      // Set before the translation and scaling, so the clip is in page pixels. It lasts until
      // setClipping(false), as the inner save and restore cover only the transformation.
      p.setClipRect(rahmen);
      p.save();
      p.translate(px, py);
      p.scale(massstab, massstab);
      // Sizes are divided by the scale because the painter is scaled here. The extra width gives
      // the last glyph room to be laid out; the clip, not this rectangle, cuts it at the column's
      // edge.
      p.drawText(QRectF(0, 0, rahmen.width() / massstab + fm.maxWidth() * 2, klipphoehe / massstab),
                 Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, text);
      p.restore();
      p.setClipping(false);
    }
  }
  p.restore();
}

}  // namespace dust
