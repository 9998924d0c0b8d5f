// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/testhaken.h"

#include <mutex>
#include <vector>

namespace dust {

namespace {
// Collects the callbacks that put test seams back and runs them in order of registration; one
// mutex is held throughout, so a callback must neither register nor reset.
struct Anmeldungen {
  std::mutex sperre;
  std::vector<std::function<void()>> ruecksetzer;
};
Anmeldungen& anmeldungen() {
  // Built on first use, so static seams elsewhere can register during their own initialisation.
  static Anmeldungen a;
  return a;
}
}  // namespace

namespace detail {
void testhakenAnmelden(std::function<void()> zuruecksetzen) {
  Anmeldungen& a = anmeldungen();
  std::lock_guard<std::mutex> g(a.sperre);
  a.ruecksetzer.push_back(std::move(zuruecksetzen));
}
}  // namespace detail

void testhakenZuruecksetzen() {
  Anmeldungen& a = anmeldungen();
  std::lock_guard<std::mutex> g(a.sperre);
  for (const auto& r : a.ruecksetzer) r();
}

}  // namespace dust
