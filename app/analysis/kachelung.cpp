// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/analysis/kachelung.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace dust {

namespace {

// The worst aspect ratio of a row of areas with sum `summe`, largest
// `groesste` and smallest `kleinste`, laid along a side of length `seite`.
double schlechteste(double summe, double groesste, double kleinste, double seite) {
  const double s2 = summe * summe, w2 = seite * seite;
  return std::max(w2 * groesste / s2, s2 / (w2 * kleinste));
}

}  // namespace

std::vector<Flaeche> Quadratisch(const std::vector<uint64_t>& groessen, const Flaeche& in) {
  std::vector<Flaeche> r(groessen.size(), Flaeche{in.x, in.y, 0, 0});
  std::vector<std::size_t> folge;
  long double summe = 0;
  for (std::size_t i = 0; i < groessen.size(); ++i) {
    if (groessen[i] > 0) {
      folge.push_back(i);
      summe += groessen[i];
    }
  }
  if (folge.empty() || in.b <= 0 || in.h <= 0) return r;
  // Largest first: the rows fill best that way; equal sizes keep their order.
  const auto groesser = [&](std::size_t a, std::size_t b) { return groessen[a] > groessen[b]; };
  if (!std::is_sorted(folge.begin(), folge.end(), groesser)) std::stable_sort(folge.begin(), folge.end(), groesser);
  const double massstab = static_cast<double>(in.b * in.h / summe);

  Flaeche rest = in;
  std::size_t i = 0;
  while (i < folge.size()) {
    const bool quer = rest.b >= rest.h;  // the row runs down the left side, else along the top
    const double seite = quer ? rest.h : rest.b;
    // Grow the row while its worst ratio gets no worse.
    std::size_t ende = i + 1;
    double zeile = groessen[folge[i]] * massstab;
    while (ende < folge.size()) {
      const double neu = groessen[folge[ende]] * massstab;
      const double groesste = groessen[folge[i]] * massstab;
      if (schlechteste(zeile + neu, groesste, neu, seite) >
          schlechteste(zeile, groesste, groessen[folge[ende - 1]] * massstab, seite)) {
        break;
      }
      zeile += neu;
      ++ende;
    }
    // The last row takes what is left, so that rounding leaves no strip.
    const bool letzte = ende == folge.size();
    const double dicke = letzte ? (quer ? rest.b : rest.h) : zeile / seite;
    double pos = quer ? rest.y : rest.x;
    for (std::size_t j = i; j < ende; ++j) {
      const double laenge =
          j + 1 == ende ? (quer ? rest.y + rest.h : rest.x + rest.b) - pos : groessen[folge[j]] * massstab / dicke;
      r[folge[j]] = quer ? Flaeche{rest.x, pos, dicke, laenge} : Flaeche{pos, rest.y, laenge, dicke};
      pos += laenge;
    }
    if (quer) {
      rest.x += dicke;
      rest.b -= dicke;
    } else {
      rest.y += dicke;
      rest.h -= dicke;
    }
    i = ende;
  }
  return r;
}

std::vector<Pixelflaeche> QuadratischPixel(const std::vector<uint64_t>& groessen, const Pixelflaeche& in) {
  std::vector<Pixelflaeche> r;
  r.reserve(groessen.size());
  for (const Flaeche& f : Quadratisch(groessen, {double(in.x), double(in.y), double(in.b), double(in.h)})) {
    // Neighbours computed the same edge, so rounding each edge keeps them flush.
    const int x0 = static_cast<int>(std::lround(f.x)), y0 = static_cast<int>(std::lround(f.y));
    const int x1 = static_cast<int>(std::lround(f.x + f.b)), y1 = static_cast<int>(std::lround(f.y + f.h));
    const int cx0 = std::clamp(x0, in.x, in.x + in.b), cx1 = std::clamp(x1, in.x, in.x + in.b);
    const int cy0 = std::clamp(y0, in.y, in.y + in.h), cy1 = std::clamp(y1, in.y, in.y + in.h);
    r.push_back({cx0, cy0, std::max(0, cx1 - cx0), std::max(0, cy1 - cy0)});
  }
  return r;
}

namespace {

void verschachteln(const Verzeichnisbaum& baum, Verzeichnisbaum::Index oben, const Pixelflaeche& in, int tiefe,
                   int farbe, const Kachelregeln& regeln, std::vector<Kachel>& aus) {
  // A child too small to ever become a tile (its area below the smallest
  // edge squared, with half a pixel for rounding) joins one tile of the
  // rest: a directory of 100000 subdirectories sorts only those that show.
  const double flaeche = double(in.b) * in.h;
  const double kante = std::max(0.0, regeln.kleinsteKante - 0.5);
  const long double gesamt = baum.gesamt(oben);
  const uint64_t schwelle = flaeche > 0 ? static_cast<uint64_t>(gesamt * kante * kante / flaeche) : 0;
  std::vector<std::pair<uint64_t, Verzeichnisbaum::Index>> gross;
  uint64_t restBytes = 0;
  int restAnzahl = 0;
  for (Verzeichnisbaum::Index c = baum.erstesKind(oben); c != Verzeichnisbaum::kKein; c = baum.naechstesGeschwister(c)) {
    const uint64_t g = baum.gesamt(c);
    if (g >= schwelle) {
      gross.emplace_back(g, c);
    } else {
      restBytes += g;
      ++restAnzahl;
    }
  }
  // By size, the earlier among equals first (children's indexes ascend in listing order).
  std::sort(gross.begin(), gross.end(),
            [](const auto& x, const auto& y) { return x.first != y.first ? x.first > y.first : x.second < y.second; });
  std::vector<uint64_t> groessen;
  groessen.reserve(gross.size() + 2);
  for (const auto& [g, c] : gross) groessen.push_back(g);
  groessen.push_back(baum.eigeneGroesse(oben));
  groessen.push_back(restBytes);
  const std::vector<Pixelflaeche> flaechen = QuadratischPixel(groessen, in);

  for (std::size_t i = 0; i < flaechen.size(); ++i) {
    const Pixelflaeche& f = flaechen[i];
    if (f.b < regeln.kleinsteKante || f.h < regeln.kleinsteKante) continue;
    const bool dateien = i == gross.size(), rest = i == gross.size() + 1;
    Kachel k;
    k.knoten = dateien || rest ? oben : gross[i].second;
    k.eigeneDateien = dateien;
    k.weitere = rest ? restAnzahl : 0;
    k.bytes = groessen[i];
    k.tiefe = tiefe;
    k.farbe = tiefe == 1 ? static_cast<int>(i) : farbe;
    k.flaeche = f;
    const Pixelflaeche innen{f.x + regeln.rand, f.y + regeln.kopf, f.b - 2 * regeln.rand,
                             f.h - regeln.kopf - regeln.rand};
    const bool weiter = !dateien && !rest && tiefe < regeln.hoechsteTiefe && innen.b >= regeln.innenMindestens &&
                        innen.h >= regeln.innenMindestens && baum.erstesKind(k.knoten) != Verzeichnisbaum::kKein &&
                        baum.gesamt(k.knoten) > baum.eigeneGroesse(k.knoten);
    if (weiter) k.innen = innen;
    aus.push_back(k);
    if (weiter) verschachteln(baum, k.knoten, innen, tiefe + 1, k.farbe, regeln, aus);
  }
}

}  // namespace

std::vector<Kachel> Verschachteln(const Verzeichnisbaum& baum, Verzeichnisbaum::Index oben, const Pixelflaeche& in,
                                  const Kachelregeln& regeln) {
  std::vector<Kachel> aus;
  if (!in.leer()) verschachteln(baum, oben, in, 1, 0, regeln, aus);
  return aus;
}

int KachelBei(const std::vector<Kachel>& kacheln, int x, int y) {
  // Painting order puts a directory before its inside: the last hit is the deepest.
  for (std::size_t i = kacheln.size(); i-- > 0;) {
    if (kacheln[i].flaeche.enthaelt(x, y)) return static_cast<int>(i);
  }
  return -1;
}

int Nachbarkachel(const std::vector<Kachel>& kacheln, int von, int dx, int dy) {
  if (von < 0 || von >= static_cast<int>(kacheln.size())) return -1;
  const Pixelflaeche& a = kacheln[von].flaeche;
  const double ax = a.x + a.b / 2.0, ay = a.y + a.h / 2.0;
  int beste = -1;
  double besteWeite = 0;
  for (std::size_t i = 0; i < kacheln.size(); ++i) {
    if (static_cast<int>(i) == von || kacheln[i].tiefe != 1) continue;
    const Pixelflaeche& f = kacheln[i].flaeche;
    const double vx = f.x + f.b / 2.0 - ax, vy = f.y + f.h / 2.0 - ay;
    const double vor = vx * dx + vy * dy;  // how far it lies that way
    if (vor <= 0) continue;
    const double quer = std::abs(dx != 0 ? vy : vx);
    // Straight ahead counts more than off to the side.
    const double weite = vor + 2 * quer;
    if (beste < 0 || weite < besteWeite) {
      beste = static_cast<int>(i);
      besteWeite = weite;
    }
  }
  return beste;
}

namespace {

double linear(int c) {
  const double s = c / 255.0;
  return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}
double helligkeit(const Farbe& f) { return 0.2126 * linear(f.r) + 0.7152 * linear(f.g) + 0.0722 * linear(f.b); }

Farbe ausHsl(double h, double s, double l) {
  const double c = (1 - std::abs(2 * l - 1)) * s;
  const double hh = std::fmod(h, 360.0) / 60.0;
  const double x = c * (1 - std::abs(std::fmod(hh, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(hh)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  const double m = l - c / 2;
  auto k = [](double v) { return std::clamp(static_cast<int>(std::lround(v * 255)), 0, 255); };
  return {k(r + m), k(g + m), k(b + m)};
}

}  // namespace

double Kontrast(const Farbe& a, const Farbe& b) {
  const double la = helligkeit(a), lb = helligkeit(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Farbe Kachelfarbe(int nummer, int tiefe, const Farbe& schrift) {
  // Golden-angle hues: neighbours differ clearly; after 34 of them the
  // hues come round again (tens of thousands of tiles share few colours).
  const double farbton = std::fmod((std::abs(nummer) % 34) * 137.508 + 200.0, 360.0);
  const bool dunkleSchrift = helligkeit(schrift) < 0.3;
  const int stufe = std::clamp(tiefe - 1, 0, 5);
  double l = dunkleSchrift ? 0.80 - 0.05 * stufe : 0.26 + 0.04 * stufe;
  Farbe f = ausHsl(farbton, 0.55, l);
  // Away from the text until the label reads at 4.5:1 (with a margin for rounding).
  while (Kontrast(f, schrift) < 4.6 && l > 0.0 && l < 1.0) {
    l += dunkleSchrift ? 0.02 : -0.02;
    l = std::clamp(l, 0.0, 1.0);
    f = ausHsl(farbton, 0.55, l);
  }
  return f;
}

}  // namespace dust
