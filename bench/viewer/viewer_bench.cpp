// SPDX-License-Identifier: GPL-3.0-or-later
// viewer-bench FILE [STEPS [PNG]]
//
// Opens FILE in the viewer's display (1000 x 800 pixels, offscreen) and times
// STEPS page downs, STEPS page ups and STEPS slider jumps, each with the
// repaint it causes. Prints the median and the slowest step in milliseconds.
// With PNG it saves the screen at the end, scrolled to the middle column.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "app/viewer/dateiansicht.h"

namespace {

struct Werte {
  double median = 0, hoechst = 0;
};

Werte messen(dust::Dateiansicht& a, int schritte, const std::function<void(int)>& schritt) {
  std::vector<double> ms;
  QElapsedTimer uhr;
  for (int i = 0; i < schritte; ++i) {
    uhr.start();
    schritt(i);
    a.viewport()->repaint();
    ms.push_back(static_cast<double>(uhr.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.back()};
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: viewer-bench FILE [STEPS]\n");
    return 2;
  }
  const int schritte = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
  dust::Dateiansicht a;
  a.resize(1000, 800);
  a.show();
  if (!a.ladeDatei(QFile::encodeName(QString::fromLocal8Bit(argv[1])))) {
    std::fprintf(stderr, "viewer-bench: cannot show %s\n", argv[1]);
    return 1;
  }
  a.viewport()->repaint();
  // Start in the middle so that page up has room.
  QScrollBar* s = a.verticalScrollBar();
  s->setSliderPosition(s->maximum() / 2);
  s->triggerAction(QAbstractSlider::SliderMove);
  a.viewport()->repaint();

  const Werte ab = messen(a, schritte, [&](int) { a.seitenBlaettern(1); });
  const Werte auf = messen(a, schritte, [&](int) { a.seitenBlaettern(-1); });
  std::mt19937 zufall(7);
  const Werte sprung = messen(a, schritte, [&](int) {
    s->setSliderPosition(static_cast<int>(zufall() % static_cast<unsigned>(s->maximum() + 1)));
    s->triggerAction(QAbstractSlider::SliderMove);
  });
  std::printf("page down  median %7.2f ms  max %7.2f ms\n", ab.median, ab.hoechst);
  std::printf("page up    median %7.2f ms  max %7.2f ms\n", auf.median, auf.hoechst);
  std::printf("slider     median %7.2f ms  max %7.2f ms\n", sprung.median, sprung.hoechst);
  if (argc > 3) {
    a.horizontalScrollBar()->setValue(a.horizontalScrollBar()->maximum() / 2);
    a.grab().save(QString::fromLocal8Bit(argv[3]));
  }
  std::printf("lines on screen %d, widest %d px\n", static_cast<int>(a.sichtbareZeilen().size()),
              a.horizontalScrollBar()->maximum() + a.viewport()->width());
  return 0;
}
