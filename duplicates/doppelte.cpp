// SPDX-License-Identifier: GPL-3.0-or-later
#include "duplicates/doppelte.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#if defined(__x86_64__)
#include <xxh_x86dispatch.h>
#endif

#include "platform/kerne.h"
#include "platform/sicherverzeichnis.h"
#include "platform/testhaken.h"
#include "walk/baumlauf.h"

namespace dust::doppelt {

namespace {

Testhaken<std::function<void(const std::string&, uint64_t)>>& blockhaken() {
  static Testhaken<std::function<void(const std::string&, uint64_t)>> h;
  return h;
}

enum class Zustand : uint8_t { Offen, Gelesen, Veraendert, Unlesbar };

std::atomic<bool> ohneOpenat2{false};

// A directory text as the walk gives it and a plain name below it: no ".",
// ".." or empty component, so one lookup resolves exactly what opening the
// directory component by component would.
bool pfadOhneUmwege(const std::string& verzeichnis, const std::string& name) {
  if (verzeichnis.empty() || verzeichnis.front() != '/' || verzeichnis.back() != '/') return false;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
  if (verzeichnis.find("//") != std::string::npos || verzeichnis.find("/./") != std::string::npos ||
      verzeichnis.find("/../") != std::string::npos)
    return false;
  return verzeichnis.size() + name.size() < PATH_MAX && verzeichnis.find('\0') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool mangelAnDeskriptoren(int fehler) { return fehler == EMFILE || fehler == ENFILE; }

void hashen(XXH3_state_t* z, const void* p, std::size_t n) {
#if defined(__x86_64__)
  XXH3_128bits_update_dispatch(z, p, n);  // the library's AVX2 or AVX-512 kernel where the processor has one
#else
  XXH3_128bits_update(z, p, n);
#endif
}

struct ZustandFrei {
  void operator()(XXH3_state_t* z) const { XXH3_freeState(z); }
};
using Hashzustand = std::unique_ptr<XXH3_state_t, ZustandFrei>;

// One member while the run lasts: its names are a range of `namen`.
struct Eintrag {
  uint64_t geraet = 0, inode = 0, groesse = 0;
  int64_t mtimeSek = 0;
  uint32_t mtimeNsek = 0;
  uint32_t namenAnfang = 0, namenAnzahl = 0;
  uint32_t topf = 0;
  uint64_t ordnung = 0;  // physical offset of the first extent, or UINT64_MAX
  // The content's checksums: of the start block (first pass) or of all but
  // the end block (whole read), and of the end block. A file of at most two
  // blocks has the whole content in `pruefsumme` and none in `ende`.
  XXH128_hash_t pruefsumme{};
  XXH128_hash_t ende{};
  Hashzustand nachAnfang;  // the hash state after the start block, between the passes
  Zustand zustand = Zustand::Offen;
};

// The members of one phase that can still be equal; settled when the last is read.
struct Topf {
  std::vector<uint32_t> eintraege;
};

struct Blockpuffer {
  void* p = nullptr;
  Blockpuffer() {
    if (::posix_memalign(&p, 4096, kBlock) != 0) p = nullptr;
  }
  ~Blockpuffer() { std::free(p); }
  Blockpuffer(const Blockpuffer&) = delete;
  Blockpuffer& operator=(const Blockpuffer&) = delete;
};

class Lauf;

// One reader thread's own state: its block buffer, its hash state and the
// directory it opened last (files of one directory tend to follow each other).
class Leser {
 public:
  explicit Leser(Lauf& lauf) : lauf_(lauf), zustand_(XXH3_createState()) {}
  ~Leser() {
    XXH3_freeState(zustand_);
    if (verzFd_ >= 0) ::close(verzFd_);
  }
  Leser(const Leser&) = delete;
  Leser& operator=(const Leser&) = delete;

  // Reads the member (start and end blocks, or all of it) and sets its state
  // and checksum; false when the run was cancelled in the middle.
  bool lesen(Eintrag& e, bool ganz, bool merken);
  // Only the physical offset of the member's first extent.
  void ordnen(Eintrag& e);

 private:
  int verzeichnisFd(uint32_t verzeichnis);
  // Calls `oeffnen` again, waiting longer each round, while `mangel` says
  // its result wants a descriptor the process has not got, at most 400
  // rounds and while the run goes on.
  template <typename Oeffnen, typename Mangel>
  auto beiMangelWiederholen(Oeffnen oeffnen, Mangel mangel);
  // openat, waiting a while when the process has no descriptor left (other
  // threads of the program may give one back): a file skipped for want of
  // one would leave its group.
  int dateiOeffnen(int verz, const char* name, int art);
  // The file by its whole path in one lookup (openat2, no link in any
  // component): the descriptor, -1 with errno set, or kUmweg where the
  // kernel or the path needs the directory opened first.
  static constexpr int kUmweg = -2;
  int direktOeffnen(const Verzeichnis& v, const std::string& name, int art);
  // Opens the member through one of its names; -1 with the state set when none is the member.
  int oeffnen(Eintrag& e, std::string& pfad);
  // Hashes [von, von + laenge); 1 done, 0 changed (ended early), -1 cancelled or failed.
  int bereich(int fd, uint64_t von, uint64_t laenge, uint64_t gesamt, const std::string& pfad);

  Lauf& lauf_;
  Blockpuffer puffer_;
  XXH3_state_t* zustand_;
  uint32_t verzIndex_ = UINT32_MAX;
  int verzFd_ = -1;
  bool ohneAtime_ = true;
  std::string pfad_;  // the path direktOeffnen opens, kept for its capacity
};

class Lauf {
 public:
  Lauf(const Kandidaten& k, const Optionen& o, const GruppeFertig& f) : k_(k), o_(o), fertig_(f) {}

  Bilanz ausfuehren();

  const Kandidaten& k_;
  const Optionen& o_;
  const GruppeFertig& fertig_;
  std::vector<Eintrag> eintraege_;
  std::vector<uint32_t> namen_;

  bool abgebrochen() const { return o_.abbruch && o_.abbruch->load(std::memory_order_relaxed); }
  void gelesen(uint64_t n) {
    if (o_.fortschritt) o_.fortschritt->bytes.fetch_add(n, std::memory_order_relaxed);
  }

 private:
  void phase(Phase p, uint64_t gesamt) {
    if (!o_.fortschritt) return;
    o_.fortschritt->erledigt.store(0, std::memory_order_relaxed);
    o_.fortschritt->gesamt.store(gesamt, std::memory_order_relaxed);
    o_.fortschritt->phase.store(static_cast<int>(p), std::memory_order_release);
  }
  void gruppieren();
  void sortieren(std::vector<uint32_t>& arbeit, Reihenfolge r) const;
  // Runs `schritt` over `arbeit` on the reader pool; each reader takes the
  // next item in order.
  void parallel(const std::vector<uint32_t>& arbeit, const std::function<void(Leser&, uint32_t)>& schritt);
  // The read phase over the pots in `toepfe_`; `ganz` reads whole files.
  void lesephase(bool ganz, bool merken = false);
  void setzen(uint32_t topf, bool ganz);
  void ausgeben(const std::vector<uint32_t>& gleiche);

  int leser_ = 1;
  std::vector<Topf> toepfe_;
  std::unique_ptr<std::atomic<uint32_t>[]> offen_;
  std::mutex m_;  // naechste_, bilanz_, the callback
  std::vector<Topf> naechste_;
  Bilanz bilanz_;
};

template <typename Oeffnen, typename Mangel>
auto Leser::beiMangelWiederholen(Oeffnen oeffnen, Mangel mangel) {
  auto fd = oeffnen();
  for (unsigned runde = 0; mangel(fd) && runde < 400 && !lauf_.abgebrochen(); ++runde) {
    std::this_thread::sleep_for(std::chrono::microseconds(std::min(50u << std::min(runde, 8u), 10000u)));
    fd = oeffnen();
  }
  return fd;
}

int Leser::verzeichnisFd(uint32_t verzeichnis) {
  const Verzeichnis& v = lauf_.k_.verzeichnisse[verzeichnis];
  if (v.fd >= 0) return v.fd;
  if (verzIndex_ == verzeichnis) return verzFd_;
  if (verzFd_ >= 0) ::close(verzFd_);
  verzIndex_ = verzeichnis;
  verzFd_ = beiMangelWiederholen([&] { return sicherVerzeichnisOeffnen(v.pfad); },
                                 [](int fd) { return mangelAnDeskriptoren(-fd); });
  if (mangelAnDeskriptoren(-verzFd_)) verzIndex_ = UINT32_MAX;  // tried again for the next file
  return verzFd_;
}

int Leser::dateiOeffnen(int verz, const char* name, int art) {
  return beiMangelWiederholen([&] { return ::openat(verz, name, art); },
                              [](int fd) { return fd < 0 && mangelAnDeskriptoren(errno); });
}

int Leser::direktOeffnen(const Verzeichnis& v, const std::string& name, int art) {
  if (ohneOpenat2.load(std::memory_order_relaxed) || !pfadOhneUmwege(v.pfad, name)) return kUmweg;
  pfad_.assign(v.pfad).append(name);
  open_how wie{};
  wie.flags = static_cast<uint64_t>(art);
  wie.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = beiMangelWiederholen([&] { return ::syscall(SYS_openat2, AT_FDCWD, pfad_.c_str(), &wie, sizeof wie); },
                                      [](long r) { return r < 0 && mangelAnDeskriptoren(errno); });
  if (fd >= 0) return static_cast<int>(fd);
  if (errno == ENOSYS || errno == E2BIG) ohneOpenat2.store(true, std::memory_order_relaxed);
  if (errno == ENOSYS || errno == E2BIG || errno == ENAMETOOLONG) return kUmweg;
  return -1;
}

int Leser::oeffnen(Eintrag& e, std::string& pfad) {
  bool fremd = false;
  for (uint32_t i = 0; i < e.namenAnzahl; ++i) {
    const Datei& d = lauf_.k_.dateien[lauf_.namen_[e.namenAnfang + i]];
    const Verzeichnis& v = lauf_.k_.verzeichnisse[d.verzeichnis];
    // Never through a link, never blocking on a FIFO swapped in, and without
    // touching the access time where the owner allows it.
    constexpr int kArt = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = kUmweg;
    if (v.fd < 0 && verzIndex_ != d.verzeichnis) {
      // Files in inode order seldom follow one another in one directory:
      // the whole path at once, no link in any component, costs one lookup
      // instead of opening and closing the directory besides.
      if (ohneAtime_) {
        fd = direktOeffnen(v, d.name, kArt | O_NOATIME);
        if (fd == -1 && errno == EPERM) {
          ohneAtime_ = false;
          fd = kUmweg;
        }
      }
      if (fd == kUmweg && !ohneAtime_) fd = direktOeffnen(v, d.name, kArt);
      if (fd == -1) {
        fremd = fremd || errno == ELOOP || errno == ENOENT || errno == ENOTDIR;
        continue;
      }
    }
    if (fd == kUmweg) {
      const int verz = verzeichnisFd(d.verzeichnis);
      if (verz < 0) {
        fremd = fremd || verz == -ELOOP || verz == -ENOENT || verz == -ENOTDIR;
        continue;
      }
      fd = -1;
      if (ohneAtime_) {
        fd = dateiOeffnen(verz, d.name.c_str(), kArt | O_NOATIME);
        if (fd < 0 && errno == EPERM) ohneAtime_ = false;
      }
      if (fd < 0 && !ohneAtime_) fd = dateiOeffnen(verz, d.name.c_str(), kArt);
    }
    if (fd < 0) {
      // Gone, or a link or another directory in its place: not the file that was grouped.
      fremd = fremd || errno == ELOOP || errno == ENOENT || errno == ENOTDIR;
      continue;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_dev) != e.geraet ||
        static_cast<uint64_t>(st.st_ino) != e.inode) {
      // Another file under this name now: not the one that was grouped.
      fremd = true;
      ::close(fd);
      continue;
    }
    if (e.mtimeNsek == kNsekUnbekannt && st.st_mtim.tv_sec == e.mtimeSek)
      e.mtimeNsek = static_cast<uint32_t>(st.st_mtim.tv_nsec);  // from here on to the nanosecond
    if (static_cast<uint64_t>(st.st_size) != e.groesse || st.st_mtim.tv_sec != e.mtimeSek ||
        static_cast<uint32_t>(st.st_mtim.tv_nsec) != e.mtimeNsek) {
      ::close(fd);
      e.zustand = Zustand::Veraendert;
      return -1;
    }
    pfad = lauf_.k_.verzeichnisse[d.verzeichnis].pfad + d.name;
    return fd;
  }
  e.zustand = fremd ? Zustand::Veraendert : Zustand::Unlesbar;
  return -1;
}

int Leser::bereich(int fd, uint64_t von, uint64_t laenge, uint64_t gesamt, const std::string& pfad) {
  char* p = static_cast<char*>(puffer_.p);
  while (laenge > 0) {
    const std::size_t soll = static_cast<std::size_t>(std::min<uint64_t>(laenge, kBlock));
    std::size_t hier = 0;
    while (hier < soll) {
      const ssize_t n = ::pread(fd, p + hier, soll - hier, static_cast<off_t>(von + hier));
      if (n < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (n == 0) return 0;  // shorter than when it was listed
      hier += static_cast<std::size_t>(n);
    }
    hashen(zustand_, p, soll);
    lauf_.gelesen(soll);
    von += soll;
    laenge -= soll;
    if (von < gesamt) {
      if (blockhaken()) (*blockhaken())(pfad, von);
      if (lauf_.abgebrochen()) return -1;
    }
  }
  return 1;
}

bool Leser::lesen(Eintrag& e, bool ganz, bool merken) {
  if (!puffer_.p || !zustand_) {
    e.zustand = Zustand::Unlesbar;
    return true;
  }
  std::string pfad;
  const int fd = oeffnen(e, pfad);
  if (fd < 0) return true;
  const uint64_t g = e.groesse;
  int r = 1;
  if (g <= 2 * kBlock) {
    // Read whole in the first pass.
    XXH3_128bits_reset(zustand_);
    r = bereich(fd, 0, g, g, pfad);
    if (r == 1) e.pruefsumme = XXH3_128bits_digest(zustand_);
  } else if (!ganz) {
    // The start block, then the end block, each with a checksum of its own;
    // the state after the start block is where the whole read goes on.
    XXH3_128bits_reset(zustand_);
    r = bereich(fd, 0, kBlock, g, pfad);
    if (r == 1) {
      e.pruefsumme = XXH3_128bits_digest(zustand_);
      if (merken) {
        e.nachAnfang.reset(XXH3_createState());
        if (e.nachAnfang) XXH3_copyState(e.nachAnfang.get(), zustand_);
      }
      XXH3_128bits_reset(zustand_);
      r = bereich(fd, g - kBlock, kBlock, g, pfad);
      if (r == 1) e.ende = XXH3_128bits_digest(zustand_);
    }
  } else {
    // All but the end block, whose checksum the first pass has.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (e.nachAnfang) {
      XXH3_copyState(zustand_, e.nachAnfang.get());
      e.nachAnfang.reset();
      r = bereich(fd, kBlock, g - 2 * kBlock, g, pfad);
    } else {
      XXH3_128bits_reset(zustand_);
      r = bereich(fd, 0, g - kBlock, g, pfad);
    }
    if (r == 1) e.pruefsumme = XXH3_128bits_digest(zustand_);
  }
  if (r < 0 && lauf_.abgebrochen()) {
    ::close(fd);
    return false;
  }
  struct stat st {};
  const bool gleich = ::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) == g &&
                      st.st_mtim.tv_sec == e.mtimeSek && static_cast<uint32_t>(st.st_mtim.tv_nsec) == e.mtimeNsek;
  ::close(fd);
  if (r < 0) {
    e.zustand = Zustand::Unlesbar;
  } else if (r == 0 || !gleich) {
    e.zustand = Zustand::Veraendert;
  } else {
    e.zustand = Zustand::Gelesen;
  }
  if (e.zustand != Zustand::Gelesen) e.nachAnfang.reset();
  return true;
}

void Leser::ordnen(Eintrag& e) {
  std::string pfad;
  const int fd = oeffnen(e, pfad);
  if (fd < 0) {
    e.zustand = Zustand::Offen;  // the read phase decides and counts it
    return;
  }
  // The header and room for one extent behind it.
  alignas(struct fiemap) unsigned char platz[sizeof(struct fiemap) + sizeof(struct fiemap_extent)] = {};
  auto* f = reinterpret_cast<struct fiemap*>(platz);
  f->fm_start = 0;
  f->fm_length = FIEMAP_MAX_OFFSET;
  f->fm_extent_count = 1;
  if (::ioctl(fd, FS_IOC_FIEMAP, f) == 0 && f->fm_mapped_extents > 0) e.ordnung = f->fm_extents[0].fe_physical;
  ::close(fd);
}

void Lauf::gruppieren() {
  // Sizes first, then one inode's names together, then by path so that one
  // path given twice is one name.
  std::vector<uint32_t> folge;
  folge.reserve(k_.dateien.size());
  for (uint32_t i = 0; i < k_.dateien.size(); ++i)
    if (k_.dateien[i].groesse > 0) folge.push_back(i);
  const auto& d = k_.dateien;
  const auto& v = k_.verzeichnisse;
  std::sort(folge.begin(), folge.end(), [&](uint32_t a, uint32_t b) {
    if (d[a].groesse != d[b].groesse) return d[a].groesse < d[b].groesse;
    if (d[a].geraet != d[b].geraet) return d[a].geraet < d[b].geraet;
    if (d[a].inode != d[b].inode) return d[a].inode < d[b].inode;
    return a < b;
  });
  for (std::size_t i = 0; i < folge.size();) {
    std::size_t j = i;
    while (j < folge.size() && d[folge[j]].groesse == d[folge[i]].groesse) ++j;
    // [i, j): one size. Members by inode.
    Topf topf;
    const std::size_t eintraegeVorher = eintraege_.size(), namenVorher = namen_.size();
    for (std::size_t a = i; a < j;) {
      std::size_t b = a;
      while (b < j && d[folge[b]].geraet == d[folge[a]].geraet && d[folge[b]].inode == d[folge[a]].inode) ++b;
      Eintrag e;
      const Datei& erste = d[folge[a]];
      e.geraet = erste.geraet;
      e.inode = erste.inode;
      e.groesse = erste.groesse;
      e.mtimeSek = erste.mtimeSek;
      e.mtimeNsek = erste.mtimeNsek;
      e.namenAnfang = static_cast<uint32_t>(namen_.size());
      e.ordnung = UINT64_MAX;
      for (std::size_t c = a; c < b; ++c) {
        const Datei& n = d[folge[c]];
        bool schonDa = false;
        for (uint32_t x = e.namenAnfang; x < namen_.size() && !schonDa; ++x) {
          const Datei& m = d[namen_[x]];
          schonDa =
              m.name == n.name && (m.verzeichnis == n.verzeichnis || v[m.verzeichnis].pfad == v[n.verzeichnis].pfad);
        }
        if (!schonDa) namen_.push_back(folge[c]);
      }
      e.namenAnzahl = static_cast<uint32_t>(namen_.size() - e.namenAnfang);
      topf.eintraege.push_back(static_cast<uint32_t>(eintraege_.size()));
      eintraege_.push_back(std::move(e));
      a = b;
    }
    if (topf.eintraege.size() >= 2) {
      for (uint32_t x : topf.eintraege) eintraege_[x].topf = static_cast<uint32_t>(toepfe_.size());
      toepfe_.push_back(std::move(topf));
    } else {
      eintraege_.resize(eintraegeVorher);
      namen_.resize(namenVorher);
    }
    i = j;
  }
}

void Lauf::sortieren(std::vector<uint32_t>& arbeit, Reihenfolge r) const {
  const auto& e = eintraege_;
  switch (r) {
    case Reihenfolge::Eingabe:
      std::sort(arbeit.begin(), arbeit.end(),
                [&](uint32_t a, uint32_t b) { return namen_[e[a].namenAnfang] < namen_[e[b].namenAnfang]; });
      break;
    case Reihenfolge::Physisch:
      std::sort(arbeit.begin(), arbeit.end(), [&](uint32_t a, uint32_t b) {
        if (e[a].geraet != e[b].geraet) return e[a].geraet < e[b].geraet;
        if (e[a].ordnung != e[b].ordnung) return e[a].ordnung < e[b].ordnung;
        return e[a].inode < e[b].inode;
      });
      break;
    case Reihenfolge::Inode:
      std::sort(arbeit.begin(), arbeit.end(), [&](uint32_t a, uint32_t b) {
        if (e[a].geraet != e[b].geraet) return e[a].geraet < e[b].geraet;
        return e[a].inode < e[b].inode;
      });
      break;
  }
}

void Lauf::parallel(const std::vector<uint32_t>& arbeit, const std::function<void(Leser&, uint32_t)>& schritt) {
  std::atomic<std::size_t> naechster{0};
  auto faden = [&] {
    Leser leser(*this);
    for (;;) {
      if (abgebrochen()) return;
      const std::size_t i = naechster.fetch_add(1, std::memory_order_relaxed);
      if (i >= arbeit.size()) return;
      schritt(leser, arbeit[i]);
    }
  };
  const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(leser_), arbeit.size()));
  std::vector<std::thread> faeden;
  for (int i = 1; i < n; ++i) {
    try {
      faeden.emplace_back(faden);
    } catch (const std::system_error&) {
      break;  // fewer threads, the same work
    }
  }
  faden();
  for (std::thread& t : faeden) t.join();
}

void Lauf::ausgeben(const std::vector<uint32_t>& gleiche) {
  Gruppe g;
  g.groesse = eintraege_[gleiche.front()].groesse;
  for (uint32_t x : gleiche) {
    const Eintrag& e = eintraege_[x];
    Mitglied m;
    m.geraet = e.geraet;
    m.inode = e.inode;
    m.mtimeSek = e.mtimeSek;
    m.mtimeNsek = e.mtimeNsek;
    m.namen.assign(namen_.begin() + e.namenAnfang, namen_.begin() + e.namenAnfang + e.namenAnzahl);
    std::sort(m.namen.begin(), m.namen.end());
    g.mitglieder.push_back(std::move(m));
  }
  std::sort(g.mitglieder.begin(), g.mitglieder.end(),
            [](const Mitglied& a, const Mitglied& b) { return a.namen.front() < b.namen.front(); });
  std::lock_guard<std::mutex> l(m_);
  ++bilanz_.gruppen;
  bilanz_.mitglieder += g.mitglieder.size();
  bilanz_.frei += g.frei();
  fertig_(std::move(g));
}

void Lauf::setzen(uint32_t topf, bool ganz) {
  std::vector<uint32_t> gelesen;
  uint64_t veraendert = 0, unlesbar = 0;
  for (uint32_t x : toepfe_[topf].eintraege) {
    const Eintrag& e = eintraege_[x];
    if (e.zustand == Zustand::Gelesen) gelesen.push_back(x);
    veraendert += e.zustand == Zustand::Veraendert;
    unlesbar += e.zustand == Zustand::Unlesbar;
  }
  std::sort(gelesen.begin(), gelesen.end(), [&](uint32_t a, uint32_t b) {
    const Eintrag &ea = eintraege_[a], &eb = eintraege_[b];
    if (ea.pruefsumme.high64 != eb.pruefsumme.high64) return ea.pruefsumme.high64 < eb.pruefsumme.high64;
    if (ea.pruefsumme.low64 != eb.pruefsumme.low64) return ea.pruefsumme.low64 < eb.pruefsumme.low64;
    if (ea.ende.high64 != eb.ende.high64) return ea.ende.high64 < eb.ende.high64;
    if (ea.ende.low64 != eb.ende.low64) return ea.ende.low64 < eb.ende.low64;
    return a < b;
  });
  const bool endgueltig = ganz || eintraege_[toepfe_[topf].eintraege.front()].groesse <= 2 * kBlock;
  std::vector<Topf> weiter;
  for (std::size_t i = 0; i < gelesen.size();) {
    std::size_t j = i + 1;
    while (j < gelesen.size() && XXH128_isEqual(eintraege_[gelesen[j]].pruefsumme, eintraege_[gelesen[i]].pruefsumme) &&
           XXH128_isEqual(eintraege_[gelesen[j]].ende, eintraege_[gelesen[i]].ende))
      ++j;
    if (j - i >= 2) {
      std::vector<uint32_t> gleiche(gelesen.begin() + static_cast<std::ptrdiff_t>(i),
                                    gelesen.begin() + static_cast<std::ptrdiff_t>(j));
      if (endgueltig) {
        ausgeben(gleiche);
      } else {
        for (uint32_t x : gleiche) eintraege_[x].zustand = Zustand::Offen;
        weiter.push_back(Topf{std::move(gleiche)});
      }
    } else {
      eintraege_[gelesen[i]].nachAnfang.reset();
    }
    i = j;
  }
  std::lock_guard<std::mutex> l(m_);
  bilanz_.veraendert += veraendert;
  bilanz_.unlesbar += unlesbar;
  for (Topf& t : weiter) naechste_.push_back(std::move(t));
}

void Lauf::lesephase(bool ganz, bool merken) {
  std::vector<uint32_t> arbeit;
  offen_ = std::make_unique<std::atomic<uint32_t>[]>(toepfe_.size());
  for (uint32_t t = 0; t < toepfe_.size(); ++t) {
    offen_[t].store(static_cast<uint32_t>(toepfe_[t].eintraege.size()), std::memory_order_relaxed);
    for (uint32_t x : toepfe_[t].eintraege) {
      eintraege_[x].topf = t;
      arbeit.push_back(x);
    }
  }
  sortieren(arbeit, o_.reihenfolge);
  phase(ganz ? Phase::Inhalt : Phase::AnfangUndEnde, arbeit.size());
  parallel(arbeit, [&](Leser& leser, uint32_t x) {
    Eintrag& e = eintraege_[x];
    // A cancelled read leaves its pot unsettled: no group is given that was
    // not confirmed whole.
    if (!leser.lesen(e, ganz, merken)) return;
    if (o_.fortschritt) o_.fortschritt->erledigt.fetch_add(1, std::memory_order_relaxed);
    if (offen_[e.topf].fetch_sub(1, std::memory_order_acq_rel) == 1) setzen(e.topf, ganz);
  });
}

Bilanz Lauf::ausfuehren() {
  leser_ = o_.leser > 0 ? o_.leser : leserZahl();
  // Each reader holds at most a directory and a file open: no more readers
  // than the descriptors left allow, a few kept for the rest of the program.
  leser_ = static_cast<int>(std::clamp<long>((static_cast<long>(walk::freieDeskriptoren()) - 8) / 2, 1, leser_));
  phase(Phase::Gruppieren, k_.dateien.size());
  gruppieren();
  if (o_.reihenfolge == Reihenfolge::Physisch && !abgebrochen()) {
    std::vector<uint32_t> alle(eintraege_.size());
    std::iota(alle.begin(), alle.end(), 0u);
    sortieren(alle, Reihenfolge::Inode);  // the opening pass itself by inode
    phase(Phase::Ordnen, alle.size());
    parallel(alle, [&](Leser& leser, uint32_t x) {
      leser.ordnen(eintraege_[x]);
      if (o_.fortschritt) o_.fortschritt->erledigt.fetch_add(1, std::memory_order_relaxed);
    });
  }
  if (!abgebrochen()) {
    std::size_t gross = 0;
    for (const Eintrag& e : eintraege_) gross += e.groesse > 2 * kBlock;
    lesephase(false, gross <= o_.gemerktHoechstens);
  }
  if (!abgebrochen() && !naechste_.empty()) {
    toepfe_ = std::move(naechste_);
    naechste_.clear();
    lesephase(true);
  }
  bilanz_.abgebrochen = abgebrochen();
  phase(Phase::Fertig, 0);
  return bilanz_;
}

}  // namespace

uint32_t Kandidaten::verzeichnisHinzufuegen(std::string pfad, int fd) {
  if (pfad.empty() || pfad.back() != '/') pfad.push_back('/');
  verzeichnisse.push_back(Verzeichnis{std::move(pfad), fd});
  return static_cast<uint32_t>(verzeichnisse.size() - 1);
}

bool Kandidaten::dateiHinzufuegen(uint32_t verzeichnis, const std::string& name) {
  const Verzeichnis& v = verzeichnisse[verzeichnis];
  struct stat st {};
  const int r = v.fd >= 0 ? ::fstatat(v.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW)
                          : ::fstatat(AT_FDCWD, (v.pfad + name).c_str(), &st, AT_SYMLINK_NOFOLLOW);
  if (r != 0 || !S_ISREG(st.st_mode)) return false;
  Datei d;
  d.verzeichnis = verzeichnis;
  d.name = name;
  d.groesse = static_cast<uint64_t>(st.st_size);
  d.geraet = static_cast<uint64_t>(st.st_dev);
  d.inode = static_cast<uint64_t>(st.st_ino);
  d.mtimeSek = st.st_mtim.tv_sec;
  d.mtimeNsek = static_cast<uint32_t>(st.st_mtim.tv_nsec);
  dateien.push_back(std::move(d));
  return true;
}

Bilanz vergleichen(const Kandidaten& kandidaten, const Optionen& optionen, const GruppeFertig& fertig) {
  Lauf lauf(kandidaten, optionen, fertig);
  return lauf.ausfuehren();
}

int leserZahl() {
  if (const char* s = std::getenv("DUSTDUP_THREADS")) {
    const int n = std::atoi(s);
    if (n > 0) return std::min(n, 256);
  }
  return std::clamp(nutzbareKerne(), 24, 32);
}

void setzeBlockhaken(std::function<void(const std::string& pfad, uint64_t offset)> haken) {
  blockhaken().setzen(std::move(haken));
}

}  // namespace dust::doppelt
