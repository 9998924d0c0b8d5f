// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/programmzustand.h"

#include "app/jobs/auftrag.h"

namespace dust {

// Keeps the shared state and the two window registers as function-local statics, built on first
// call and alive until the program exits, and passes the questions about runs on to Auftrag.
Programmzustand& zustand() {
  static Programmzustand z;
  return z;
}

void LaufAbbrechen() { Auftrag::aktivenAbbrechen(); }

bool EinLaufAktiv() { return Auftrag::aktiver() != nullptr; }

void nachLauf(std::function<void()> aktion) { Auftrag::nachLauf(std::move(aktion)); }

Fensterregister<frmTabelle>& Listenfenster() {
  static Fensterregister<frmTabelle> r;
  return r;
}

Fensterregister<QWidget>& Analysefenster() {
  static Fensterregister<QWidget> r;
  return r;
}

}  // namespace dust
