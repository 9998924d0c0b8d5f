// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/kindprozess.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dust::test {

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
    _exit(0);
  }
  close(rohr[1]);
  char puffer[65536];
  for (ssize_t n; (n = read(rohr[0], puffer, sizeof puffer)) > 0;) k.text.append(puffer, static_cast<std::size_t>(n));
  close(rohr[0]);
  int status = 0;
  if (waitpid(kind, &status, 0) == kind && WIFEXITED(status)) k.code = WEXITSTATUS(status);
  return k;
}

bool eigenerBenutzerraum() {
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
  if (unshare(CLONE_NEWNS) != 0 && !eigenerBenutzerraum()) return false;
  // Mounts of this child must not reach the parent's namespace.
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool kleinesDateisystem(const std::string& pfad, std::size_t bytes) {
  const std::string optionen = "size=" + std::to_string(bytes) + ",mode=0755";
  return mount("dustbane-test", pfad.c_str(), "tmpfs", 0, optionen.c_str()) == 0;
}

bool rechteAblegen() {
  __user_cap_header_struct kopf{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct daten[_LINUX_CAPABILITY_U32S_3] = {};
  return syscall(SYS_capset, &kopf, daten) == 0;
}

}  // namespace dust::test
