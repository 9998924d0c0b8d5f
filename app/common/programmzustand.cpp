// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/programmzustand.h"

#include <vector>

#include "app/jobs/auftrag.h"

namespace dust {

Programmzustand& zustand() {
  static Programmzustand z;
  return z;
}

std::atomic<bool> AbbruchAngefordert{false};
std::atomic<bool> LaufAktiv{false};

namespace {
std::function<void()>& laufAbbruch() {
  static std::function<void()> f;
  return f;
}
std::vector<std::function<void()>>& nachLaufAktionen() {
  static std::vector<std::function<void()>> v;
  return v;
}
}  // namespace

bool LaufBeginnen(std::function<void()> abbrechen) {
  if (Auftrag::aktiver() || LaufAktiv.exchange(true)) return false;
  laufAbbruch() = std::move(abbrechen);
  return true;
}

void LaufBeenden() {
  laufAbbruch() = nullptr;
  LaufAktiv = false;
  auto aktionen = std::move(nachLaufAktionen());
  nachLaufAktionen().clear();
  for (auto& a : aktionen) Auftrag::nachLauf(std::move(a));
}

void LaufAbbrechen() {
  AbbruchAngefordert = true;
  if (laufAbbruch()) laufAbbruch()();
  Auftrag::aktivenAbbrechen();
}

bool EinLaufAktiv() { return LaufAktiv || Auftrag::aktiver(); }

void nachLauf(std::function<void()> aktion) {
  if (!LaufAktiv) {
    Auftrag::nachLauf(std::move(aktion));
    return;
  }
  nachLaufAktionen().push_back(std::move(aktion));
}

Fensterregister<frmTabelle>& Listenfenster() {
  static Fensterregister<frmTabelle> r;
  return r;
}

Fensterregister<QWidget>& Analysefenster() {
  static Fensterregister<QWidget> r;
  return r;
}

}  // namespace dust
