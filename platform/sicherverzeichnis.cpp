// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sicherverzeichnis.h"

#include "platform/testhaken.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>

namespace dust {

namespace {

// Checks the path before anything is opened: absolute, no NUL, no "." or ".."
// and no empty component ("//"; one trailing "/" is allowed). Returns 0 or
// an errno.
int pruefen(std::string_view pfad) {
  // A NUL would end the C string early, so the kernel would open a shorter path than the one
  // checked here.
  if (pfad.empty() || pfad.front() != '/' || pfad.find('\0') != std::string_view::npos) return ENOENT;
  if (pfad.find("//") != std::string_view::npos) return EINVAL;
  std::size_t anfang = 1;
  // The bound includes size() so that the empty rest after a trailing "/" ends the loop normally:
  // "/a/" yields "a", then "" at position 3, and both pass.
  while (anfang <= pfad.size()) {
    std::size_t ende = pfad.find('/', anfang);
    if (ende == std::string_view::npos) ende = pfad.size();
    const std::string_view teil = pfad.substr(anfang, ende - anfang);
    if (teil == "." || teil == "..") return EINVAL;
    anfang = ende + 1;
  }
  return 0;
}

}  // namespace

int schrittweiseOeffnen(std::string_view pfad, const std::function<int(int fd, const char* name)>& schritt) {
  int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  std::size_t anfang = 1;
  std::string teil;
  while (anfang < pfad.size()) {
    std::size_t ende = pfad.find('/', anfang);
    if (ende == std::string_view::npos) ende = pfad.size();
    teil.assign(pfad.substr(anfang, ende - anfang));
    anfang = ende + 1;
    if (teil.empty()) continue;  // "//"
    // The step must return a new descriptor and leave `fd` open: `fd` is closed here whether the
    // step succeeds or fails.
    const int naechstes = schritt(fd, teil.c_str());
    if (naechstes < 0) {
      ::close(fd);
      return naechstes;
    }
    ::close(fd);
    fd = naechstes;
  }
  // For "/" the loop body never runs and the root descriptor itself is returned.
  return fd;
}

namespace {

// Set by a test or by the first opening that finds openat2 unusable, and then valid for the whole
// process. It guards no other data, so relaxed access is enough.
std::atomic<bool> ohneOpenat2{false};

}  // namespace

void setzeOhneOpenat2(bool ohne) {
  // The comma expression turns the registration into a static's initialiser, so it happens once,
  // on the first call, however often the flag is set.
  static const bool angemeldet = (detail::testhakenAnmelden([] { ohneOpenat2.store(false); }), true);
  (void)angemeldet;
  ohneOpenat2.store(ohne, std::memory_order_relaxed);
}

int unterverzeichnisOeffnen(int fd, const char* name, bool folgen) {
  const int neu = ::openat(fd, name, O_PATH | O_DIRECTORY | O_CLOEXEC | (folgen ? 0 : O_NOFOLLOW));
  if (neu >= 0) return neu;
  // Saved before fstatat can overwrite errno.
  int e = errno;
  // With O_PATH a link is not refused by O_NOFOLLOW itself but by
  // O_DIRECTORY (ENOTDIR); report it as the link it is.
  struct stat st {};
  // A plain file also gives ENOTDIR and keeps it; only a link becomes ELOOP.
  if (e == ENOTDIR && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) e = ELOOP;
  return -e;
}

int sicherVerzeichnisOeffnen(std::string_view verzeichnis, Aufloesung art) {
  if (const int e = pruefen(verzeichnis)) return -e;
  if (art == Aufloesung::Automatisch && !ohneOpenat2.load(std::memory_order_relaxed)) {
    // Zeroed as a whole, because openat2 rejects a call whose unused fields are not zero.
    open_how wie{};
    wie.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    wie.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    // A string_view need not end in NUL, which the system call requires.
    const std::string pfad(verzeichnis);
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, pfad.c_str(), &wie, sizeof wie);
    if (fd >= 0) return static_cast<int>(fd);
    // Longer than one lookup takes: the same rules, a component at a time.
    if (errno != ENAMETOOLONG) {
      // ENOSYS: a kernel before 5.6 or a sandbox that hides the call.
      if (errno != ENOSYS && errno != E2BIG) return -errno;
      // ENAMETOOLONG leaves the flag alone, since it concerns this path only and the next one may
      // well fit.
      ohneOpenat2.store(true, std::memory_order_relaxed);
    }
  }
  return schrittweiseOeffnen(verzeichnis, [](int fd, const char* name) { return unterverzeichnisOeffnen(fd, name); });
}

int nurGewoehnlicheDatei(int fd, struct stat* st) {
  if (fd < 0) return -1;
  struct stat eigen {};
  // Binds to the caller's buffer or the local one, so `st` is filled even when the file is then
  // refused for its type.
  struct stat& s = st ? *st : eigen;
  if (::fstat(fd, &s) != 0 || !S_ISREG(s.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool pfadZerlegen(std::string_view vollerPfad, std::string& verzeichnis, std::string& name) {
  if (vollerPfad.empty() || vollerPfad.front() != '/') return false;
  // "/a/b" is cut at 2 into "/a" and "b"; "/a" is cut at 0, where the directory would come out
  // empty and "/" is used instead. `vollerPfad` must not view into `verzeichnis`, which is
  // overwritten before the name is taken.
  const std::size_t schnitt = vollerPfad.rfind('/');
  verzeichnis.assign(schnitt == 0 ? std::string_view("/") : vollerPfad.substr(0, schnitt));
  name.assign(vollerPfad.substr(schnitt + 1));
  return true;
}

Verzeichnisoeffner::~Verzeichnisoeffner() { schliessen(); }

void Verzeichnisoeffner::schliessen() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  bekannt_ = false;
  verzeichnis_.clear();
}

// Errors are positive here, unlike the negated ones of oeffnen(), and leave both outputs
// untouched.
int Verzeichnisoeffner::kennung(dev_t& geraet, ino_t& inode) {
  if (fd_ < 0) return EBADF;
  if (!bekannt_) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return errno;
    geraet_ = st.st_dev;
    inode_ = st.st_ino;
    bekannt_ = true;
  }
  geraet = geraet_;
  inode = inode_;
  return 0;
}

int Verzeichnisoeffner::oeffnen(std::string_view verzeichnis) {
  // Compared as text, so "/a" and "/a/" count as different directories. A returned descriptor is
  // valid only until another path is opened or the object is closed.
  if (fd_ >= 0 && verzeichnis == verzeichnis_) return fd_;
  // The old directory is closed first, so a failed opening leaves the object empty.
  schliessen();
  const int fd = sicherVerzeichnisOeffnen(verzeichnis);
  if (fd < 0) return fd;
  fd_ = fd;
  verzeichnis_.assign(verzeichnis);
  return fd_;
}

}  // namespace dust
