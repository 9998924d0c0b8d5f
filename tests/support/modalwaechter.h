// SPDX-License-Identifier: GPL-3.0-or-later
// No test may hang in a modal window: the windows a test expects are answered
// from inside their loop, the others are closed and fail the test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>

class QWidget;

namespace dust::test {

// Closes every open modal window, the innermost first (dialogs are rejected).
// Returns a description of each closed window, for the failure message.
QStringList modaleFensterSchliessen();

// For the whole test program: a modal window that stays open for
// `sekunden` fails the running test and is closed, so that an expectation
// that did not hold ends the test instead of blocking it until its time-out.
void modalwaechterStarten(int sekunden = 30);

// While it lives, any modal window that opens is closed at once and fails the
// test: for steps that must refuse before a window opens.
class OhneModalesFenster {
 public:
  OhneModalesFenster();
  ~OhneModalesFenster();
  OhneModalesFenster(const OhneModalesFenster&) = delete;
  OhneModalesFenster& operator=(const OhneModalesFenster&) = delete;

 private:
  QTimer takt_;
};

// Runs `schritt` on the modal window of type T as soon as it is the active
// modal window (polling, so it also works for a window that opens later).
// When none opens in about five seconds, the test fails and whatever modal
// window is open instead is closed.
template <class T>
void imModalen(std::function<void(T&)> schritt, bool* gesehen, int versuche = 500) {
  QTimer::singleShot(10, [schritt, gesehen, versuche] {
    if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
      *gesehen = true;
      schritt(*d);
      return;
    }
    if (versuche > 0) {
      imModalen<T>(schritt, gesehen, versuche - 1);
      return;
    }
    ADD_FAILURE() << "the expected modal window did not open";
    modaleFensterSchliessen();
  });
}

}  // namespace dust::test
