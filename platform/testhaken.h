// SPDX-License-Identifier: GPL-3.0-or-later
// The seams through which tests step into a run at an exact point (a swap
// between a check and a move, a write that fails, an answer in place of a
// dialog). Each seam registers itself when first used, and a test fixture
// resets them all at once, so that no seam outlives the test that set it.
#pragma once

#include <functional>
#include <utility>

namespace dust {

// Puts every seam back to its empty state (the program's own behaviour).
void testhakenZuruecksetzen();

namespace detail {
// For a seam that cannot be a Testhaken (an atomic one that other threads
// read): how to put it back, registered once, when it is first set.
void testhakenAnmelden(std::function<void()> zuruecksetzen);
}

template <class T>
class Testhaken {
 public:
  Testhaken() {
    detail::testhakenAnmelden([this] { wert_ = T{}; });
  }
  Testhaken(const Testhaken&) = delete;
  Testhaken& operator=(const Testhaken&) = delete;

  void setzen(T wert) { wert_ = std::move(wert); }
  const T& operator*() const { return wert_; }
  const T* operator->() const { return &wert_; }
  explicit operator bool() const { return static_cast<bool>(wert_); }

 private:
  T wert_{};
};

}  // namespace dust
