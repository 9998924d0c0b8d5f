// SPDX-License-Identifier: GPL-3.0-or-later
// A descriptor that closes itself: one owner, never copied.
#pragma once

#include <unistd.h>

namespace dust {

class Offen {
 public:
  explicit Offen(int fd = -1) : fd_(fd) {}
  ~Offen() {
    if (fd_ >= 0) ::close(fd_);
  }
  Offen(const Offen&) = delete;
  Offen& operator=(const Offen&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace dust
