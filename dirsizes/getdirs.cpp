// SPDX-License-Identifier: GPL-3.0-or-later
// The directory-size collector: the size of every immediate subdirectory of
// one directory, walked in parallel.
//
// The caller's thread reads the analysed directory itself, then starts one
// worker per core and serves the displays while they run. Workers take the
// immediate subdirectories one by one; once none is left, a worker that meets
// a subdirectory while another worker is idle hands it over instead of
// walking it itself, so one huge subtree is shared by all cores. Directories
// are opened relative to their parent and read with getdents64 into buffers
// kept per depth and worker; every entry costs one status call at most and no
// allocation. Open descriptors are bounded: beyond a per-worker budget the
// rest of an ancestor's listing is read into its buffer, its descriptor is
// closed and later reopened as ".." of its child.
#include "dirsizes/dustdir.h"
#include "platform/kerne.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// A record of the kernel's getdents64 buffer (the layout of struct dirent64).
inline const dirent64* eintragBei(const char* puffer, std::size_t pos) {
  return reinterpret_cast<const dirent64*>(puffer + pos);
}

inline bool punktEintrag(const char* n) { return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')); }

// Inodes with several links, per immediate subdirectory: a set of
// (subdirectory, inode) pairs in lock stripes, open addressing.
class Mehrfachlinks {
 public:
  // True the first time the pair is seen.
  bool neu(uint32_t oben, ino_t ino) {
    const uint64_t h = streuwert(static_cast<uint64_t>(ino), oben);
    Streifen& s = streifen_[h % kStreifen];
    std::lock_guard<std::mutex> halt(s.m);
    if ((s.belegt + 1) * 2 > s.tab.size()) wachsen(s);
    const std::size_t maske = s.tab.size() - 1;
    for (std::size_t i = (h >> 8) & maske;; i = (i + 1) & maske) {
      Paar& p = s.tab[i];
      if (!p.belegt) {
        p = Paar{static_cast<uint64_t>(ino), oben, true};
        ++s.belegt;
        return true;
      }
      if (p.ino == static_cast<uint64_t>(ino) && p.oben == oben) return false;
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
  bool laufen = false;  // a directory of the analysed file system
  std::atomic<uint64_t> summe{0};
};

// A directory handed from a busy worker to an idle one.
struct Aufgabe {
  int fd = -1;
  uint32_t oben = 0;
  ino_t ino = 0;
  std::string pfad;
};

struct Lauf {
  int wurzelFd = -1;
  dev_t geraet = 0;
  std::string wurzelPfad;  // without trailing '/', "" for the root
  std::vector<char> namen;
  std::unique_ptr<Oben[]> oben;
  uint32_t obenAnzahl = 0;
  std::atomic<uint32_t> naechsteOben{0};
  int arbeiter = 1;
  std::size_t offeneEbenen = 16;  // descriptors one worker keeps open at most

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

  // The path of immediate subdirectory i, into p.
  void obenPfad(uint32_t i, std::string& p) const {
    p.assign(wurzelPfad);
    p += '/';
    p.append(namen.data() + oben[i].nameAnfang, oben[i].nameLaenge);
  }
};

class Arbeiter {
 public:
  explicit Arbeiter(Lauf& lauf) : l_(lauf) {}

  void arbeiten() {
    for (;;) {
      const uint32_t i = l_.naechsteOben.fetch_add(1);
      if (i < l_.obenAnzahl) {
        if (gAbbruch.load(std::memory_order_relaxed)) continue;
        Oben& o = l_.oben[i];
        if (!o.laufen) continue;
        std::string name(l_.namen.data() + o.nameAnfang, o.nameLaenge);
        const int fd = openat(l_.wurzelFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (fstat(fd, &st) != 0 || st.st_dev != l_.geraet) {
          close(fd);
          continue;
        }
        l_.verzeichnisse.fetch_add(1, std::memory_order_relaxed);
        l_.obenPfad(i, praefix_);
        laufen(fd, i, st.st_ino);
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
      praefix_ = std::move(a.pfad);
      laufen(a.fd, a.oben, a.ino);
    }
  }

 private:
  struct Ebene {
    int fd = -1;
    std::vector<char> puffer;
    std::size_t pos = 0, len = 0;
    bool ganz = false;  // the whole rest of the listing is in the buffer
    ino_t ino = 0;
    std::size_t nameAnfang = 0, nameLaenge = 0;  // in the parent's buffer

    // Starts reading the directory open as `f`; the buffer is kept for reuse.
    void beginnen(int f, ino_t i) {
      fd = f;
      pos = len = 0;
      ganz = false;
      ino = i;
    }
  };

  // The next entry of a level, nullptr at its end.
  const dirent64* naechster(Ebene& e) {
    for (;;) {
      if (e.pos < e.len) {
        const dirent64* d = eintragBei(e.puffer.data(), e.pos);
        e.pos += d->d_reclen;
        if (!punktEintrag(d->d_name)) return d;
        continue;
      }
      if (e.ganz || e.fd < 0) return nullptr;
      if (e.puffer.size() < kPuffer) e.puffer.resize(kPuffer);
      const ssize_t n = getdents64(e.fd, e.puffer.data(), e.puffer.size());
      if (n <= 0) return nullptr;
      e.pos = 0;
      e.len = static_cast<std::size_t>(n);
    }
  }

  // Reads the rest of a level's listing behind what is left in its buffer and
  // closes its descriptor. Entry offsets already handed out stay valid.
  void ganzLesen(Ebene& e) {
    for (;;) {
      if (e.puffer.size() - e.len < kPuffer) e.puffer.resize(std::max(e.puffer.size() * 2, e.len + kPuffer));
      const ssize_t n = getdents64(e.fd, e.puffer.data() + e.len, e.puffer.size() - e.len);
      if (n <= 0) break;
      e.len += static_cast<std::size_t>(n);
    }
    close(e.fd);
    e.fd = -1;
    e.ganz = true;
    --offen_;
  }

  void pfadBauen(int tiefe, std::string& p) const {
    p = praefix_;
    for (int t = 1; t <= tiefe; ++t) {
      const Ebene& e = ebenen_[static_cast<std::size_t>(t)];
      p += '/';
      p.append(ebenen_[static_cast<std::size_t>(t - 1)].puffer.data() + e.nameAnfang, e.nameLaenge);
      if (p.size() > kHoechstePfadanzeige) break;
    }
  }

  void pfadMelden(int tiefe) {
    if (!l_.pfadGewuenscht.exchange(false)) return;
    std::string p;
    pfadBauen(tiefe, p);
    std::lock_guard<std::mutex> halt(l_.pfadSperre);
    l_.pfadText.swap(p);
    l_.pfadNeu = true;
  }

  // The bytes a non-directory adds to `oben`: a file with several links
  // counts once per immediate subdirectory.
  uint64_t anteil(const struct stat& st, uint32_t oben) {
    return st.st_nlink <= 1 || l_.links.neu(oben, st.st_ino) ? static_cast<uint64_t>(st.st_size) : 0;
  }

  // Hands the directory to an idle worker; false when none waits for one.
  bool abgeben(int fd, ino_t ino, uint32_t oben, int tiefe, const char* name) {
    if (l_.wartendAtomar.load(std::memory_order_relaxed) <= l_.schlangeAtomar.load(std::memory_order_relaxed))
      return false;
    if (l_.naechsteOben.load(std::memory_order_relaxed) < l_.obenAnzahl) return false;
    std::string pfad;
    pfadBauen(tiefe, pfad);
    pfad += '/';
    pfad += name;
    std::lock_guard<std::mutex> halt(l_.m);
    if (l_.wartend <= static_cast<int>(l_.schlange.size())) return false;
    l_.schlange.push_back(Aufgabe{fd, oben, ino, std::move(pfad)});
    l_.schlangeAtomar.store(static_cast<int>(l_.schlange.size()), std::memory_order_relaxed);
    l_.cv.notify_one();
    return true;
  }

  // Walks the tree below `fd` (already counted) and adds its sizes to `oben`.
  void laufen(int fd, uint32_t oben, ino_t ino) {
    uint64_t summe = 0;
    int tiefe = 0;
    if (ebenen_.empty()) ebenen_.resize(8);
    ebenen_[0].beginnen(fd, ino);
    offen_ = 1;
    pfadMelden(0);
    while (tiefe >= 0) {
      if (gAbbruch.load(std::memory_order_relaxed)) {
        for (int t = tiefe; t >= 0; --t) {
          Ebene& e = ebenen_[static_cast<std::size_t>(t)];
          if (e.fd >= 0) close(e.fd);
          e.fd = -1;
        }
        break;
      }
      Ebene& e = ebenen_[static_cast<std::size_t>(tiefe)];
      const dirent64* d = naechster(e);
      if (d == nullptr) {
        if (tiefe > 0) {
          Ebene& eltern = ebenen_[static_cast<std::size_t>(tiefe - 1)];
          if (eltern.fd < 0 && e.fd >= 0) {
            // Reopened through its child; it must still be the same directory.
            const int efd = openat(e.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat st {};
            if (efd >= 0 && fstat(efd, &st) == 0 && st.st_ino == eltern.ino && st.st_dev == l_.geraet) {
              eltern.fd = efd;
              ++offen_;
            } else {
              if (efd >= 0) close(efd);
              eltern.pos = eltern.len;  // lost: what is left of it is not counted
            }
          }
        }
        if (e.fd >= 0) {
          close(e.fd);
          --offen_;
        }
        e.fd = -1;
        --tiefe;
        continue;
      }
      if (e.fd < 0) {
        // A level whose reopening failed: nothing below it can be reached.
        e.pos = e.len;
        continue;
      }
      const char* name = d->d_name;
      const unsigned char typ = d->d_type;
      struct stat st {};
      bool statBekannt = false;
      if (typ != DT_DIR) {
        if (fstatat(e.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
          summe += anteil(st, oben);
          continue;
        }
        if (st.st_dev != l_.geraet) continue;
        statBekannt = true;
      }
      const int kfd = openat(e.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (kfd < 0) {
        if (typ == DT_DIR && (errno == ENOTDIR || errno == ELOOP)) {
          // Replaced by a file or a link since it was listed: counted as what it is now.
          if (fstatat(e.fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) summe += anteil(st, oben);
        }
        continue;
      }
      if (!statBekannt && (fstat(kfd, &st) != 0 || st.st_dev != l_.geraet)) {
        close(kfd);  // a mount point: another file system
        continue;
      }
      l_.verzeichnisse.fetch_add(1, std::memory_order_relaxed);
      if (abgeben(kfd, st.st_ino, oben, tiefe, name)) continue;

      const std::size_t nameAnfang = static_cast<std::size_t>(name - e.puffer.data());
      ++tiefe;
      if (ebenen_.size() <= static_cast<std::size_t>(tiefe)) ebenen_.resize(ebenen_.size() * 2);
      Ebene& k = ebenen_[static_cast<std::size_t>(tiefe)];
      k.beginnen(kfd, st.st_ino);
      k.nameAnfang = nameAnfang;
      k.nameLaenge = std::strlen(name);
      ++offen_;
      if (offen_ > l_.offeneEbenen) {
        // Over budget: the shallowest open ancestor gives up its descriptor.
        for (int t = 0; t < tiefe; ++t) {
          Ebene& a = ebenen_[static_cast<std::size_t>(t)];
          if (a.fd >= 0) {
            ganzLesen(a);
            break;
          }
        }
      }
      if (l_.pfadGewuenscht.load(std::memory_order_relaxed)) pfadMelden(tiefe);
    }
    l_.oben[oben].summe.fetch_add(summe, std::memory_order_relaxed);
  }

  Lauf& l_;
  std::vector<Ebene> ebenen_;
  std::size_t offen_ = 0;
  std::string praefix_;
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
      struct stat st {};
      if (fstatat(l.wurzelFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) {
        // Gone or unreadable: a directory is still listed, with what can be read of it.
        if (d->d_type != DT_DIR) continue;
        st.st_mode = S_IFDIR;
        st.st_dev = l.geraet;
      }
      if (!S_ISDIR(st.st_mode)) {
        summe += static_cast<uint64_t>(st.st_size);
        continue;
      }
      const std::size_t laenge = std::strlen(d->d_name);
      roh.push_back(Roh{l.namen.size(), laenge, st.st_dev == l.geraet});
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

  l.wurzelFd = open(oeffnen.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (l.wurzelFd < 0) return 0;
  struct stat st {};
  if (fstat(l.wurzelFd, &st) != 0) {
    close(l.wurzelFd);
    return 0;
  }
  l.geraet = st.st_dev;
  l.verzeichnisse.store(1);
  if (PathDisplay) services->SetText(host, PathDisplay, oeffnen.c_str());

  uint64_t gesamt = 0;
  try {
    gesamt = wurzelLesen(l);
  } catch (const std::exception&) {
    close(l.wurzelFd);  // no memory for the listing
    return 0;
  }

  // Descriptors: half the process's soft limit for the walk, shared by the workers.
  l.arbeiter = l.obenAnzahl == 0 ? 0 : dust::nutzbareKerne();
  struct rlimit grenze {};
  std::size_t frei = 512;
  if (getrlimit(RLIMIT_NOFILE, &grenze) == 0 && grenze.rlim_cur != RLIM_INFINITY)
    frei = static_cast<std::size_t>(grenze.rlim_cur / 2);
  l.offeneEbenen = std::clamp<std::size_t>(frei / static_cast<std::size_t>(2 * l.arbeiter + 1), 3, 256);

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
            break;  // fewer threads than cores: the others share the work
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
