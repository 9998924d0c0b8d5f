// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/ersetzen.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/offen.h"
#include "platform/sicherverzeichnis.h"
#include "platform/testhaken.h"

namespace dust {

namespace {

// Replaces one duplicate by its kept file, either by having the kernel share the blocks or by
// renaming a hard link over the duplicate's name. ersetzen() opens both directories, then both
// files relative to them, and changes nothing until kopieBestaetigen() has confirmed the content.
// Sharing then runs in teilen() on the descriptors already open, while the link is made, checked
// and renamed in ersetzen() itself. Refusals come back as an Ersatzergebnis, not as exceptions.
// teilenMoeglich() is the probe to call beforehand, and the hook held here runs between the last
// check of the link and its rename.
Testhaken<std::function<void(const std::string&)>>& linkhaken() {
  static Testhaken<std::function<void(const std::string&)>> h;
  return h;
}

// The regular file of a record, read-only, never through a link.
int dateiOeffnen(int verzeichnis, const std::string& name, struct stat& st) {
  const int fd = ::openat(verzeichnis, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  return nurGewoehnlicheDatei(fd, &st);
}

// Size, device, inode and modification time must all match. A new file under the old name fails on
// the inode, an edit in place on size or time. The content itself is not read here; that is left
// to kopieBestaetigen().
bool wieAufgezeichnet(const doppelt::Aufzeichnung& a, const struct stat& st) {
  return uint64_t(st.st_size) == a.groesse && uint64_t(st.st_dev) == a.geraet && uint64_t(st.st_ino) == a.inode &&
         st.st_mtim.tv_sec == a.mtimeSek && uint32_t(st.st_mtim.tv_nsec) == a.mtimeNsek;
}

Ersatzergebnis ergebnis(Ersatzbefund b, int fehler = 0) {
  Ersatzergebnis e;
  e.befund = b;
  e.fehler = fehler;
  return e;
}

// ersetzen() calls this only for findings other than Bestaetigt, so that case merely completes the
// switch. A value outside the enumeration ends as Fehler.
Ersatzbefund ausPruefung(doppelt::Befund b) {
  switch (b) {
    case doppelt::Befund::Bestaetigt: return Ersatzbefund::Ersetzt;
    case doppelt::Befund::Veraendert: return Ersatzbefund::Veraendert;
    case doppelt::Befund::KeineKopie: return Ersatzbefund::KeineKopie;
    case doppelt::Befund::AndererInhalt: return Ersatzbefund::AndererInhalt;
    case doppelt::Befund::Abgebrochen: return Ersatzbefund::Abgebrochen;
  }
  return Ersatzbefund::Fehler;
}

// Errors that mean this pair of files cannot share, rather than that something broke: EXDEV
// becomes NichtTeilbar, while EIO, for example, stays a Fehler with its errno.
bool nichtTeilbar(int e) { return e == EOPNOTSUPP || e == EINVAL || e == ENOTTY || e == EXDEV || e == ENOSYS; }

// The kernel's own comparison and sharing, in pieces it takes at once.
Ersatzergebnis teilen(int quelle, int ziel, uint64_t groesse, const std::atomic<bool>* abbruch) {
  constexpr uint64_t kStueck = 16 * 1024 * 1024;
  // file_dedupe_range ends in an array without a size of its own, so the buffer must add room for
  // the one info entry used.
  auto anfrage = std::unique_ptr<char[]>(new char[sizeof(file_dedupe_range) + sizeof(file_dedupe_range_info)]());
  auto* r = reinterpret_cast<file_dedupe_range*>(anfrage.get());
  Ersatzergebnis e = ergebnis(Ersatzbefund::Ersetzt);
  // If the kernel takes each request whole, a file of 40 MiB goes in pieces of 16, 16 and 8 MiB at
  // offsets 0, 16 and 32 MiB. If it takes less, the next piece starts where it stopped. An empty
  // file skips the loop and counts as Ersetzt with 0 bytes.
  for (uint64_t von = 0; von < groesse;) {
    // Pieces shared before an abort stay shared; that is harmless to the content, as the kernel
    // shares only equal ranges.
    if (abbruch && abbruch->load(std::memory_order_relaxed)) return ergebnis(Ersatzbefund::Abgebrochen);
    // The kernel writes its answer into this same buffer, so each round starts from zeros again.
    std::memset(anfrage.get(), 0, sizeof(file_dedupe_range) + sizeof(file_dedupe_range_info));
    r->src_offset = von;
    r->src_length = std::min(kStueck, groesse - von);
    r->dest_count = 1;
    r->info[0].dest_fd = ziel;
    r->info[0].dest_offset = von;
    if (::ioctl(quelle, FIDEDUPERANGE, r) != 0) {
      const int f = errno;
      // `von` has not moved, so the same piece is asked for again.
      if (f == EINTR) continue;
      return ergebnis(nichtTeilbar(f) ? Ersatzbefund::NichtTeilbar : Ersatzbefund::Fehler, f);
    }
    if (r->info[0].status == FILE_DEDUPE_RANGE_DIFFERS) return ergebnis(Ersatzbefund::AndererInhalt);
    // The ioctl can succeed as a whole and still fail for the destination, which reports its own
    // negated errno here.
    if (r->info[0].status < 0) {
      const int f = -r->info[0].status;
      return ergebnis(nichtTeilbar(f) ? Ersatzbefund::NichtTeilbar : Ersatzbefund::Fehler, f);
    }
    if (r->info[0].bytes_deduped == 0) break;  // nothing more taken: no endless loop
    von += r->info[0].bytes_deduped;
    e.geteilt += r->info[0].bytes_deduped;
  }
  return e;
}

std::string temporaererName() {
  unsigned char z[8] = {};
  if (::getrandom(z, sizeof z, 0) != ssize_t(sizeof z)) {
    const uint64_t t = uint64_t(::getpid()) ^ uint64_t(reinterpret_cast<uintptr_t>(&z));
    std::memcpy(z, &t, sizeof z);
  }
  char text[32];
  // Six of the eight bytes become 12 hex digits; with the 15 characters of the prefix and the
  // final zero that is 28 of the 32 bytes. The name need not be unique, since linkat() refuses one
  // that exists.
  std::snprintf(text, sizeof text, ".dustbane-link-%02x%02x%02x%02x%02x%02x", z[0], z[1], z[2], z[3], z[4], z[5]);
  return text;
}

}  // namespace

void setzeLinkhaken(std::function<void(const std::string&)> haken) { linkhaken().setzen(std::move(haken)); }

const char* Ersatzgrund(Ersatzbefund b) {
  switch (b) {
    case Ersatzbefund::Ersetzt: return "ersetzt";
    case Ersatzbefund::NichtTeilbar: return "das Dateisystem kann den Inhalt nicht teilen";
    case Ersatzbefund::AnderesDateisystem: return "die behaltene Datei liegt auf einem anderen Dateisystem";
    case Ersatzbefund::AndererBesitz: return "Besitzer oder Zugriffsrechte sind verschieden";
    case Ersatzbefund::Veraendert: return "die Datei wurde seit der Suche verändert oder entfernt";
    case Ersatzbefund::KeineKopie: return "keine andere Datei der Gruppe ist noch vorhanden";
    case Ersatzbefund::AndererInhalt: return "der Inhalt ist nicht mehr gleich";
    case Ersatzbefund::Paketdatei: return "die Datei gehört zu einem installierten Paket";
    case Ersatzbefund::Fehler: return "ein Fehler des Systems";
    case Ersatzbefund::Abgebrochen: return "abgebrochen";
  }
  return "";
}

bool teilenMoeglich(const doppelt::Aufzeichnung& d, const doppelt::Aufzeichnung& b) {
  // Settled from the records alone, before any file is opened.
  if (d.geraet != b.geraet) return false;
  const Offen vd(sicherVerzeichnisOeffnen(d.verzeichnis)), vb(sicherVerzeichnisOeffnen(b.verzeichnis));
  if (vd.fd() < 0 || vb.fd() < 0) return false;
  struct stat sd {}, sb {};
  const Offen fd(dateiOeffnen(vd.fd(), d.name, sd)), fb(dateiOeffnen(vb.fd(), b.name, sb));
  if (fd.fd() < 0 || fb.fd() < 0) return false;
  file_dedupe_range r{};
  r.src_offset = 0;
  r.src_length = 0;
  r.dest_count = 0;  // no destination: the file system only says whether it takes the request
  if (::ioctl(fb.fd(), FIDEDUPERANGE, &r) != 0) return false;
  // Length 0 with a destination is answered before any work by a file
  // system that shares extents, and refused by one that does not.
  auto anfrage = std::unique_ptr<char[]>(new char[sizeof(file_dedupe_range) + sizeof(file_dedupe_range_info)]());
  auto* q = reinterpret_cast<file_dedupe_range*>(anfrage.get());
  q->dest_count = 1;
  q->info[0].dest_fd = fd.fd();
  // Both answers count: the return value for the request, the status for the destination. The kept
  // file is the source, as in ersetzen().
  return ::ioctl(fb.fd(), FIDEDUPERANGE, q) == 0 && q->info[0].status >= 0;
}

Ersatzergebnis ersetzen(const doppelt::Aufzeichnung& d, const doppelt::Aufzeichnung& b, Ersatzart art,
                        const std::atomic<bool>* abbruch) {
  const Offen vd(sicherVerzeichnisOeffnen(d.verzeichnis));
  if (vd.fd() < 0) return ergebnis(Ersatzbefund::Veraendert, -vd.fd());
  const Offen vb(sicherVerzeichnisOeffnen(b.verzeichnis));
  if (vb.fd() < 0) return ergebnis(Ersatzbefund::KeineKopie, -vb.fd());
  struct stat sd {}, sb {};
  const Offen fd(dateiOeffnen(vd.fd(), d.name, sd));
  // This also fills `sd`, on which the comparisons of inode, owner and mode below rely.
  if (fd.fd() < 0 || !wieAufgezeichnet(d, sd)) return ergebnis(Ersatzbefund::Veraendert);
  const Offen fb(dateiOeffnen(vb.fd(), b.name, sb));
  // Same device and inode means both names already stand for one file, so there is no second copy
  // to fall back on.
  if (fb.fd() < 0 || (sb.st_dev == sd.st_dev && sb.st_ino == sd.st_ino)) return ergebnis(Ersatzbefund::KeineKopie);

  if (art == Ersatzart::HarterLink) {
    if (sb.st_dev != sd.st_dev) return ergebnis(Ersatzbefund::AnderesDateisystem);
    // A link gives the duplicate's name the kept file's owner and mode.
    if (sb.st_uid != sd.st_uid || sb.st_gid != sd.st_gid || sb.st_mode != sd.st_mode)
      return ergebnis(Ersatzbefund::AndererBesitz);
  }
  // The same check as before a delete, byte by byte, just before the change.
  const doppelt::Pruefung p = doppelt::kopieBestaetigen(d, {b}, abbruch);
  if (p.befund != doppelt::Befund::Bestaetigt) return ergebnis(ausPruefung(p.befund));

  // The descriptors were opened before the comparison, so a name exchanged meanwhile cannot steer
  // the sharing to another file.
  if (art == Ersatzart::Teilen) return teilen(fb.fd(), fd.fd(), d.groesse, abbruch);

  // The link under a name of its own beside the duplicate, then renamed over
  // it: rename replaces atomically, so the name is never missing.
  std::string temporaer;
  for (int versuch = 0;; ++versuch) {
    temporaer = temporaererName();
    if (::linkat(vb.fd(), b.name.c_str(), vd.fd(), temporaer.c_str(), 0) == 0) break;
    // Only a name already taken is worth another try, at most 17 in all (`versuch` 0 to 16); any
    // other error ends at once.
    if (errno != EEXIST || versuch >= 16) return ergebnis(Ersatzbefund::Fehler, errno);
  }
  // Needed on each way out between the link and a successful rename, or the temporary name would
  // stay in the user's directory.
  auto wegraeumen = [&] { ::unlinkat(vd.fd(), temporaer.c_str(), 0); };
  // linkat() went by name, and the kept name may have come to mean another file since it was
  // opened. Hence the fresh look at both names, without following links.
  struct stat sl {}, sjetzt {};
  // The link must name the file confirmed, the duplicate's name still the duplicate.
  if (::fstatat(vd.fd(), temporaer.c_str(), &sl, AT_SYMLINK_NOFOLLOW) != 0 || sl.st_dev != sb.st_dev ||
      sl.st_ino != sb.st_ino) {
    wegraeumen();
    return ergebnis(Ersatzbefund::KeineKopie);
  }
  if (::fstatat(vd.fd(), d.name.c_str(), &sjetzt, AT_SYMLINK_NOFOLLOW) != 0 || !wieAufgezeichnet(d, sjetzt)) {
    wegraeumen();
    return ergebnis(Ersatzbefund::Veraendert);
  }
  if (linkhaken()) (*linkhaken())(temporaer);
  if (::renameat(vd.fd(), temporaer.c_str(), vd.fd(), d.name.c_str()) != 0) {
    // Saved first, because the unlinkat() in wegraeumen() may overwrite errno.
    const int f = errno;
    wegraeumen();
    return ergebnis(Ersatzbefund::Fehler, f);
  }
  Ersatzergebnis e = ergebnis(Ersatzbefund::Ersetzt);
  e.geteilt = d.groesse;
  e.geraet = uint64_t(sl.st_dev);
  e.inode = uint64_t(sl.st_ino);
  // Seconds and nanoseconds joined in one number: 2 s and 5 ns give 2000000005.
  e.aenderungNs = int64_t(sl.st_mtim.tv_sec) * 1000000000LL + sl.st_mtim.tv_nsec;
  return e;
}

}  // namespace dust
