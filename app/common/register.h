// SPDX-License-Identifier: GPL-3.0-or-later
// A registry of child windows of one kind: numbered slots from 1, each with the
// window and a kind (0 = free), and the slot a window being created occupies.
#pragma once

#include <vector>

namespace dust {

template <class Fenster>
class Fensterregister {
 public:
  // Empties the registry (main window creation).
  void leeren() {
    fenster_.assign(1, nullptr);
    arten_.assign(1, 0);
    aktuell_ = 0;
  }

  // Takes the first free slot from 1 upwards, or grows by one slot; stores the
  // kind, makes the slot current and returns it.
  int belegen(int art) {
    int slot = 1;
    while (slot <= obergrenze() && arten_[slot] != 0) ++slot;
    if (slot > obergrenze()) {
      fenster_.push_back(nullptr);
      arten_.push_back(0);
    }
    arten_[slot] = art;
    fenster_[slot] = nullptr;
    aktuell_ = slot;
    return slot;
  }

  void setzeFenster(int slot, Fenster* f) {
    if (gueltig(slot)) fenster_[slot] = f;
  }

  // Frees a slot and shrinks the registry to its highest used slot. Returns
  // true when no slot above 0 is left.
  bool freigeben(int slot) {
    if (gueltig(slot)) {
      arten_[slot] = 0;
      fenster_[slot] = nullptr;
    }
    int hoechster = obergrenze();
    while (hoechster > 0 && arten_[hoechster] == 0) --hoechster;
    if (hoechster < obergrenze()) {
      fenster_.resize(hoechster + 1);
      arten_.resize(hoechster + 1);
    }
    return obergrenze() == 0;
  }

  int obergrenze() const { return static_cast<int>(arten_.size()) - 1; }
  int art(int slot) const { return gueltig(slot) ? arten_[slot] : 0; }
  Fenster* fenster(int slot) const { return gueltig(slot) ? fenster_[slot] : nullptr; }
  int aktuell() const { return aktuell_; }
  int belegteSlots() const {
    int n = 0;
    for (int s = 1; s <= obergrenze(); ++s) n += arten_[s] != 0;
    return n;
  }

 private:
  bool gueltig(int slot) const { return slot >= 1 && slot <= obergrenze(); }
  std::vector<Fenster*> fenster_{nullptr};
  std::vector<int> arten_{0};
  int aktuell_ = 0;
};

}  // namespace dust
