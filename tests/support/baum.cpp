// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/baum.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace dust::test {
namespace {

std::vector<std::string> namenIn(int fd) {
  std::vector<std::string> namen;
  if (DIR* d = fdopendir(dup(fd))) {
    rewinddir(d);  // the duplicate shares the offset of an earlier listing
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) namen.emplace_back(e->d_name);
    closedir(d);
  }
  return namen;
}

// Empties the directory `wurzel`, whatever the modes or the depth below it,
// with a few descriptors however deep the tree is (a test may run under a
// small hard limit): the subdirectories of each directory removed are moved
// up into `wurzel` under fresh names and emptied in a later round.
void leeren(int wurzel) {
  unsigned long frisch = 0;
  for (bool etwas = true; etwas;) {
    etwas = false;
    for (const std::string& name : namenIn(wurzel)) {
      struct stat st {};
      if (fstatat(wurzel, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!S_ISDIR(st.st_mode)) {
        etwas |= unlinkat(wurzel, name.c_str(), 0) == 0;
        continue;
      }
      // A failure shows below: the directory then cannot be opened or removed.
      [[maybe_unused]] const int rc = fchmodat(wurzel, name.c_str(), 0700, 0);
      const int unter = openat(wurzel, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (unter >= 0) {
        for (const std::string& n : namenIn(unter)) {
          if (fstatat(unter, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
          if (!S_ISDIR(st.st_mode)) {
            unlinkat(unter, n.c_str(), 0);
            continue;
          }
          for (;;) {
            const std::string ziel = ".baum-weg-" + std::to_string(++frisch);
            if (renameat2(unter, n.c_str(), wurzel, ziel.c_str(), RENAME_NOREPLACE) == 0) {
              etwas = true;
              break;
            }
            if (errno != EEXIST) break;
          }
        }
        close(unter);
      }
      // What can be neither emptied nor removed stays: the loop ends once a round changes nothing.
      etwas |= unlinkat(wurzel, name.c_str(), AT_REMOVEDIR) == 0;
    }
  }
}

}  // namespace

Baum::Baum() {
  // mkdtemp() writes the chosen name over the X's, so this must be a writable array.
  char vorlage[] = "/tmp/dustfile-test-XXXXXX";
  const char* p = mkdtemp(vorlage);
  if (p == nullptr) std::abort();
  wurzel_ = p;
  chmod(p, 0755);  // a walk under another user must reach it
}

Baum::~Baum() {
  const int fd = open(wurzel_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    unlink(wurzel_.c_str());  // swapped for a link or a file by a test
    return;
  }
  [[maybe_unused]] const int rc = fchmod(fd, 0700);
  leeren(fd);
  close(fd);
  rmdir(wurzel_.c_str());
}

void Baum::verzeichnis(const std::string& relativ) const { ASSERT_EQ(mkdir(pfad(relativ).c_str(), 0755), 0) << relativ; }

void Baum::datei(const std::string& relativ, std::size_t groesse) const {
  const int fd = open(pfad(relativ).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << relativ;
  // Real bytes are written, so the file is not sparse.
  const std::string inhalt(groesse, 'x');
  ASSERT_EQ(write(fd, inhalt.data(), inhalt.size()), static_cast<ssize_t>(groesse));
  close(fd);
}

// The target is stored as given and need not exist.
void Baum::link(const std::string& relativ, const std::string& ziel) const {
  ASSERT_EQ(symlink(ziel.c_str(), pfad(relativ).c_str()), 0) << relativ;
}

std::string Baum::tief(const std::string& relativ, int ebenen, const std::string& datei) const {
  const std::string glied(200, 'v');
  int fd = open((relativ.empty() ? wurzel_ : pfad(relativ)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << relativ;
  if (fd < 0) return {};
  std::string weg = relativ;
  for (int ebene = 0; ebene < ebenen; ++ebene) {
    const int unter = mkdirat(fd, glied.c_str(), 0755) == 0 ? openat(fd, glied.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    close(fd);
    EXPECT_GE(unter, 0) << ebene;
    if (unter < 0) return {};
    fd = unter;
    weg += (weg.empty() ? "" : "/") + glied;
  }
  if (!datei.empty()) {
    const int d = openat(fd, datei.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(d, 0) << datei;
    if (d >= 0) close(d);
  }
  close(fd);
  return weg;
}

std::string Baum::tiefMitKurzweg(const std::string& kurz, const std::string& datei) const {
  const std::string oben = tief("", 12);
  const std::string unten = oben.empty() ? std::string() : tief(oben, 12, datei);
  if (unten.empty()) return {};
  link(oben + "/weiter", unten.substr(oben.size() + 1));
  link(kurz, oben + "/weiter");
  return unten;
}

// The descriptor is returned through `fd` because ASSERT needs a void function. On success it is
// left open for the caller.
void sockelBinden(const std::string& pfad, int& fd) {
  fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un adresse{};
  adresse.sun_family = AF_UNIX;
  // Strictly less, which leaves room for the terminating NUL copied below.
  ASSERT_LT(pfad.size(), sizeof adresse.sun_path);
  std::memcpy(adresse.sun_path, pfad.c_str(), pfad.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
}

}  // namespace dust::test
