// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/viewer/dateileser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "app/common/meldung.h"
#include "platform/sicherverzeichnis.h"

namespace dust {

namespace {

// Yields the end of the sentence "Sie ist ...", so each phrase has to fit after those words.
QString artText(mode_t m) {
  if (S_ISDIR(m)) return QStringLiteral("ein Verzeichnis");
  if (S_ISFIFO(m)) return QStringLiteral("eine benannte Pipe (FIFO)");
  if (S_ISSOCK(m)) return QStringLiteral("ein Socket");
  if (S_ISCHR(m) || S_ISBLK(m)) return QStringLiteral("ein Gerät");
  return QStringLiteral("keine gewöhnliche Datei");
}

}  // namespace

Dateileser::~Dateileser() {
  if (fd_ >= 0) ::close(fd_);
}

// Drops the previous file and its cached blocks first, so a failed open leaves the reader closed,
// with size 0 and the reason in fehlertext_.
bool Dateileser::oeffnen(const QByteArray& pfad) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  groesse_ = 0;
  bloecke_.clear();
  fehlertext_.clear();

  // The directory part is resolved as for deleting: never through a
  // symbolic link, never with "." or "..". The last component, a listed link,
  // is shown as its target.
  std::string verzeichnis, name;
  if (!pfadZerlegen(std::string_view(pfad.constData(), static_cast<std::size_t>(pfad.size())), verzeichnis, name) ||
      name.empty()) {
    fehlertext_ = QStringLiteral("Die Datei kann nicht geöffnet werden: ") + systemFehlertext(ENOENT);
    return false;
  }
  Verzeichnisoeffner offen;  // closes the directory when this returns
  const int dirfd = offen.oeffnen(verzeichnis);
  if (dirfd < 0) {
    // The opener reports failure as a negated errno; these two codes mean a refused path rather
    // than a failed open, and get their own text.
    if (-dirfd == ELOOP || -dirfd == EINVAL)
      fehlertext_ = QStringLiteral("Die Datei wird nicht angezeigt: Ihr Verzeichnispfad führt über eine "
                                   "symbolische Verknüpfung oder enthält \".\" oder \"..\".");
    else
      fehlertext_ = QStringLiteral("Die Datei kann nicht geöffnet werden: ") + systemFehlertext(-dirfd);
    return false;
  }
  struct stat st {};
  // With flags 0 a link is followed, so the type tested is the target's. Testing before the open
  // keeps devices and pipes from being opened at all.
  if (::fstatat(dirfd, name.c_str(), &st, 0) != 0) {
    fehlertext_ = QStringLiteral("Die Datei kann nicht geöffnet werden: ") + systemFehlertext(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    fehlertext_ = QStringLiteral("Die Datei wird nicht angezeigt: Sie ist ") + artText(st.st_mode) + '.';
    return false;
  }
  // O_NONBLOCK: should the entry have been swapped for a FIFO meanwhile, the
  // open still returns at once. O_NOATIME keeps even the access time, where
  // the file's owner allows it.
  int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOATIME);
  // Linux refuses O_NOATIME with EPERM to a caller who neither owns the file nor is privileged;
  // the second try accepts a changed access time.
  if (fd < 0 && errno == EPERM) fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    fehlertext_ = QStringLiteral("Die Datei kann nicht gelesen werden: ") + systemFehlertext(errno);
    return false;
  }
  // The name may lead to another file since the first check, so type and size are taken from the
  // descriptor that will really be read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    fehlertext_ = QStringLiteral("Die Datei wird nicht angezeigt: Sie ist ") + artText(st.st_mode) + '.';
    ::close(fd);
    return false;
  }
  fd_ = fd;
  groesse_ = static_cast<uint64_t>(st.st_size);
  return true;
}

// Returns the cached block or reads it into a free or the least recently used slot. The pointer
// holds only until the next call, which may refill that slot.
const Dateileser::Block* Dateileser::block(uint64_t index) {
  ++uhr_;
  for (Block& b : bloecke_) {
    if (b.index == index) {
      b.benutzt = uhr_;
      return &b;
    }
  }
  Block* ziel = nullptr;
  if (bloecke_.size() < kMaxBloecke) {
    bloecke_.emplace_back();
    ziel = &bloecke_.back();
  } else {
    ziel = &*std::min_element(bloecke_.begin(), bloecke_.end(),
                              [](const Block& a, const Block& b) { return a.benutzt < b.benutzt; });
  }
  ziel->index = index;
  ziel->benutzt = uhr_;
  ziel->daten.resize(kBlockGroesse);
  std::size_t gelesen = 0;
  const off_t basis = static_cast<off_t>(index * kBlockGroesse);
  // pread may deliver less than asked for, so the loop goes on until the block is full or the file
  // ends; a block left short therefore marks the end.
  while (gelesen < kBlockGroesse) {
    const ssize_t r = ::pread(fd_, ziel->daten.data() + gelesen, kBlockGroesse - gelesen,
                              basis + static_cast<off_t>(gelesen));
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // A read error ends the block just like the end of the file, and the short block stays cached
    // as it is.
    if (r <= 0) break;
    gelesen += static_cast<std::size_t>(r);
  }
  ziel->daten.resize(gelesen);
  return ziel;
}

// Copies piece by piece across block borders. With block size B, 30 bytes from offset B-10 take 10
// from block 0, then 20 from the start of block 1. Returns fewer than n at the end of the file.
std::size_t Dateileser::lesen(uint64_t offset, char* ziel, std::size_t n) {
  if (fd_ < 0) return 0;
  std::size_t kopiert = 0;
  while (kopiert < n) {
    const uint64_t pos = offset + kopiert;
    const Block* b = block(pos / kBlockGroesse);
    const std::size_t imBlock = static_cast<std::size_t>(pos % kBlockGroesse);
    // Also catches a file that ends exactly on a block border, where the next block is empty.
    if (imBlock >= b->daten.size()) break;
    const std::size_t stueck = std::min(n - kopiert, b->daten.size() - imBlock);
    std::memcpy(ziel + kopiert, b->daten.data() + imBlock, stueck);
    kopiert += stueck;
    if (b->daten.size() < kBlockGroesse) break;  // end of the file
  }
  return kopiert;
}

QByteArray Dateileser::lesen(uint64_t offset, std::size_t n) {
  QByteArray puffer(static_cast<qsizetype>(n), Qt::Uninitialized);
  // Cuts the buffer to the bytes really read, so no uninitialised rest gets out.
  puffer.resize(static_cast<qsizetype>(lesen(offset, puffer.data(), n)));
  return puffer;
}

int Dateileser::byteBei(uint64_t offset) {
  char c;
  // The cast keeps byte 0xFF at 255, distinct from the -1 for no byte.
  return lesen(offset, &c, 1) == 1 ? static_cast<unsigned char>(c) : -1;
}

std::size_t Dateileser::speicherbelegung() const {
  std::size_t n = 0;
  for (const Block& b : bloecke_) n += b.daten.capacity();
  return n;
}

}  // namespace dust
