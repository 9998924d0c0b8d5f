// SPDX-License-Identifier: GPL-3.0-or-later
#include "duplicates/bestaetigung.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "duplicates/doppelte.h"
#include "platform/offen.h"
#include "platform/sicherverzeichnis.h"

namespace dust::doppelt {

namespace {

// The regular file `a.name` below its directory, never through a link; -1
// when it cannot be opened or is no regular file.
int oeffnen(const Aufzeichnung& a, struct stat& st) {
  const Offen verz(sicherVerzeichnisOeffnen(a.verzeichnis));
  if (verz.fd() < 0) return -1;
  const int art = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::openat(verz.fd(), a.name.c_str(), art | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = ::openat(verz.fd(), a.name.c_str(), art);
  return nurGewoehnlicheDatei(fd, &st);
}

bool wieAufgezeichnet(const Aufzeichnung& a, const struct stat& st) {
  return static_cast<uint64_t>(st.st_size) == a.groesse && static_cast<uint64_t>(st.st_dev) == a.geraet &&
         static_cast<uint64_t>(st.st_ino) == a.inode && st.st_mtim.tv_sec == a.mtimeSek &&
         static_cast<uint32_t>(st.st_mtim.tv_nsec) == a.mtimeNsek;
}

bool unveraendert(int fd, const struct stat& vorher) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_size == vorher.st_size && st.st_mtim.tv_sec == vorher.st_mtim.tv_sec &&
         st.st_mtim.tv_nsec == vorher.st_mtim.tv_nsec;
}

// Fills `p` with `n` bytes from `von`; false at an early end or an error.
bool voll(int fd, char* p, std::size_t n, uint64_t von) {
  while (n > 0) {
    const ssize_t r = ::pread(fd, p, n, static_cast<off_t>(von));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
    von += static_cast<uint64_t>(r);
  }
  return true;
}

// 1 the same bytes, 0 not, -1 cancelled.
int gleich(int a, int b, uint64_t groesse, const std::atomic<bool>* abbruch) {
  const auto pa = std::make_unique<char[]>(kBlock), pb = std::make_unique<char[]>(kBlock);
  for (uint64_t von = 0; von < groesse;) {
    if (abbruch && abbruch->load(std::memory_order_relaxed)) return -1;
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kBlock, groesse - von));
    if (!voll(a, pa.get(), n, von) || !voll(b, pb.get(), n, von)) return 0;
    if (std::memcmp(pa.get(), pb.get(), n) != 0) return 0;
    von += n;
  }
  // Neither longer than recorded.
  char c;
  return ::pread(a, &c, 1, static_cast<off_t>(groesse)) == 0 && ::pread(b, &c, 1, static_cast<off_t>(groesse)) == 0;
}

}  // namespace

Pruefung kopieBestaetigen(const Aufzeichnung& datei, const std::vector<Aufzeichnung>& andere,
                          const std::atomic<bool>* abbruch) {
  Pruefung p;
  struct stat st {};
  const Offen ziel(oeffnen(datei, st));
  if (ziel.fd() < 0 || !wieAufgezeichnet(datei, st)) {
    p.befund = Befund::Veraendert;
    return p;
  }
  bool andererInhalt = false;
  for (std::size_t i = 0; i < andere.size(); ++i) {
    struct stat kst {};
    const Offen kopie(oeffnen(andere[i], kst));
    if (kopie.fd() < 0) continue;
    // The same file under another name (a hard link, a directory reached
    // twice) is no copy: removing one name would remove the only content.
    if (kst.st_dev == st.st_dev && kst.st_ino == st.st_ino) continue;
    if (kst.st_size != st.st_size) {
      andererInhalt = true;
      continue;
    }
    const int g = gleich(ziel.fd(), kopie.fd(), datei.groesse, abbruch);
    if (g < 0) {
      p.befund = Befund::Abgebrochen;
      return p;
    }
    if (g == 1 && unveraendert(kopie.fd(), kst) && unveraendert(ziel.fd(), st)) {
      p.befund = Befund::Bestaetigt;
      p.kopie = i;
      return p;
    }
    if (!unveraendert(ziel.fd(), st)) {
      p.befund = Befund::Veraendert;
      return p;
    }
    andererInhalt = true;
  }
  p.befund = andererInhalt ? Befund::AndererInhalt : Befund::KeineKopie;
  return p;
}

}  // namespace dust::doppelt
