/*
 * Keeps the process-wide state: two atomic flags, plus objects built on first use and handed out
 * by reference from then on.
 */
#include "app/shell/programmzustand.h"

namespace dust {

Programmzustand& zustand() {
  static Programmzustand z;
  return z;
}

std::atomic<bool> AbbruchAngefordert{false};
std::atomic<bool> LaufAktiv{false};

Fensterregister<frmTabelle>& Listenfenster() {
  static Fensterregister<frmTabelle> r;
  return r;
}

Fensterregister<QWidget>& Analysefenster() {
  static Fensterregister<QWidget> r;
  return r;
}

}  // namespace dust
