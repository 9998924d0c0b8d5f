// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/testhaken.h"

namespace dust {

Testhaken& testhaken() {
  static Testhaken h;
  return h;
}

// Assigning a fresh struct clears every hook at once, without naming them.
void TesthakenZuruecksetzen() { testhaken() = Testhaken{}; }

}  // namespace dust
