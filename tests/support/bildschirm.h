// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of window placement on screens other than the test program's: the
// test runs again in a child test program whose one offscreen screen has the
// size and scale asked for, with window frames, as a desktop has.
#pragma once

#include <initializer_list>

namespace dust::test {

struct Bildschirm {
  int breite = 800, hoehe = 600;  // device pixels
  double faktor = 1;              // QT_SCALE_FACTOR
};

// In the test program: runs the current test once for each screen in a child
// and fails the test for each child that fails (its output is shown), then
// returns false. In such a child: returns true, and the test goes on with its
// checks on that screen.
bool aufBildschirmen(std::initializer_list<Bildschirm> schirme);

}  // namespace dust::test
