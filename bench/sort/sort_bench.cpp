// SPDX-License-Identifier: GPL-3.0-or-later
// sort-bench [ROWS [TEXTFILE]]
//
// Makes ROWS records (default 32,767, the classic list's capacity) with paths,
// sizes and time stamps of a real disk's mix, then times each sort a click on
// a column title makes: the order alone and the whole click in a list window
// (records moved, grid read again, selection kept). Prints the median of 7
// runs in milliseconds. With TEXTFILE it writes the rows as tab-separated
// "path size date time" lines, for the peer tool.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiSubWindow>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "app/lists/frmtabelle.h"
#include "app/lists/fundlistenmodell.h"
#include "app/shell/frmmain.h"

namespace {

std::vector<dust::Dateisatz> saetze(int n) {
  std::mt19937 zufall(20);
  const char* const teile[] = {"home", "anna", "Dokumente", "Projekte", "alt", "Bilder", "Urlaub", "src", "build",
                               "cache", "tmp", "Steuer", "2024", "Ärger", "website", "modul"};
  std::vector<dust::Dateisatz> l;
  l.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    std::string pfad = "/";
    const int tiefe = 2 + int(zufall() % 6);
    for (int t = 0; t < tiefe; ++t) pfad += std::string(teile[zufall() % 16]) + "/";
    char datum[16], zeit[8];
    std::snprintf(datum, sizeof datum, "%02u.%02u.%02u", static_cast<unsigned>(1 + zufall() % 28),
                  static_cast<unsigned>(1 + zufall() % 12), static_cast<unsigned>(zufall() % 100));
    std::snprintf(zeit, sizeof zeit, "%02u:%02u", static_cast<unsigned>(zufall() % 24),
                  static_cast<unsigned>(zufall() % 60));
    // Sizes spread over many orders of magnitude, with many equal ones.
    const uint64_t groesse = zufall() % 4 == 0 ? 0 : (uint64_t(1) << (zufall() % 34)) + zufall() % 1000;
    l.push_back({"datei" + std::to_string(zufall() % 5000) + ".bak", pfad, groesse, datum, zeit});
  }
  return l;
}

double median(const std::function<void()>& vorher, const std::function<void()>& lauf) {
  std::vector<double> ms;
  QElapsedTimer uhr;
  for (int i = 0; i < 7; ++i) {
    vorher();
    uhr.start();
    lauf();
    ms.push_back(double(uhr.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 32767;
  const std::vector<dust::Dateisatz> quelle = saetze(n);
  if (argc > 2) {
    QFile f(QString::fromLocal8Bit(argv[2]));
    if (!f.open(QIODevice::WriteOnly)) return 1;
    for (const dust::Dateisatz& s : quelle)
      f.write((s.vollerPfad() + "\t" + std::to_string(s.Groesse) + "\t" + s.Datum + "\t" + s.Uhrzeit + "\n").c_str());
  }

  std::printf("%d rows, median of 7 runs\n", n);
  const char* const namen[] = {"Nr.", "Name", "Größe", "Datum", "Zeit"};
  // The order alone, from the found order.
  std::vector<uint32_t> nummern(quelle.size());
  for (size_t i = 0; i < nummern.size(); ++i) nummern[i] = uint32_t(i);
  for (int spalte = 1; spalte <= 3; ++spalte)
    for (const bool ab : {false, true}) {
      const double ms = median([] {}, [&] { (void)dust::Sortierfolge(quelle, nummern, spalte, ab); });
      std::printf("  order   %-6s %-10s %8.2f ms\n", namen[spalte], ab ? "descending" : "ascending", ms);
    }

  // The click in a list window: the whole list moves and the grid reads it again.
  dust::frmMain haupt;
  haupt.resize(1000, 700);
  haupt.show();
  dust::frmTabelle* f = dust::NeueListeMit(2, [&](dust::frmTabelle& t) { t.modell().anhaengen(quelle); });
  if (!f) return 1;
  // Every other row selected: the most selection ranges the grid has to carry over.
  std::vector<int> jedeZweite;
  for (int z = 0; z < n; z += 2) jedeZweite.push_back(z);
  f->markieren(jedeZweite);
  double schlechteste = 0;
  for (int spalte : {1, 2, 3, 0}) {
    const double ms = median([&] { f->nachSpalteSortieren(0); },
                             [&] {
                               f->nachSpalteSortieren(spalte);
                               QCoreApplication::processEvents();
                             });
    schlechteste = std::max(schlechteste, ms);
    std::printf("  click   %-6s %-10s %8.2f ms\n", namen[spalte], spalte ? "ascending" : "found", ms);
  }
  std::printf("slowest click: %.2f ms (goal: well under 200 ms)\n", schlechteste);
  return 0;
}
