// SPDX-License-Identifier: GPL-3.0-or-later
// The directory-size collector: the size of every immediate subdirectory of
// one directory, walked in parallel.
//
// The caller's thread reads the analysed directory itself, then starts the
// workers (one per core, fewer when descriptors are scarce) and serves the
// displays while they run. Workers take the immediate subdirectories one by
// one; once none is left, a worker that meets a subdirectory while another
// worker is idle hands it over instead of walking it itself, so one huge
// subtree is shared by all cores. Directories are opened relative to their
// parent and read with getdents64 into buffers kept per open level; every
// entry costs one status call and no allocation.
//
// Open descriptors are bounded per worker. Beyond its budget the shallowest
// open ancestor is closed and only its listing position kept; on the way back
// up it is reopened as ".." of its child, checked to be the same directory,
// and its listing resumed at that position. So no entry is read twice, and
// memory follows the open levels and the depth, not the size of a listing.
// A directory that cannot be opened for lack of a descriptor is opened again
// once one is free; it is never skipped.
//
// The walk stays on the analysed directory's mount: an entry on another mount
// (another file system, or a bind mount of the same one) is neither counted
// nor entered.
#include "dirsizes/dustdir.h"
#include "platform/kerne.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> gAbbruch{false};

constexpr std::size_t kPuffer = 32 * 1024;
constexpr std::size_t kHoechstePfadanzeige = 4095;
// Descriptors one worker keeps open at most: deeper trees reopen ancestors,
// which costs less than the descriptor table growing while threads share it.
constexpr std::size_t kHoechstesBudget = 16;
constexpr unsigned kStatusMaske = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_MNT_ID;

// A record of the kernel's getdents64 buffer (the layout of struct dirent64).
inline const dirent64* eintragBei(const char* puffer, std::size_t pos) {
  return reinterpret_cast<const dirent64*>(puffer + pos);
}

inline bool punktEintrag(const char* n) { return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')); }

inline bool mangelAnDeskriptoren(int fehler) { return fehler == EMFILE || fehler == ENFILE; }

// The status of `name` below `fd` (of `fd` itself with AT_EMPTY_PATH and ""),
// never following a link or triggering an automount.
inline bool status(int fd, const char* name, int flags, struct statx& sx) {
  return statx(fd, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatusMaske, &sx) == 0;
}

// Waits a little for a descriptor that another thread may give back, longer
// each round; false once the run is cancelled.
bool kurzWarten(unsigned& runde) {
  if (gAbbruch.load(std::memory_order_relaxed)) return false;
  std::this_thread::sleep_for(std::chrono::microseconds(std::min(50u << std::min(runde, 8u), 10000u)));
  ++runde;
  return !gAbbruch.load(std::memory_order_relaxed);
}

// Descriptors this process may still open: its soft limit less those open.
std::size_t freieDeskriptoren(std::size_t& offen) {
  std::size_t grenze = std::size_t{1} << 20;
  struct rlimit r {};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != RLIM_INFINITY) grenze = static_cast<std::size_t>(r.rlim_cur);
  offen = 0;
  const int fd = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    char puffer[4096];
    for (ssize_t n; (n = getdents64(fd, puffer, sizeof puffer)) > 0;) {
      for (std::size_t pos = 0; pos < static_cast<std::size_t>(n);) {
        const dirent64* d = eintragBei(puffer, pos);
        pos += d->d_reclen;
        if (!punktEintrag(d->d_name)) ++offen;
      }
    }
    close(fd);
    if (offen > 0) --offen;  // the listing's own
  } else {
    for (std::size_t f = 0; f < std::min<std::size_t>(grenze, 65536); ++f)
      offen += fcntl(static_cast<int>(f), F_GETFD) != -1;
  }
  return grenze > offen ? grenze - offen : 0;
}

// Inodes with several links, per immediate subdirectory: a set of
// (subdirectory, inode) pairs in lock stripes, open addressing.
class Mehrfachlinks {
 public:
  // True the first time the pair is seen.
  bool neu(uint32_t oben, uint64_t ino) {
    const uint64_t h = streuwert(ino, oben);
    Streifen& s = streifen_[h % kStreifen];
    std::lock_guard<std::mutex> halt(s.m);
    if ((s.belegt + 1) * 2 > s.tab.size()) wachsen(s);
    const std::size_t maske = s.tab.size() - 1;
    for (std::size_t i = (h >> 8) & maske;; i = (i + 1) & maske) {
      Paar& p = s.tab[i];
      if (!p.belegt) {
        p = Paar{ino, oben, true};
        ++s.belegt;
        return true;
      }
      if (p.ino == ino && p.oben == oben) return false;
    }
  }

 private:
  struct Paar {
    uint64_t ino = 0;
    uint32_t oben = 0;
    bool belegt = false;
  };
  struct Streifen {
    std::mutex m;
    std::vector<Paar> tab;
    std::size_t belegt = 0;
  };
  static constexpr std::size_t kStreifen = 64;
  static uint64_t streuwert(uint64_t ino, uint32_t oben) {
    uint64_t x = ino * 0x9E3779B97F4A7C15ull + oben;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return x;
  }
  static void wachsen(Streifen& s) {
    std::vector<Paar> alt = std::move(s.tab);
    s.tab.assign(alt.empty() ? 64 : alt.size() * 2, Paar{});
    const std::size_t maske = s.tab.size() - 1;
    for (const Paar& p : alt) {
      if (!p.belegt) continue;
      const uint64_t h = streuwert(p.ino, p.oben);
      std::size_t i = (h >> 8) & maske;
      while (s.tab[i].belegt) i = (i + 1) & maske;
      s.tab[i] = p;
    }
  }
  Streifen streifen_[kStreifen];
};

struct Oben {
  std::size_t nameAnfang = 0, nameLaenge = 0;
  bool laufen = false;  // a directory of the analysed mount
  std::atomic<uint64_t> summe{0};
};

// A directory handed from a busy worker to an idle one.
struct Aufgabe {
  int fd = -1;
  uint32_t oben = 0;
  uint64_t ino = 0;
  std::string pfad;
};

struct Lauf {
  int wurzelFd = -1;
  dev_t geraet = 0;
  uint64_t mount = 0;         // the analysed directory's mount id
  bool mountBekannt = false;  // the kernel tells mount ids
  std::string wurzelPfad;     // without trailing '/', "" for the root
  std::vector<char> namen;
  std::unique_ptr<Oben[]> oben;
  uint32_t obenAnzahl = 0;
  std::atomic<uint32_t> naechsteOben{0};
  int arbeiter = 1;
  std::size_t budget = 2;  // descriptors one worker keeps open at most

  std::mutex m;
  std::condition_variable cv;      // workers: a handed-over directory or the end
  std::condition_variable endeCv;  // the caller: the end
  std::vector<Aufgabe> schlange;
  int wartend = 0;
  bool fertig = false;
  std::atomic<int> wartendAtomar{0};
  std::atomic<int> schlangeAtomar{0};

  std::atomic<uint64_t> verzeichnisse{0};
  std::atomic<bool> pfadGewuenscht{false};
  std::mutex pfadSperre;
  std::string pfadText;
  bool pfadNeu = false;

  Mehrfachlinks links;

  // True when an entry below the analysed directory lies on its mount: the
  // same file system, and not reached through another mount of it.
  bool eigen(const struct statx& sx) const {
    if (makedev(sx.stx_dev_major, sx.stx_dev_minor) != geraet) return false;
    if (mountBekannt) return (sx.stx_mask & STATX_MNT_ID) && sx.stx_mnt_id == mount;
    return !(sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) || !(sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
  }

  // The path of immediate subdirectory i, into p.
  void obenPfad(uint32_t i, std::string& p) const {
    p.assign(wurzelPfad);
    p += '/';
    p.append(namen.data() + oben[i].nameAnfang, oben[i].nameLaenge);
  }
};

class Arbeiter {
 public:
  explicit Arbeiter(Lauf& lauf) : l_(lauf), budget_(lauf.budget) {}

  void arbeiten() {
    for (;;) {
      const uint32_t i = l_.naechsteOben.fetch_add(1);
      if (i < l_.obenAnzahl) {
        if (gAbbruch.load(std::memory_order_relaxed)) continue;
        Oben& o = l_.oben[i];
        if (!o.laufen) continue;
        const std::string name(l_.namen.data() + o.nameAnfang, o.nameLaenge);
        tiefe_ = unten_ = 0;
        const int fd = oeffnen(l_.wurzelFd, name.c_str(), O_NOFOLLOW);
        if (fd < 0) continue;
        struct statx sx {};
        if (!status(fd, "", AT_EMPTY_PATH, sx) || !S_ISDIR(sx.stx_mode) || !l_.eigen(sx)) {
          close(fd);  // a mount point
          continue;
        }
        gezaehlt();
        l_.obenPfad(i, pfad_);
        laufen(fd, i, sx.stx_ino);
        continue;
      }
      Aufgabe a;
      {
        std::unique_lock<std::mutex> halt(l_.m);
        ++l_.wartend;
        l_.wartendAtomar.store(l_.wartend, std::memory_order_relaxed);
        if (l_.wartend == l_.arbeiter && l_.schlange.empty()) {
          l_.fertig = true;
          l_.cv.notify_all();
          l_.endeCv.notify_all();
        }
        l_.cv.wait(halt, [&] { return l_.fertig || !l_.schlange.empty(); });
        if (l_.schlange.empty()) return;  // finished
        a = std::move(l_.schlange.back());
        l_.schlange.pop_back();
        l_.schlangeAtomar.store(static_cast<int>(l_.schlange.size()), std::memory_order_relaxed);
        --l_.wartend;
        l_.wartendAtomar.store(l_.wartend, std::memory_order_relaxed);
      }
      if (gAbbruch.load(std::memory_order_relaxed)) {
        close(a.fd);
        continue;
      }
      pfad_ = std::move(a.pfad);
      laufen(a.fd, a.oben, a.ino);
    }
  }

 private:
  // One directory of the chain from the walk's start down to the one being
  // read. Levels unten_ … tiefe_ are open; those above were closed for the
  // budget and keep where their listing stopped.
  struct Ebene {
    int fd = -1;
    std::unique_ptr<char[]> puffer;  // only while open
    std::size_t pos = 0, len = 0;
    bool ende = false;
    uint64_t ino = 0;
    off_t weiter = 0;           // listing position after the last record taken
    uint64_t genommen = 0;      // records taken, for listings that cannot seek
    std::size_t pfadEnde = 0;   // length of pfad_ up to this directory's name
  };

  std::unique_ptr<char[]> pufferHolen() {
    if (freiePuffer_.empty()) return std::make_unique_for_overwrite<char[]>(kPuffer);
    std::unique_ptr<char[]> p = std::move(freiePuffer_.back());
    freiePuffer_.pop_back();
    return p;
  }

  void beginnen(Ebene& e, int fd, uint64_t ino) {
    e.fd = fd;
    e.pos = e.len = 0;
    e.ende = false;
    e.ino = ino;
    e.weiter = 0;
    e.genommen = 0;
    if (!e.puffer) e.puffer = pufferHolen();
    ++offen_;
  }

  // Closes a level; the rest of its buffer is read again after reopening.
  void schliessen(Ebene& e) {
    if (e.fd >= 0) {
      close(e.fd);
      --offen_;
    }
    e.fd = -1;
    e.pos = e.len = 0;
    if (e.puffer) freiePuffer_.push_back(std::move(e.puffer));
  }

  // The next record of a level, dot entries included; nullptr at its end.
  const dirent64* datensatz(Ebene& e) {
    if (e.pos >= e.len) {
      if (e.ende) return nullptr;
      const ssize_t n = getdents64(e.fd, e.puffer.get(), kPuffer);
      if (n <= 0) {
        e.ende = true;
        return nullptr;
      }
      e.pos = 0;
      e.len = static_cast<std::size_t>(n);
    }
    const dirent64* d = eintragBei(e.puffer.get(), e.pos);
    e.pos += d->d_reclen;
    e.weiter = d->d_off;
    ++e.genommen;
    return d;
  }

  const dirent64* naechster(Ebene& e) {
    for (;;) {
      const dirent64* d = datensatz(e);
      if (d == nullptr || !punktEintrag(d->d_name)) return d;
    }
  }

  // openat that waits for a descriptor when there is none: first this
  // worker's own open ancestors give theirs up, then it waits for another
  // thread to close one. -1 on any other error or once cancelled.
  int oeffnen(int dirfd, const char* name, int flags) {
    unsigned runde = 0;
    for (;;) {
      const int fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
      if (fd >= 0 || !mangelAnDeskriptoren(errno)) return fd;
      if (unten_ < tiefe_) {
        schliessen(ebenen_[static_cast<std::size_t>(unten_++)]);
        budget_ = std::max<std::size_t>(2, offen_ + 1);  // the limit is nearer than it looked
        continue;
      }
      if (!kurzWarten(runde)) {
        errno = ECANCELED;
        return -1;
      }
    }
  }

  // True when `fd` is the directory `ino` on the analysed mount.
  bool dasselbe(int fd, uint64_t ino) const {
    struct statx sx {};
    return status(fd, "", AT_EMPTY_PATH, sx) && S_ISDIR(sx.stx_mode) && sx.stx_ino == ino && l_.eigen(sx);
  }

  // Opens level t again through its path from the analysed directory, one
  // name at a time and never through a link; -1 when it is not there now.
  int nachPfad(int t) {
    const std::size_t anfang = l_.wurzelPfad.size() + 1;
    const std::size_t ende = ebenen_[static_cast<std::size_t>(t)].pfadEnde;
    int fd = -1;
    struct statx sx {};  // of the last component opened
    for (std::size_t i = anfang; i < ende;) {
      std::size_t j = pfad_.find('/', i);
      if (j == std::string::npos || j > ende) j = ende;
      const std::string name(pfad_, i, j - i);
      const int n = oeffnen(fd >= 0 ? fd : l_.wurzelFd, name.c_str(), O_NOFOLLOW);
      if (fd >= 0) close(fd);
      if (n >= 0 && !(status(n, "", AT_EMPTY_PATH, sx) && l_.eigen(sx))) {
        close(n);
        return -1;
      }
      if (n < 0) return -1;
      fd = n;
      i = j + 1;
    }
    // The last status taken is the directory's own: is it still the one left?
    if (fd >= 0 && !(S_ISDIR(sx.stx_mode) && sx.stx_ino == ebenen_[static_cast<std::size_t>(t)].ino)) {
      close(fd);
      return -1;
    }
    return fd;
  }

  // Reopens level t, the parent of the level being left, and resumes its
  // listing where it stopped. False when it cannot be had any more.
  bool wiederOeffnen(int t) {
    Ebene& e = ebenen_[static_cast<std::size_t>(t)];
    const Ebene& kind = ebenen_[static_cast<std::size_t>(t + 1)];
    int fd = -1;
    if (kind.fd >= 0) {
      fd = oeffnen(kind.fd, "..", 0);
      if (fd >= 0 && !dasselbe(fd, e.ino)) {
        close(fd);  // the child was moved meanwhile
        fd = -1;
      }
    }
    if (fd < 0 && !gAbbruch.load(std::memory_order_relaxed)) fd = nachPfad(t);
    if (fd < 0) return false;
    e.fd = fd;
    ++offen_;
    e.puffer = pufferHolen();
    e.pos = e.len = 0;
    e.ende = false;
    if (lseek(fd, e.weiter, SEEK_SET) != e.weiter) {
      // A listing that cannot seek: from its start, past what was taken.
      lseek(fd, 0, SEEK_SET);
      const uint64_t genommen = e.genommen;
      e.genommen = 0;
      while (e.genommen < genommen && datensatz(e) != nullptr) {
      }
    }
    return true;
  }

  void pfadMelden() {
    if (!l_.pfadGewuenscht.exchange(false)) return;
    std::string p(pfad_, 0, std::min(pfad_.size(), kHoechstePfadanzeige));
    std::lock_guard<std::mutex> halt(l_.pfadSperre);
    l_.pfadText.swap(p);
    l_.pfadNeu = true;
  }

  void gezaehlt() {
    if (++gezaehlt_ >= 64) zaehlerAbgeben();
  }
  void zaehlerAbgeben() {
    l_.verzeichnisse.fetch_add(gezaehlt_, std::memory_order_relaxed);
    gezaehlt_ = 0;
  }

  // The bytes a non-directory adds to `oben`: a file with several links
  // counts once per immediate subdirectory.
  uint64_t anteil(const struct statx& sx, uint32_t oben) {
    return sx.stx_nlink <= 1 || l_.links.neu(oben, sx.stx_ino) ? sx.stx_size : 0;
  }

  // Hands the directory to an idle worker; false when none waits for one.
  bool abgeben(int fd, uint64_t ino, uint32_t oben, const char* name) {
    if (l_.wartendAtomar.load(std::memory_order_relaxed) <= l_.schlangeAtomar.load(std::memory_order_relaxed))
      return false;
    if (l_.naechsteOben.load(std::memory_order_relaxed) < l_.obenAnzahl) return false;
    std::string pfad;
    pfad.reserve(pfad_.size() + 1 + std::strlen(name));
    pfad = pfad_;
    pfad += '/';
    pfad += name;
    std::lock_guard<std::mutex> halt(l_.m);
    if (l_.wartend <= static_cast<int>(l_.schlange.size())) return false;
    l_.schlange.push_back(Aufgabe{fd, oben, ino, std::move(pfad)});
    l_.schlangeAtomar.store(static_cast<int>(l_.schlange.size()), std::memory_order_relaxed);
    l_.cv.notify_one();
    return true;
  }

  // Walks the tree below `fd` (the directory pfad_ names) and adds its sizes
  // to `oben`.
  void laufen(int fd, uint32_t oben, uint64_t ino) {
    uint64_t summe = 0;
    if (ebenen_.empty()) ebenen_.resize(16);
    offen_ = 0;
    tiefe_ = unten_ = 0;
    beginnen(ebenen_[0], fd, ino);
    ebenen_[0].pfadEnde = pfad_.size();
    pfadMelden();
    while (tiefe_ >= 0) {
      if (gAbbruch.load(std::memory_order_relaxed)) {
        for (int t = unten_; t <= tiefe_; ++t) schliessen(ebenen_[static_cast<std::size_t>(t)]);
        break;
      }
      Ebene& e = ebenen_[static_cast<std::size_t>(tiefe_)];
      const dirent64* d = e.fd >= 0 ? naechster(e) : nullptr;
      if (d == nullptr) {
        if (tiefe_ > 0 && unten_ == tiefe_) {
          // Lost when it cannot be reopened (removed meanwhile): what is
          // left of it is not counted, and its parent is found by path.
          if (!wiederOeffnen(tiefe_ - 1)) ebenen_[static_cast<std::size_t>(tiefe_ - 1)].fd = -1;
          --unten_;
        }
        schliessen(e);
        --tiefe_;
        if (tiefe_ >= 0) pfad_.resize(ebenen_[static_cast<std::size_t>(tiefe_)].pfadEnde);
        continue;
      }
      const char* name = d->d_name;
      struct statx sx {};
      if (!status(e.fd, name, 0, sx)) continue;  // gone since it was listed
      if (!S_ISDIR(sx.stx_mode)) {
        if (l_.eigen(sx)) summe += anteil(sx, oben);
        continue;
      }
      if (!l_.eigen(sx)) continue;  // a mount point
      if (offen_ >= budget_ && unten_ < tiefe_) schliessen(ebenen_[static_cast<std::size_t>(unten_++)]);
      const int kfd = oeffnen(e.fd, name, O_NOFOLLOW);
      if (kfd < 0) {
        if (errno == ENOTDIR || errno == ELOOP) {
          // Replaced by a file or a link since: counted as what it is now.
          if (status(e.fd, name, 0, sx) && !S_ISDIR(sx.stx_mode) && l_.eigen(sx)) summe += anteil(sx, oben);
        }
        continue;  // unreadable: counts with what could be read
      }
      gezaehlt();
      if (abgeben(kfd, sx.stx_ino, oben, name)) continue;

      pfad_ += '/';
      pfad_ += name;
      ++tiefe_;
      if (ebenen_.size() <= static_cast<std::size_t>(tiefe_)) ebenen_.resize(ebenen_.size() * 2);
      Ebene& k = ebenen_[static_cast<std::size_t>(tiefe_)];
      beginnen(k, kfd, sx.stx_ino);
      k.pfadEnde = pfad_.size();
      if (l_.pfadGewuenscht.load(std::memory_order_relaxed)) pfadMelden();
    }
    zaehlerAbgeben();
    l_.oben[oben].summe.fetch_add(summe, std::memory_order_relaxed);
  }

  Lauf& l_;
  std::size_t budget_;
  std::vector<Ebene> ebenen_;
  std::vector<std::unique_ptr<char[]>> freiePuffer_;
  std::size_t offen_ = 0;
  int tiefe_ = 0, unten_ = 0;
  uint64_t gezaehlt_ = 0;
  std::string pfad_;  // of the level being read
};

// Reads the analysed directory: its immediate subdirectories in listing
// order, and the sizes of its own other entries.
uint64_t wurzelLesen(Lauf& l) {
  uint64_t summe = 0;
  std::vector<char> puffer(kPuffer);
  struct Roh {
    std::size_t anfang, laenge;
    bool laufen;
  };
  std::vector<Roh> roh;
  for (;;) {
    if (gAbbruch.load(std::memory_order_relaxed)) break;
    const ssize_t n = getdents64(l.wurzelFd, puffer.data(), puffer.size());
    if (n <= 0) break;
    for (std::size_t pos = 0; pos < static_cast<std::size_t>(n);) {
      const dirent64* d = eintragBei(puffer.data(), pos);
      pos += d->d_reclen;
      if (punktEintrag(d->d_name)) continue;
      struct statx sx {};
      bool eigen = true;
      if (status(l.wurzelFd, d->d_name, 0, sx)) {
        eigen = l.eigen(sx);
        if (!S_ISDIR(sx.stx_mode)) {
          if (eigen) summe += sx.stx_size;
          continue;
        }
      } else if (d->d_type != DT_DIR) {
        continue;  // gone or unreadable: a directory is still listed, with what can be read of it
      }
      const std::size_t laenge = std::strlen(d->d_name);
      roh.push_back(Roh{l.namen.size(), laenge, eigen});
      l.namen.insert(l.namen.end(), d->d_name, d->d_name + laenge);
    }
  }
  l.obenAnzahl = static_cast<uint32_t>(std::min<std::size_t>(roh.size(), INT32_MAX));
  l.oben = std::make_unique<Oben[]>(l.obenAnzahl);
  for (uint32_t i = 0; i < l.obenAnzahl; ++i) {
    l.oben[i].nameAnfang = roh[i].anfang;
    l.oben[i].nameLaenge = roh[i].laenge;
    l.oben[i].laufen = roh[i].laufen;
  }
  return summe;
}

void anzeigen(const DustDirHostServices* s, void* host, void* pfadAnzeige, void* zahlAnzeige, Lauf& l,
              uint64_t& gezeigt) {
  std::string pfad;
  bool neu = false;
  {
    std::lock_guard<std::mutex> halt(l.pfadSperre);
    if (l.pfadNeu) {
      pfad.swap(l.pfadText);
      l.pfadNeu = false;
      neu = true;
    }
  }
  if (neu && pfadAnzeige) s->SetText(host, pfadAnzeige, pfad.c_str());
  const uint64_t n = l.verzeichnisse.load(std::memory_order_relaxed);
  if (n != gezeigt && zahlAnzeige) {
    gezeigt = n;
    const std::string text = std::to_string(n);
    s->SetText(host, zahlAnzeige, text.c_str());
  }
}

// Workers and their descriptor budget from the descriptors there are: a
// quarter of the free ones stays for the host, the rest is shared so that
// the workers together never hold more.
void arbeiterBemessen(Lauf& l) {
  if (l.obenAnzahl == 0) {
    l.arbeiter = 0;
    return;
  }
  std::size_t offen = 0;
  const std::size_t frei = freieDeskriptoren(offen);
  const std::size_t reserve = std::min(std::clamp<std::size_t>(frei / 4, 2, 256), frei > 2 ? frei - 2 : 0);
  const std::size_t walk = std::max<std::size_t>(2, frei - reserve);
  l.arbeiter = static_cast<int>(std::clamp<std::size_t>(walk / 4, 1, static_cast<std::size_t>(dust::nutzbareKerne())));
  l.budget = std::clamp<std::size_t>(walk / static_cast<std::size_t>(l.arbeiter), 2, kHoechstesBudget);
  // The kernel grows a descriptor table shared by threads only after a grace
  // period, step by step: grow it once to what the walk may use, while this
  // thread is likely still alone with it.
  const std::size_t hoechste = offen + static_cast<std::size_t>(l.arbeiter) * l.budget;
  if (hoechste > 64 && hoechste < offen + frei) {
    const int fd = fcntl(l.wurzelFd, F_DUPFD_CLOEXEC, static_cast<int>(hoechste));
    if (fd >= 0) close(fd);
  }
}

}  // namespace

extern "C" int32_t GETDIRS(const DustDirHostServices* services, void* host, const void* Path, void* Entries,
                           void* PathDisplay, void* CountDisplay, uint64_t* Total) {
  gAbbruch.store(false);
  if (Total) *Total = 0;
  if (services == nullptr) return 0;
  const char* text = services->StringText(host, Path);
  Lauf l;
  l.wurzelPfad = text ? text : "";
  while (l.wurzelPfad.size() > 1 && l.wurzelPfad.back() == '/') l.wurzelPfad.pop_back();
  if (l.wurzelPfad.empty()) return 0;
  const std::string oeffnen = l.wurzelPfad;
  if (l.wurzelPfad == "/") l.wurzelPfad.clear();

  // Without a free descriptor, wait for one; the host's events (its cancel
  // among them) run meanwhile.
  for (unsigned runde = 0;;) {
    l.wurzelFd = open(oeffnen.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (l.wurzelFd >= 0 || !mangelAnDeskriptoren(errno)) break;
    if (PathDisplay) services->SetText(host, PathDisplay, oeffnen.c_str());
    if (!kurzWarten(runde)) break;
  }
  if (l.wurzelFd < 0) return 0;
  struct statx sx {};
  if (!status(l.wurzelFd, "", AT_EMPTY_PATH, sx)) {
    close(l.wurzelFd);
    return 0;
  }
  l.geraet = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  l.mountBekannt = (sx.stx_mask & STATX_MNT_ID) != 0;
  l.mount = sx.stx_mnt_id;
  l.verzeichnisse.store(1);
  if (PathDisplay) services->SetText(host, PathDisplay, oeffnen.c_str());

  uint64_t gesamt = 0;
  try {
    gesamt = wurzelLesen(l);
  } catch (const std::exception&) {
    close(l.wurzelFd);  // no memory for the listing
    return 0;
  }
  arbeiterBemessen(l);

  std::vector<std::thread> faeden;
  std::vector<std::unique_ptr<Arbeiter>> arbeiter;
  uint64_t gezeigt = 0;
  std::exception_ptr fehler;
  if (l.arbeiter > 0) {
    try {
      for (int i = 0; i < l.arbeiter; ++i) arbeiter.push_back(std::make_unique<Arbeiter>(l));
      {
        std::lock_guard<std::mutex> halt(l.m);
        for (int i = 0; i < l.arbeiter; ++i) {
          try {
            faeden.emplace_back([a = arbeiter[static_cast<std::size_t>(i)].get()] { a->arbeiten(); });
          } catch (const std::system_error&) {
            break;  // fewer threads than planned: the others share the work
          }
        }
        l.arbeiter = std::max(1, static_cast<int>(faeden.size()));
      }
      if (faeden.empty()) {
        arbeiter[0]->arbeiten();
      } else {
        // The displays, at a pace a person can read, until the workers are done.
        std::unique_lock<std::mutex> halt(l.m);
        while (!l.fertig) {
          l.endeCv.wait_for(halt, std::chrono::milliseconds(100));
          if (l.fertig) break;
          halt.unlock();
          l.pfadGewuenscht.store(true);
          try {
            anzeigen(services, host, PathDisplay, CountDisplay, l, gezeigt);
          } catch (...) {
            if (!fehler) fehler = std::current_exception();
            gAbbruch.store(true);
          }
          halt.lock();
        }
      }
    } catch (...) {
      if (!fehler) fehler = std::current_exception();
      gAbbruch.store(true);
      std::lock_guard<std::mutex> halt(l.m);
      l.fertig = true;
      l.cv.notify_all();
    }
  }
  for (std::thread& f : faeden) f.join();
  for (Aufgabe& a : l.schlange) close(a.fd);
  l.schlange.clear();
  close(l.wurzelFd);
  if (fehler) std::rethrow_exception(fehler);

  l.pfadGewuenscht.store(false);
  anzeigen(services, host, nullptr, CountDisplay, l, gezeigt);

  const int32_t platz = services->ArrayReserve(host, Entries, static_cast<int32_t>(l.obenAnzahl));
  const int32_t n = std::clamp<int32_t>(platz, 0, static_cast<int32_t>(l.obenAnzahl));
  std::string pfad;
  for (int32_t k = 0; k < n; ++k) {
    const uint64_t groesse = l.oben[static_cast<std::size_t>(k)].summe.load();
    l.obenPfad(static_cast<uint32_t>(k), pfad);
    const DustDirEntry e{pfad.data(), static_cast<uint32_t>(pfad.size()), 1, groesse};
    services->StoreEntry(host, Entries, k + 1, &e);
  }
  for (uint32_t i = 0; i < l.obenAnzahl; ++i) gesamt += l.oben[i].summe.load();
  if (Total) *Total = gesamt;
  return n;
}

extern "C" void CANCELGETDIRS(void) { gAbbruch.store(true); }
