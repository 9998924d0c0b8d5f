// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/kerne.h"

#include <sched.h>

#include <thread>

namespace dust {

// Asks the scheduler first, so a thread pinned to 2 of 16 cores gets 2.
int nutzbareKerne() {
  cpu_set_t menge;
  CPU_ZERO(&menge);
  if (sched_getaffinity(0, sizeof menge, &menge) == 0) {
    const int n = CPU_COUNT(&menge);
    if (n > 0) return n;
  }
  // Used when the query fails, for instance because the kernel's mask exceeds cpu_set_t; 0 means
  // unknown.
  const unsigned h = std::thread::hardware_concurrency();
  return h > 0 ? static_cast<int>(h) : 1;
}

}  // namespace dust
