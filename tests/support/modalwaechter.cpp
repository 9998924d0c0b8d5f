// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/modalwaechter.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

namespace dust::test {

// Closes open modal windows from timer callbacks, which keep running inside a modal window's own
// event loop, and reports them as test failures. The program-wide watch acts after a time limit,
// the scoped guard on its next 10 ms tick; both use the same closing loop, whose list of class
// names and titles goes into the failure message.
QStringList modaleFensterSchliessen() {
  QStringList geschlossen;
  // A bound: a window that refuses to close must not keep this loop going.
  for (int i = 0; i < 20; ++i) {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) break;
    geschlossen << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
    if (auto* d = qobject_cast<QDialog*>(w))
      d->reject();
    else
      w->close();
    // A window may ignore the close event; hiding it lets the next pass reach the window beneath.
    if (w->isVisible()) w->hide();
  }
  return geschlossen;
}

void modalwaechterStarten(int sekunden) {
  // Lives as long as the application, as the windows it watches.
  auto* takt = new QTimer(qApp);
  static QPointer<QWidget> offen;
  static QElapsedTimer seit;
  takt->setInterval(250);
  QObject::connect(takt, &QTimer::timeout, [sekunden] {
    QWidget* w = QApplication::activeModalWidget();
    // The time runs from the first tick that sees a window, so a nested one gets the full span.
    if (w != offen) {
      offen = w;
      seit.start();
      return;
    }
    if (!w || seit.elapsed() < sekunden * 1000LL) return;
    ADD_FAILURE() << "a modal window stayed open for " << sekunden
                  << " s and was closed: " << modaleFensterSchliessen().join(QStringLiteral(", ")).toStdString();
    offen = nullptr;
  });
  takt->start();
}

OhneModalesFenster::OhneModalesFenster() {
  takt_.setInterval(10);
  QObject::connect(&takt_, &QTimer::timeout, [] {
    if (!QApplication::activeModalWidget()) return;
    ADD_FAILURE() << "no modal window was expected, closed: "
                  << modaleFensterSchliessen().join(QStringLiteral(", ")).toStdString();
  });
  takt_.start();
}

OhneModalesFenster::~OhneModalesFenster() { takt_.stop(); }

}  // namespace dust::test
