// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dateischreiben.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace dust {

namespace {

// The file a path names for writing: symbolic links followed as far as they
// lead (a dangling one names the file it would create), at most as deep as
// the kernel follows them.
std::string zielpfad(std::string pfad) {
  for (int tiefe = 0; tiefe < 40; ++tiefe) {
    char puffer[PATH_MAX];
    const ssize_t n = ::readlink(pfad.c_str(), puffer, sizeof puffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof puffer) break;
    std::string ziel(puffer, static_cast<std::size_t>(n));
    if (ziel.front() != '/') {
      const std::size_t schnitt = pfad.rfind('/');
      if (schnitt != std::string::npos) ziel.insert(0, pfad, 0, schnitt + 1);
    }
    pfad = std::move(ziel);
  }
  return pfad;
}

// A new, empty file with a name of its own in `verzeichnis` ("" = the
// working directory); -1 with errno set when none can be made.
int temporaereDatei(const std::string& verzeichnis, std::string& name) {
  static std::atomic<unsigned> zaehler{0};
  for (int versuch = 0; versuch < 100; ++versuch) {
    timespec jetzt{};
    ::clock_gettime(CLOCK_REALTIME, &jetzt);
    name = verzeichnis + ".dustbane-" + std::to_string(::getpid()) + "-" + std::to_string(zaehler++) + "-" +
           std::to_string(jetzt.tv_nsec) + ".tmp";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int reservieren(int fd, std::size_t laenge) {
  if (laenge == 0) return 0;
  int r;
  do r = ::posix_fallocate(fd, 0, static_cast<off_t>(laenge));
  while (r == EINTR);
  return r;
}

}  // namespace

int allesSchreiben(int fd, std::string_view daten) {
  std::size_t fertig = 0;
  while (fertig < daten.size()) {
    const std::size_t stueck = std::min<std::size_t>(daten.size() - fertig, std::size_t(1) << 30);
    const ssize_t n = ::pwrite(fd, daten.data() + fertig, stueck, static_cast<off_t>(fertig));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    fertig += static_cast<std::size_t>(n);
  }
  return 0;
}

namespace {

// Rewrites an existing regular file in place; `sonst` is returned when the
// target is no such file.
int amOrtSchreiben(const std::string& ziel, std::string_view inhalt, int sonst) {
  const int fd = ::open(ziel.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat alt {};
  if (::fstat(fd, &alt) != 0 || !S_ISREG(alt.st_mode)) {
    ::close(fd);
    return sonst;
  }
  int e = reservieren(fd, inhalt.size());
  if (e != 0) {
    // A reservation that ran out part-way may have grown the file: back to
    // its old length (the old bytes themselves were never touched).
    struct stat jetzt {};
    if (::fstat(fd, &jetzt) == 0 && jetzt.st_size > alt.st_size) (void)!::ftruncate(fd, alt.st_size);
    ::close(fd);
    return e;
  }
  e = allesSchreiben(fd, inhalt);
  if (e == 0 && ::ftruncate(fd, static_cast<off_t>(inhalt.size())) != 0) e = errno;
  if (e == 0 && ::fsync(fd) != 0) e = errno;
  if (::close(fd) != 0 && e == 0) e = errno;
  return e;
}

}  // namespace

int dateiErsetzen(const std::string& pfad, std::string_view inhalt, Ersetzen art) {
  if (pfad.empty() || pfad.find('\0') != std::string::npos) return ENOENT;
  const std::string ziel = zielpfad(pfad);
  if (ziel.back() == '/') return EISDIR;
  const std::size_t schnitt = ziel.rfind('/');
  const std::string verzeichnis = schnitt == std::string::npos ? std::string() : ziel.substr(0, schnitt + 1);
  struct stat alt {};
  const bool vorhanden = ::stat(ziel.c_str(), &alt) == 0;
  if (vorhanden && S_ISDIR(alt.st_mode)) return EISDIR;

  std::string temp;
  const int fd = temporaereDatei(verzeichnis, temp);
  if (fd < 0) {
    const int e = errno;
    if (art == Ersetzen::AuchAmOrt && vorhanden && (e == EACCES || e == EPERM))
      return amOrtSchreiben(ziel, inhalt, e);
    return e;
  }
  // The replacement has the owner and rights of the file it replaces from
  // the start, as far as this user may give them (else those of a new file).
  if (vorhanden) {
    (void)!::fchown(fd, alt.st_uid, alt.st_gid);
    (void)!::fchmod(fd, alt.st_mode & 07777);
  }
  // Reserved first: a full disk is found before anything is written.
  int e = reservieren(fd, inhalt.size());
  if (e == EOPNOTSUPP || e == EINVAL || e == ENODEV) e = 0;  // no reservation here; the writes will tell
  if (e == 0) e = allesSchreiben(fd, inhalt);
  if (e == 0 && ::fsync(fd) != 0) e = errno;
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e == 0 && ::rename(temp.c_str(), ziel.c_str()) != 0) e = errno;
  if (e != 0) ::unlink(temp.c_str());
  return e;
}

}  // namespace dust
