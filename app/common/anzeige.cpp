// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/common/anzeige.h"

namespace dust {

void Anzeige::setzen(const char* text) {
  std::lock_guard<std::mutex> l(m_);
  text_.assign(text ? text : "");  // keeps its capacity: no allocation per directory
  neu_ = true;
}

bool Anzeige::abholen(std::string& text) {
  std::lock_guard<std::mutex> l(m_);
  if (!neu_) return false;
  text = text_;
  neu_ = false;
  return true;
}

std::string Anzeige::text() const {
  std::lock_guard<std::mutex> l(m_);
  return text_;
}

}  // namespace dust
