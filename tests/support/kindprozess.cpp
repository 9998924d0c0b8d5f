// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/kindprozess.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace dust::test {

// Runs a function in a forked child and brings its text back through a pipe, with the exit code
// beside it. The namespace and capability helpers change the calling process for good, so they
// belong inside such a function, where the test program keeps its own state. Order matters there:
// the private mount namespace comes before any mount, and capabilities are dropped after the
// mounts that need them.
Kindbericht imKind(const std::function<std::string()>& lauf) {
  Kindbericht k;
  int rohr[2];
  if (pipe(rohr) != 0) return k;
  const pid_t kind = fork();
  if (kind < 0) return k;
  if (kind == 0) {
    close(rohr[0]);
    const std::string bericht = lauf();
    if (write(rohr[1], bericht.data(), bericht.size()) < 0) _exit(4);
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or print twice.
    _exit(0);
  }
  // While the parent held a write end, read would never report the end. Reading comes before
  // waitpid because a child with more text than the pipe holds blocks until it is drained.
  close(rohr[1]);
  char puffer[65536];
  for (ssize_t n; (n = read(rohr[0], puffer, sizeof puffer)) > 0;) k.text.append(puffer, static_cast<std::size_t>(n));
  close(rohr[0]);
  int status = 0;
  // A child ended by a signal leaves the code at its initial value.
  if (waitpid(kind, &status, 0) == kind && WIFEXITED(status)) k.code = WEXITSTATUS(status);
  return k;
}

bool eigenerBenutzerraum() {
  // Read before unshare: in the new namespace the ids are unmapped until the maps are written.
  const std::string uid = std::to_string(getuid()), gid = std::to_string(getgid());
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  auto schreiben = [](const char* datei, const std::string& text) {
    const int fd = open(datei, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
  };
  // Mapped to a user, it may create files.
  return schreiben("/proc/self/setgroups", "deny") && schreiben("/proc/self/uid_map", "0 " + uid + " 1") &&
         schreiben("/proc/self/gid_map", "0 " + gid + " 1");
}

bool eigenerMountraum() {
  // Without the privilege for a mount namespace alone, a user namespace supplies it.
  if (unshare(CLONE_NEWNS) != 0 && !eigenerBenutzerraum()) return false;
  // Mounts of this child must not reach the parent's namespace.
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool kleinesDateisystem(const std::string& pfad, std::size_t bytes) {
  const std::string optionen = "size=" + std::to_string(bytes) + ",mode=0755";
  return mount("dustbane-test", pfad.c_str(), "tmpfs", 0, optionen.c_str()) == 0;
}

namespace {
// Runs a program quietly and waits for it; true when it exits with 0.
bool ausfuehren(const std::vector<std::string>& argumente) {
  const pid_t kind = fork();
  if (kind < 0) return false;
  if (kind == 0) {
    const int leer = open("/dev/null", O_RDWR);
    if (leer >= 0) {
      dup2(leer, 0);
      dup2(leer, 1);
      dup2(leer, 2);
    }
    std::vector<char*> argv;
    for (const std::string& a : argumente) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  return waitpid(kind, &status, 0) == kind && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

bool abbildDateisystem(const std::string& pfad, const std::string& abbild, const std::string& typ,
                       std::size_t bytes) {
  if (geteuid() != 0) return false;
  const int fd = open(abbild.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool gross = ftruncate(fd, static_cast<off_t>(bytes)) == 0;
  close(fd);
  if (!gross) return false;
  // A small btrfs keeps data and metadata together (mixed block groups).
  const std::vector<std::string> mkfs =
      typ == "btrfs" ? std::vector<std::string>{"mkfs.btrfs", "-q", "-f", "-M", abbild}
                     : std::vector<std::string>{"mkfs." + typ, "-q", "-F", abbild};
  return ausfuehren(mkfs) && ausfuehren({"mount", "-o", "loop", abbild, pfad});
}

bool dateisystemFuellen(const std::string& pfad, std::size_t frei) {
  int fd = open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  static const std::string block(1 << 16, 'f');
  // Each failed write halves the piece, from 65536 down to 1, so even a remainder smaller than a
  // block is used up.
  std::size_t stueck = block.size();
  for (;;) {
    const ssize_t n = write(fd, block.data(), stueck);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    // Full: the last smaller pieces take what is left.
    if (stueck == 1) break;
    stueck /= 2;
  }
  fsync(fd);
  struct stat st {};
  // With 4096 to leave free, a file of 1000000 bytes is cut to 995904; one no larger than that
  // becomes empty.
  if (frei > 0 && fstat(fd, &st) == 0 &&
      ftruncate(fd, st.st_size > static_cast<off_t>(frei) ? st.st_size - static_cast<off_t>(frei) : 0) != 0) {
    // A full btrfs cannot even shorten a file: filled again, leaving room.
    close(fd);
    unlink(pfad.c_str());
    // Written out first so that the freed space shows in the count below.
    sync();
    struct statvfs platz {};
    if (statvfs(pfad.substr(0, pfad.rfind('/') + 1).c_str(), &platz) != 0) return false;
    const auto bis = static_cast<std::size_t>(platz.f_bavail) * platz.f_frsize;
    fd = open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    for (std::size_t fertig = 0; fertig + frei < bis;) {
      // The last piece is cut to fit, so the file stops at the available bytes less the reserve.
      const ssize_t n = write(fd, block.data(), std::min(block.size(), bis - frei - fertig));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      fertig += static_cast<std::size_t>(n);
    }
  }
  fsync(fd);
  syncfs(fd);
  close(fd);
  return true;
}

bool rechteAblegen() {
  __user_cap_header_struct kopf{_LINUX_CAPABILITY_VERSION_3, 0};
  // All sets are zero, so the calling thread (pid 0) loses every effective, permitted and
  // inheritable capability, and with them root's bypass of file modes.
  __user_cap_data_struct daten[_LINUX_CAPABILITY_U32S_3] = {};
  return syscall(SYS_capset, &kopf, daten) == 0;
}

}  // namespace dust::test
