// SPDX-License-Identifier: GPL-3.0-or-later
// The seams through which tests reach into runs at known points, in one
// place. Empty hooks are the normal way; a test fixture resets them all.
#pragma once

#include <functional>
#include <optional>

#include "platform/paketdateien.h"

namespace dust {

class Anzeige;

struct Testhaken {
  // Called on the collector's thread after a display took a text (outside
  // any lock). A test may hold the walk there to act at a known point.
  std::function<void(const Anzeige& anzeige, const char* text)> anzeigeBeobachter;
  // Reads the package index in place of Paketdateien::lesen() (on the index
  // thread); a test may hold it there while the walk goes on.
  std::function<Paketdateien()> paketindexLeser;
  // Called when a search's first record had to wait for the package index.
  std::function<void()> aufIndexGewartet;
  // The animation interval of the progress windows in ms, instead of their own.
  std::optional<int> animationstakt;
};

Testhaken& testhaken();
// Every hook back to the normal way.
void TesthakenZuruecksetzen();

}  // namespace dust
