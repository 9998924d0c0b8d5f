// SPDX-License-Identifier: GPL-3.0-or-later
// The displays a collector library writes from its walk (PathDisplay,
// CountDisplay), shared by the search and the analysis.
#pragma once

#include <mutex>
#include <string>

namespace dust {

// A display the collector sets (EDPfad, EDCount). Any thread may set it; the
// window thread takes the latest text at its own pace.
class Anzeige {
 public:
  void setzen(const char* text);
  // The latest text into `text`; true when it changed since the last call.
  bool abholen(std::string& text);
  std::string text() const;

 private:
  mutable std::mutex m_;
  std::string text_;
  bool neu_ = false;
};

}  // namespace dust
