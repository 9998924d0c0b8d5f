// SPDX-License-Identifier: GPL-3.0-or-later
// A dpkg database in a temporary directory, in the layout of /var/lib/dpkg:
// info/<package>.list files and the diversions file.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paketdateien.h"

namespace dust::test {

class Paketdatenbank {
 public:
  // Creates `wurzel` (and its info/) as the database root.
  explicit Paketdatenbank(std::string wurzel) : wurzel_(std::move(wurzel)) {
    EXPECT_EQ(::mkdir(wurzel_.c_str(), 0755), 0) << wurzel_;
    EXPECT_EQ(::mkdir((wurzel_ + "/info").c_str(), 0755), 0);
  }
  // info/<paket>.list: "/." and then the paths, one a line, as dpkg writes it.
  void liste(const std::string& paket, const std::vector<std::string>& pfade) const {
    std::string inhalt = "/.\n";
    for (const std::string& p : pfade) inhalt += p + "\n";
    schreiben("info/" + paket + ".list", inhalt);
  }
  // One diversion more: `von` is installed as `nach` except for `durch`.
  void umleitung(const std::string& von, const std::string& nach, const std::string& durch) {
    umleitungen_ += von + "\n" + nach + "\n" + durch + "\n";
    schreiben("diversions", umleitungen_);
  }
  void schreiben(const std::string& relativ, const std::string& inhalt) const {
    const int fd = ::open((wurzel_ + "/" + relativ).c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << relativ;
    ASSERT_EQ(::write(fd, inhalt.data(), inhalt.size()), static_cast<ssize_t>(inhalt.size()));
    ::close(fd);
  }
  Paketquellen quellen() const { return Paketquellen{wurzel_}; }
  const std::string& wurzel() const { return wurzel_; }

 private:
  std::string wurzel_;
  std::string umleitungen_;
};

}  // namespace dust::test
