// SPDX-License-Identifier: GPL-3.0-or-later
// treemap-show: the treemap of a made-up home directory in a window, light
// or dark ("dunkel"), for looking at it and for screenshots; it closes
// after SECONDS (default: stays open).
//   treemap-show [hell|dunkel] [SECONDS]
#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QTimer>
#include <random>

#include "app/analysis/kachelansicht.h"

// Fills a three-level directory tree with random sizes, completes it with fertig and hands its
// address to a treemap widget. The widget's signals lead back to setzen, which shows another node
// of the same tree. The tree is declared before the widget and so outlives it. The fixed seed
// makes repeated runs of one build show the same picture.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  const bool dunkel = argc > 1 && QByteArray(argv[1]) == "dunkel";
  if (dunkel) {
    QPalette p;
    const QColor fenster(49, 54, 59), text(239, 240, 241), basis(35, 38, 41);
    p.setColor(QPalette::Window, fenster);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, basis);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Highlight, QColor(61, 174, 233));
    QApplication::setPalette(p);
  }
  dust::Verzeichnisbaum baum("/home/anna");
  dust::Baumaufbau a(baum);
  std::mt19937 rng(3);
  a.datei(1800000);
  const char* oben[] = {"Dokumente", "Bilder", "Musik", "Videos", "Downloads", ".cache", ".local", "Projekte", "Spiele"};
  const char* unten[] = {"2023", "2024", "2025", "alt", "Urlaub", "Familie", "Arbeit", "Rechnungen", "Entwürfe",
                         "Sicherung", "node_modules", "build", "Steuer", "Fotos vom Garten"};
  // Depth first: each datei call counts for the directory opened last. Every top directory gets 2
  // to 10 subdirectories, each with 0 to 5 of its own; their file sizes stay below a random power
  // of two, from 1 MiB to 512 MiB on the second level, so large and tiny tiles mix.
  for (const char* o : oben) {
    a.verzeichnis(1, o);
    a.datei(rng() % 40000000);
    for (int i = 0, n = 2 + rng() % 9; i < n; ++i) {
      a.verzeichnis(2, unten[rng() % std::size(unten)]);
      a.datei(rng() % (1u << (20 + rng() % 10)));
      for (int j = 0, m = rng() % 6; j < m; ++j) {
        a.verzeichnis(3, unten[rng() % std::size(unten)]);
        a.datei(rng() % (1u << (18 + rng() % 10)));
      }
    }
  }
  baum.fertig();
  dust::Kachelansicht v;
  v.setWindowTitle(QStringLiteral("Kacheln: /home/anna"));
  v.resize(900, 600);
  v.setzen(&baum, 0);
  QObject::connect(&v, &dust::Kachelansicht::oeffnen, &v, [&](dust::Verzeichnisbaum::Index k) { v.setzen(&baum, k); });
  // The root has no parent and eltern gives kKein, so going back there shows node 0 again.
  QObject::connect(&v, &dust::Kachelansicht::zurueck, &v, [&] { v.setzen(&baum, baum.eltern(v.oben()) == dust::Verzeichnisbaum::kKein ? 0 : baum.eltern(v.oben())); });
  v.show();
  // Text that is no number counts as 0 and closes the window at once.
  if (argc > 2) QTimer::singleShot(std::atoi(argv[2]) * 1000, &app, &QApplication::quit);
  return app.exec();
}
