// SPDX-License-Identifier: GPL-3.0-or-later
// The walk: reader threads list directories ahead of the walk and keep of
// each only what its Auswerter wants (its items) and its subdirectories, in
// listing order. The calling thread walks these lists depth first exactly in
// the order of the listings; it alone calls the walk side of the Auswerter.
//
// Hand-over: every thread has a queue of directories nobody has read yet. A
// reader takes its own newest first (so it goes depth first, like the walk);
// when it has none, the newest of the walk's own (the directories the walk
// comes to next, which it would otherwise read itself while everything
// waits for it), else the oldest of another reader's. Whoever takes a directory
// claims it with one compare-and-swap on its state, so the walk can read a
// directory itself the moment it needs one nobody has taken, without
// searching the queues; the stale queue entry is dropped when it comes up.
// Readers sleep only when there is nothing to take and nothing to help with.
// Without readers the walk reads every directory itself when it comes to it.
//
// A big listing is shared: the status calls of one read of its entries are
// split in chunks among idle threads (the walk included, when it waits for
// that directory), and the results are used in listing order.
//
// Reads in flight follow the disk: readers start at the number asked for; a
// reader that finds its reads blocking (it sleeps inside them) adds readers,
// up to a bound. Read-ahead is bounded by a number of directories and bytes.
//
// Every reader has a descriptor table of its own (the walk keeps the host's),
// so that opening and closing do not queue for one table's lock; a helper
// opens a shared listing again through /proc.
//
// Every thread keeps a few directories it read open while children of
// theirs are still to be opened, so that those are opened by name relative to
// them; others are opened through their path below the start directory.
// Each directory's own status is read from its descriptor once it is open:
// the one status call that tells what it is, where it lies and whether the
// walk has entered it already.
#include "walk/baumlauf.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/close_range.h>
#include <linux/futex.h>
#include <linux/openat2.h>
#include <sched.h>
#include <sys/resource.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/kerne.h"
#include "platform/testhaken.h"

namespace dust::walk {
namespace {

std::atomic<Haken> gHaken{nullptr};

constexpr std::size_t kLesePuffer = 32768;
// The most entries one read of kLesePuffer bytes can give (24 bytes each at least).
constexpr std::size_t kHoechstEintraege = kLesePuffer / 24 + 1;
constexpr uint32_t kStueck = 32;             // status calls per shared chunk
constexpr uint32_t kKleinstesStueck = 8;     // the last chunks
constexpr uint32_t kTeilenAb = 2 * kStueck;  // a read with fewer is not shared
constexpr unsigned kProbeAlle = 8;           // a reader samples every so many of its reads
constexpr unsigned kErsteProben = 32;        // after its first so many reads
constexpr std::size_t kVorausVerzeichnisse = 65536;
constexpr unsigned kHoechstLeser = 64;
constexpr std::size_t kVorausBytes = std::size_t{64} << 20;
// Directories a thread keeps open at most besides the one it reads: more
// makes the kernel grow a descriptor table that threads share, which costs
// more than the path lookups saved.
constexpr unsigned kHoechstGemerkt = 4;
constexpr unsigned kStatusMaske = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_MTIME |
                                  STATX_MNT_ID;

enum Stand : uint32_t { Offen, Geholt, Fertig };

}  // namespace

// One directory of the walk. Its items are packed one after another:
//   'D' the child's Knoten*
//   'A' u32 length, the Auswerter's bytes
struct Knoten {
  Knoten* eltern = nullptr;
  uint64_t id = 0, elternId = 0;  // never reused within a walk, unlike addresses
  uint32_t marke = 0, tiefe = 0;
  // A listed directory that was no directory any more when it was opened: its
  // items are files of its parent's directory.
  bool alsDatei = false;
  uint64_t zaehler = 0;
  Befund status;              // of the directory as it was opened
  bool vollstaendig = false;  // its listing was read to its end
  uint64_t eintraege = 0;     // entries listed, of every type
  int lesefd = -1;            // while it is being read
  std::string name;            // entry name below the parent
  std::size_t pfadLaenge = 0;  // of its directory text with the final '/'
  char* daten = nullptr;
  std::size_t belegt = 0, platz = 0;
  std::size_t weiter = 0;  // the walk's position in the items
  uint32_t kinder = 0;
  std::size_t gewicht = 0;  // bytes held for the walk: items and the children's nodes
  std::atomic<uint32_t> stand{Offen};
  // The tree's reference (the parent's item, or the walk's for the start)
  // and a queue's while the node waits in one.
  std::atomic<uint32_t> bezuege{1};

  ~Knoten() { std::free(daten); }
  bool anhaengen(const void* p, std::size_t n) {
    if (belegt + n > platz) {
      std::size_t neu = platz ? platz * 2 : 256;
      while (neu < belegt + n) neu *= 2;
      void* q = std::realloc(daten, neu);
      if (q == nullptr) return false;
      daten = static_cast<char*>(q);
      platz = neu;
    }
    std::memcpy(daten + belegt, p, n);
    belegt += n;
    return true;
  }
  Ablage ablage() { return Ablage(*this); }
};

bool Ablage::anhaengen(const void* p, std::size_t n) {
  if (n > UINT32_MAX) return false;
  const char art = 'A';
  const auto n32 = static_cast<uint32_t>(n);
  const std::size_t vorher = k_.belegt;
  if (k_.anhaengen(&art, 1) && k_.anhaengen(&n32, 4) && k_.anhaengen(p, n)) return true;
  k_.belegt = vorher;
  return false;
}
uint32_t Ablage::marke() const { return k_.marke; }
uint32_t Ablage::tiefe() const { return k_.tiefe; }
uint64_t& Ablage::zaehler() { return k_.zaehler; }
const Befund& Ablage::status() const { return k_.status; }
bool Ablage::vollstaendig() const { return k_.vollstaendig; }
uint64_t Ablage::eintraege() const { return k_.eintraege; }
int Ablage::verzeichnisFd() const { return k_.lesefd; }

void setzeHaken(Haken haken) {
  // An atomic seam of its own (readers call it): registered for the reset of every test when first set.
  static const bool angemeldet = (detail::testhakenAnmelden([] { gHaken.store(nullptr); }), true);
  (void)angemeldet;
  gHaken.store(haken);
}

namespace {

void loslassen(Knoten* k) {
  if (k->bezuege.fetch_sub(1, std::memory_order_acq_rel) == 1) delete k;
}

// One round of a spin: tells the core that this thread only waits.
inline void drehen() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

inline void kurzWarten(unsigned& runde) {
  if (++runde < 64) {
    drehen();
  } else {
    sched_yield();  // not a sleep: a busy core gives its time to the holder
  }
}

// A queue is held for a few instructions only; a spin lock never puts its
// waiter to sleep (which would count as waiting for the disk below).
class Drehsperre {
 public:
  void lock() {
    unsigned runde = 0;
    while (belegt_.exchange(true, std::memory_order_acquire))
      while (belegt_.load(std::memory_order_relaxed)) kurzWarten(runde);
  }
  void unlock() { belegt_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> belegt_{false};
};

// The times this thread slept on the walk's own account (waiting for
// another thread, for a descriptor): such sleeps are no waits for the disk.
thread_local unsigned long tEigeneSchlaefe = 0;

void futexWarten(std::atomic<uint32_t>& wort, uint32_t wert, long nanosekunden) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  timespec frist{0, nanosekunden};
  if (syscall(SYS_futex, reinterpret_cast<uint32_t*>(&wort), FUTEX_WAIT_PRIVATE, wert, &frist, nullptr, 0) == 0 ||
      errno != EAGAIN)
    ++tEigeneSchlaefe;
}

void futexWecken(std::atomic<uint32_t>& wort) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&wort), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

inline bool punktEintrag(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

inline bool mangelAnDeskriptoren(int fehler) { return fehler == EMFILE || fehler == ENFILE; }

// What a status call told of one entry, with where it lies.
struct Status {
  bool ohne = false;  // a listed directory whose status is read once it is opened
  bool ok = false;
  dev_t dev = 0;
  uint64_t mnt = 0;
  bool mntBekannt = false, mountWurzel = false;
  Befund b;
};

void statusAus(const struct statx& sx, Status& s) {
  s.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  s.mntBekannt = (sx.stx_mask & STATX_MNT_ID) != 0;
  s.mnt = sx.stx_mnt_id;
  s.mountWurzel = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
  s.b.mode = sx.stx_mode;
  s.b.ino = sx.stx_ino;
  s.b.links = sx.stx_nlink;
  s.b.groesse = static_cast<int64_t>(sx.stx_size);
  s.b.mzeit = static_cast<int64_t>(sx.stx_mtime.tv_sec);
  s.b.geraet = static_cast<uint64_t>(s.dev);
  s.b.mzeitNs = static_cast<int64_t>(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec;
}

// The status of `name` below `fd` (of `fd` itself for ""), never following a
// link or triggering an automount.
bool statusLesen(int fd, const char* name, Status& s) {
  struct statx sx;
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
  s.ok = statx(fd, name, flags, kStatusMaske, &sx) == 0;
  if (s.ok) statusAus(sx, s);
  return s.ok;
}

// The status calls of one read of a big listing, offered to idle threads.
struct Statusauftrag {
  int fd = -1;
  const struct dirent64* const* eintraege = nullptr;
  Status* befunde = nullptr;
  const char* verzeichnis = nullptr;
  uint32_t n = 0;
  dev_t dev = 0;  // the directory's identity, for a helper that opens it again
  ino_t ino = 0;
  std::atomic<uint32_t> naechster{0};  // first entry of the next chunk to claim
  std::atomic<uint32_t> erledigt{0};   // entries whose status is in befunde
  std::atomic<uint32_t> helfer{0};     // threads that may still touch the order
  std::atomic<bool> wartet{false};     // the owner sleeps until erledigt reaches n
};

inline void eintragStatus(int fd, const char* verzeichnis, const struct dirent64* e, Status& s) {
  if (s.ohne) return;
  if (Haken h = gHaken.load(std::memory_order_relaxed)) h(0, verzeichnis, e->d_name);
  statusLesen(fd, e->d_name, s);
}

// Claims chunks of the order until none is left; `fd` is the directory in
// the caller's descriptor table. Chunks get smaller towards the end, so that
// the owner, done with its own, waits for a short one at most.
bool abarbeiten(Statusauftrag& a, int fd) {
  bool etwas = false;
  for (;;) {
    uint32_t von = a.naechster.load(std::memory_order_relaxed), bis;
    do {
      if (von >= a.n) return etwas;
      bis = von + std::clamp<uint32_t>((a.n - von) / 4, kKleinstesStueck, kStueck);
    } while (!a.naechster.compare_exchange_weak(von, bis, std::memory_order_relaxed));
    bis = std::min(bis, a.n);
    for (uint32_t i = von; i < bis; ++i) eintragStatus(fd, a.verzeichnis, a.eintraege[i], a.befunde[i]);
    if (a.erledigt.fetch_add(bis - von) + (bis - von) == a.n && a.wartet.load()) futexWecken(a.erledigt);
    etwas = true;
  }
}

// Inodes taken from one listing: a set with open addressing. Emptied for
// each listing by a new generation, so that a small listing pays nothing for
// the table a big one grew; and each listing probes only a part of the table
// sized to it, so that a small one stays in a few cache lines (probing the
// whole table a big listing left cost a cache miss per entry).
class Inodemenge {
 public:
  void leeren() {
    belegt_ = 0;
    maske_ = kAnfang - 1;
    neueGeneration();
  }
  // True the first time `ino` is seen; true also without memory (taken once more).
  bool neu(uint64_t ino) {
    if ((belegt_ + 1) * 2 > maske_ + 1 || tab_.size() <= maske_) {
      try {
        wachsen();
      } catch (...) {
        return true;
      }
    }
    return eintragen(ino);
  }

 private:
  static constexpr std::size_t kAnfang = 64;
  struct Eintrag {
    uint64_t ino = 0;
    uint32_t generation = 0;
  };
  static std::size_t streu(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return static_cast<std::size_t>(x);
  }
  void neueGeneration() {
    if (++generation_ == 0) {  // wrapped: the old stamps could come back
      std::fill(tab_.begin(), tab_.end(), Eintrag{});
      generation_ = 1;
    }
  }
  bool eintragen(uint64_t ino) {
    for (std::size_t i = streu(ino) & maske_;; i = (i + 1) & maske_) {
      Eintrag& e = tab_[i];
      if (e.generation != generation_) {
        e = Eintrag{ino, generation_};
        ++belegt_;
        return true;
      }
      if (e.ino == ino) return false;
    }
  }
  // Doubles the part in use (or makes the table as large as it), taking
  // this listing's inodes along.
  void wachsen() {
    std::size_t groesse = maske_ + 1;
    if ((belegt_ + 1) * 2 > groesse) groesse *= 2;
    std::vector<uint64_t> drin;
    drin.reserve(belegt_);
    for (std::size_t i = 0; i <= maske_ && i < tab_.size(); ++i)
      if (tab_[i].generation == generation_) drin.push_back(tab_[i].ino);
    if (tab_.size() < groesse) tab_.resize(groesse);
    maske_ = groesse - 1;
    neueGeneration();
    belegt_ = 0;
    for (const uint64_t ino : drin) eintragen(ino);
  }
  std::vector<Eintrag> tab_;
  std::size_t belegt_ = 0;
  std::size_t maske_ = kAnfang - 1;  // of the part this listing probes
  uint32_t generation_ = 1;
};

struct Vorlauf;

// One thread's own part of the pool: its queue, its buffers, its order.
struct alignas(64) Leser {
  Drehsperre sperre;
  std::deque<Knoten*> schlange;  // under sperre
  std::unique_ptr<char[]> puffer;
  std::unique_ptr<const struct dirent64*[]> kandidaten;
  struct Freigeben {
    void operator()(void* p) const { std::free(p); }
  };
  std::unique_ptr<Status[], Freigeben> befunde;
  Statusauftrag auftrag;
  std::vector<Knoten*> neue;
  // Inodes taken from the listing being read.
  Inodemenge menge;
  // A directory's path below the start, made when it is needed.
  std::string relativ, hakenPfad;
  // Directories this thread read stay open while children of theirs are
  // still to be opened, so that those are opened by their name alone, not
  // through the whole path. When all places are taken, the shallowest one
  // goes (a depth-first walk needs the deep ones first), unless one has not
  // been used for a while.
  struct Gemerkt {
    uint64_t id = 0;
    int fd = -1;
    uint32_t tiefe = 0;
    uint32_t rest = 0;  // its children not opened through it yet
    uint64_t benutzt = 0;
  };
  Gemerkt gemerkt[kHoechstGemerkt];
  uint64_t uhr = 0;
  unsigned bisProbe = 1;
  unsigned proben = 0;
  // The thread's id, and whether it has a descriptor table of its own.
  pid_t tid = 0;
  bool eigeneTabelle = false;
  // Directory ids this thread gave out: with its slot, unique in the walk.
  uint64_t ids = 0;
  uint64_t neueId(const Vorlauf& v);

  bool bereiten() {
    puffer.reset(new (std::nothrow) char[kLesePuffer]);
    kandidaten.reset(new (std::nothrow) const struct dirent64*[kHoechstEintraege]);
    // Not initialised: each entry's status is written before it is read, and
    // only a big listing touches the pages of the whole table.
    static_assert(std::is_trivially_copyable_v<Status> && std::is_trivially_destructible_v<Status>);
    befunde.reset(static_cast<Status*>(std::malloc(kHoechstEintraege * sizeof(Status))));
    try {
      neue.reserve(kHoechstEintraege);
    } catch (...) {
    }
    return puffer && kandidaten && befunde;
  }
  // The kept descriptor of the directory `id`, -1 when it is not kept.
  Gemerkt* gemerkterFd(uint64_t id) {
    for (Gemerkt& m : gemerkt)
      if (m.fd >= 0 && m.id == id) return &m;
    return nullptr;
  }
  void vergessen(Gemerkt& m) {
    if (m.fd >= 0) close(m.fd);
    m = Gemerkt{};
  }
  // A child of m was opened through it: once none is left, it is closed.
  void kindGeoeffnet(Gemerkt& m) {
    m.benutzt = ++uhr;
    if (--m.rest == 0) vergessen(m);
  }
  // Keeps the descriptor of k for its children (or closes it when no place is allowed).
  void merken(unsigned plaetze, Knoten& k, int fd) {
    if (plaetze == 0) {
      close(fd);
      return;
    }
    Gemerkt* frei = nullptr;
    for (unsigned i = 0; i < plaetze; ++i) {
      Gemerkt& m = gemerkt[i];
      if (m.fd < 0) {
        frei = &m;
        break;
      }
      const bool alt = uhr - m.benutzt > 64;
      if (frei == nullptr || (alt && uhr - frei->benutzt <= 64) ||
          (alt == (uhr - frei->benutzt > 64) && (alt ? m.benutzt < frei->benutzt : m.tiefe < frei->tiefe)))
        frei = &m;
    }
    vergessen(*frei);
    *frei = Gemerkt{k.id, fd, k.tiefe, k.kinder, ++uhr};
  }
  // False when nothing was open.
  bool merkSchliessen() {
    bool etwas = false;
    for (Gemerkt& m : gemerkt) {
      etwas |= m.fd >= 0;
      vergessen(m);
    }
    return etwas;
  }
};

// What every thread reads all the time comes first; each counter that
// several threads write has a cache line of its own, so that writing it does
// not take the line of the others from every core.
struct Vorlauf {
  const Auftrag* auftrag = nullptr;
  Auswerter* auswerter = nullptr;
  // Slot 0 is the walk's own (for the directories it reads itself), 1 … the readers'.
  std::unique_ptr<Leser[]> leser;
  std::unique_ptr<std::atomic<Statusauftrag*>[]> angebot;  // one slot per thread
  unsigned plaetze = 0;            // slots made: 1 + the most readers
  std::size_t vorausGrenze = kVorausVerzeichnisse;
  int wurzelFd = -1;
  std::size_t wurzelLaenge = 0;  // length of the start directory text
  unsigned merkPlaetze = 0;      // directories each thread may keep open
  // The directories entered, by device and inode: none is entered twice,
  // whatever was renamed or moved meanwhile.
  Paarmenge* betreten = nullptr;
  // Where the walk lies: the start directory's device and mount.
  dev_t geraet = 0;
  uint64_t mount = 0;
  bool mountBekannt = false;
  // Whether the walk's file system tells the end of a listing by its last
  // entry (see knotenLesen).
  bool endeAmEintrag = false;
  // Written seldom.
  std::atomic<unsigned> aktiv{0};  // slots in use: 1 + readers started
  std::atomic<bool> gedrosselt{false};
  std::atomic<bool> halt{false};
  std::atomic<bool> ohneOpenat2{false};
  // Descriptors ran out once: from then on no thread keeps any it could give
  // back (an idle reader would hold them while another waits).
  std::atomic<bool> mangel{false};
  std::atomic<bool> wachsen{false};

  alignas(64) std::atomic<long> wartend{0};  // queue entries, stale ones included
  // Directories taken and not yet walked, and the bytes of their items.
  alignas(64) std::atomic<std::size_t> voraus{0}, vorausBytes{0};
  alignas(64) std::atomic<int> angebote{0};  // orders on offer
  std::atomic<int> schlafend{0};
  alignas(64) std::atomic<Knoten*> erwartet{nullptr};  // the directory the walk waits for
  std::atomic<uint32_t> weckruf{0};                    // the walk's futex word
  alignas(64) std::atomic<unsigned> proben{0}, blockiert{0};
  alignas(64) std::mutex schlafM;
  std::condition_variable schlafC;
  // More readers while reads wait for the disk.
  std::mutex wachsM;
  std::vector<std::thread> faeden;  // under wachsM
  unsigned nachstarten = 0;         // readers the first one starts
  // The walk's directory text, ending with '/'.
  std::string walkPfad;

  bool abbrechen() const { return auftrag->abbruch && auftrag->abbruch->load(std::memory_order_relaxed); }
  bool ueberGrenze() const {
    return voraus.load(std::memory_order_relaxed) >= vorausGrenze ||
           vorausBytes.load(std::memory_order_relaxed) >= kVorausBytes;
  }
  bool arbeitDa() const {
    return halt.load() || angebote.load() > 0 || (wartend.load() > 0 && !ueberGrenze());
  }
  void weckeLeser(long n) {
    const int s = schlafend.load();
    if (s <= 0) return;
    std::lock_guard<std::mutex> sperre(schlafM);
    if (n >= s)
      schlafC.notify_all();
    else
      while (n-- > 0) schlafC.notify_one();
  }
  // On the walk's thread while it waits or reads a long listing: the
  // Auswerter's turn, at most every 50 ms.
  std::chrono::steady_clock::time_point zuletzt{};
  void zwischendurch() {
    const auto jetzt = std::chrono::steady_clock::now();
    if (jetzt - zuletzt < std::chrono::milliseconds(50)) return;
    zuletzt = jetzt;
    auswerter->warten();
  }
  void weckeWalk() {
    weckruf.fetch_add(1);
    futexWecken(weckruf);
  }
  // On the walk's mount: its file system, and not reached through another mount of it.
  bool eigen(const Status& s) const {
    if (s.dev != geraet) return false;
    if (mountBekannt) return s.mntBekannt && s.mnt == mount;
    return !s.mountWurzel;
  }
};

void leserLaufen(Vorlauf* v, unsigned platz);

uint64_t Leser::neueId(const Vorlauf& v) {
  static_assert(kHoechstLeser + 1 <= 128);
  return (++ids << 7) | static_cast<uint64_t>(this - v.leser.get());
}

// The path of k below the start directory ("" for the start, else without a
// final '/'), into `p`. The walk keeps every ancestor of a directory that is
// not walked yet.
const std::string& relativerPfad(const Knoten& k, std::string& p) {
  p.clear();
  for (const Knoten* e = &k; e->eltern != nullptr; e = e->eltern) {
    if (!p.empty()) p.insert(0, 1, '/');
    p.insert(0, e->name);
  }
  return p;
}

// Starts up to n more readers; false when none could be started.
bool lesersStarten(Vorlauf& v, unsigned n) {
  std::lock_guard<std::mutex> sperre(v.wachsM);
  bool gestartet = false;
  while (n-- > 0 && !v.halt.load()) {
    const unsigned platz = v.aktiv.load();
    if (platz >= v.plaetze) break;
    if (!v.leser[platz].bereiten()) break;
    try {
      v.faeden.reserve(v.plaetze);
      v.aktiv.store(platz + 1);
      v.faeden.emplace_back(leserLaufen, &v, platz);
    } catch (...) {
      v.aktiv.store(platz);
      break;
    }
    gestartet = true;
  }
  if (v.aktiv.load() >= v.plaetze) v.wachsen.store(false);
  return gestartet;
}

// Waits a little for a descriptor that another thread or the host may give
// back, longer each round; false once the walk ends.
bool aufDeskriptorWarten(Vorlauf& v, unsigned& runde) {
  if (v.abbrechen() || v.halt.load(std::memory_order_relaxed)) return false;
  ++tEigeneSchlaefe;
  std::this_thread::sleep_for(std::chrono::microseconds(std::min(50u << std::min(runde, 8u), 10000u)));
  ++runde;
  return !v.abbrechen() && !v.halt.load(std::memory_order_relaxed);
}

// One open of a directory below `basis` through no link and no mount point.
// -1 with errno set; EXDEV for a mount point.
int einmalOeffnen(Vorlauf& v, int basis, const char* relativ) {
  if (!v.ohneOpenat2.load(std::memory_order_relaxed)) {
    open_how wie{};
    wie.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    wie.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
    const int fd = static_cast<int>(syscall(SYS_openat2, basis, relativ, &wie, sizeof wie));
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
    v.ohneOpenat2.store(true, std::memory_order_relaxed);
  }
  // Without the resolve flags every step is checked by the identity below.
  return openat(basis, relativ, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Opens a path below `basis`, one name at a time (for a path longer than the
// platform takes at once, or without openat2, where each step is a name
// that O_NOFOLLOW guards).
int schrittweiseOeffnen(Vorlauf& v, int basis, const char* relativ) {
  int fd = -1;
  std::string name;
  for (const char* p = relativ; *p != '\0';) {
    const char* ende = std::strchr(p, '/');
    if (ende == nullptr) ende = p + std::strlen(p);
    name.assign(p, ende);
    const int n = einmalOeffnen(v, fd >= 0 ? fd : basis, name.c_str());
    const int fehler = errno;
    if (fd >= 0) close(fd);
    if (n < 0) {
      errno = fehler;
      return -1;
    }
    Status s;
    if (!statusLesen(n, "", s) || !v.eigen(s)) {
      close(n);
      errno = EXDEV;
      return -1;
    }
    fd = n;
    p = *ende == '/' ? ende + 1 : ende;
  }
  return fd;
}

// Opens a path below `basis` (relative), through no link and no mount point,
// waiting out a lack of descriptors: first this thread gives up the
// directories it keeps, then it waits for others. -1 with errno set.
int wartendOeffnen(Vorlauf& v, Leser& l, int basis, const char* relativ, bool& basisWeg) {
  unsigned runde = 0;
  for (;;) {
    const bool lang = std::strlen(relativ) >= PATH_MAX;
    const int fd = lang || v.ohneOpenat2.load(std::memory_order_relaxed) ? schrittweiseOeffnen(v, basis, relativ)
                                                                       : einmalOeffnen(v, basis, relativ);
    if (fd >= 0 || !mangelAnDeskriptoren(errno)) return fd;
    if (basis != v.wurzelFd) {
      basisWeg = true;  // the kept parent goes first; the caller opens by path
      errno = EMFILE;
      return -1;
    }
    if (l.merkSchliessen()) continue;
    if (!v.mangel.exchange(true)) v.weckeLeser(INT_MAX);  // they give theirs back
    if (!aufDeskriptorWarten(v, runde)) {
      errno = ECANCELED;
      return -1;
    }
  }
}

// A listed directory that is no directory any more when it is opened (a
// file or a link now): judged as what it is, as an entry of its parent.
void alsDateiNehmen(Vorlauf& v, Leser& l, Knoten& k) {
  if (v.auftrag->dateienEinmal) return;  // its listing cannot tell any more whether it was taken already
  const std::size_t elternLaenge = k.pfadLaenge - k.name.size() - 1;
  const std::string& eltern = relativerPfad(*k.eltern, l.relativ);
  bool weg = false;
  const int fd = eltern.empty() ? v.wurzelFd : wartendOeffnen(v, l, v.wurzelFd, eltern.c_str(), weg);
  if (fd < 0) return;
  Status s;
  const bool ok = statusLesen(fd, k.name.c_str(), s) && v.eigen(s) && !S_ISDIR(s.b.mode);
  if (fd != v.wurzelFd) close(fd);
  if (!ok) return;
  k.alsDatei = true;
  Ablage a = k.ablage();
  v.auswerter->datei(a, k.name.data(), k.name.size(), elternLaenge, DT_DIR, s.b);
}

// Opens the directory of k below the start directory, relative to its parent
// when this thread still holds it. It must be a directory of the walk's
// mount that the walk has not entered yet (a directory renamed or swapped
// while the walk runs is not walked twice under two names). -1 when it is not
// there any more, or once the walk ends.
int knotenOeffnen(Vorlauf& v, Leser& l, Knoten& k) {
  if (Haken h = gHaken.load(std::memory_order_relaxed)) {
    h(1, relativerPfad(*k.eltern, l.hakenPfad).c_str(), k.name.c_str());
  }
  int fd = -1;
  bool weg = false, ueberEltern = false;
  if (Leser::Gemerkt* m = l.gemerkterFd(k.elternId)) {
    fd = wartendOeffnen(v, l, m->fd, k.name.c_str(), weg);
    const int fehler = errno;
    ueberEltern = !weg;
    if (ueberEltern) l.kindGeoeffnet(*m);
    errno = fehler;
  }
  if (!ueberEltern) {
    if (weg) l.merkSchliessen();
    fd = wartendOeffnen(v, l, v.wurzelFd, relativerPfad(k, l.relativ).c_str(), weg);
  }
  if (fd < 0) {
    if (errno == ENOTDIR || errno == ELOOP) alsDateiNehmen(v, l, k);
    return -1;
  }
  Status s;
  if (!statusLesen(fd, "", s) || !S_ISDIR(s.b.mode) || !v.eigen(s) || !v.betreten->neu(static_cast<uint64_t>(s.dev), s.b.ino)) {
    close(fd);
    return -1;
  }
  k.status = s.b;
  return fd;
}

// Puts the new subdirectories into this thread's queue, the first listed on
// top, and wakes sleeping readers for them. Without readers (yet) nobody
// would take them: the walk reads each itself when it comes to it.
void bekanntGeben(Vorlauf& v, Leser& l) {
  if (l.neue.empty()) return;
  if (v.aktiv.load(std::memory_order_relaxed) < 2) {
    l.neue.clear();
    return;
  }
  std::size_t gegeben = 0;
  {
    std::lock_guard<Drehsperre> sperre(l.sperre);
    for (auto it = l.neue.rbegin(); it != l.neue.rend(); ++it) {
      Knoten* kind = *it;
      kind->bezuege.fetch_add(1, std::memory_order_relaxed);
      try {
        l.schlange.push_back(kind);
        ++gegeben;
      } catch (...) {
        kind->bezuege.fetch_sub(1, std::memory_order_relaxed);  // the walk reads it itself
      }
    }
  }
  l.neue.clear();
  v.wartend.fetch_add(static_cast<long>(gegeben));
  v.weckeLeser(static_cast<long>(gegeben));
}

bool helfen(Vorlauf& v, Leser& ich);

// The status of the candidates of one read: offered to the others when it is
// long (a reader looks for offers before it takes its next directory, so a
// big listing is read by all that come free meanwhile), else done here.
void statusRunde(Vorlauf& v, Leser& l, int fd, const char* verzeichnis, uint32_t n) {
  if (n < kTeilenAb || v.aktiv.load(std::memory_order_relaxed) < 2) {
    for (uint32_t i = 0; i < n; ++i) eintragStatus(fd, verzeichnis, l.kandidaten[i], l.befunde[i]);
    return;
  }
  Statusauftrag& a = l.auftrag;
  struct stat st {};
  if (fstat(fd, &st) != 0) st = {};  // then no helper from another descriptor table takes it
  a.dev = st.st_dev;
  a.ino = st.st_ino;
  a.fd = fd;
  a.eintraege = l.kandidaten.get();
  a.befunde = l.befunde.get();
  a.verzeichnis = verzeichnis;
  a.n = n;
  a.naechster.store(0, std::memory_order_relaxed);
  a.erledigt.store(0, std::memory_order_relaxed);
  a.wartet.store(false, std::memory_order_relaxed);
  const unsigned platz = static_cast<unsigned>(&l - v.leser.get());
  v.angebot[platz].store(&a, std::memory_order_release);
  v.angebote.fetch_add(1);
  v.weckeLeser(static_cast<long>(n / kStueck));
  if (v.erwartet.load() != nullptr) v.weckeWalk();
  abarbeiten(a, fd);
  v.angebot[platz].store(nullptr);
  v.angebote.fetch_sub(1);
  // The chunks others still work on: meanwhile help with another's order,
  // else a short spin, then sleep, so that a helper waiting for the disk
  // does not cost a busy core (on two cores it would be half the machine).
  for (unsigned runde = 0; runde < 256 && a.erledigt.load(std::memory_order_acquire) < n;) {
    if (!helfen(v, l)) {
      drehen();
      ++runde;
    }
  }
  if (a.erledigt.load(std::memory_order_acquire) < n) {
    a.wartet.store(true);
    for (uint32_t e; (e = a.erledigt.load()) < n;) futexWarten(a.erledigt, e, 1000 * 1000);
  }
  unsigned runde = 0;
  while (a.helfer.load(std::memory_order_acquire) != 0) kurzWarten(runde);
}

// The directory of an order that another thread has open, opened again in
// this thread's descriptor table (the same directory, whatever was renamed
// since); -1 when /proc is not there or names something else (a /proc of
// another pid namespace, say).
int fremdOeffnen(pid_t tid, const Statusauftrag& a) {
  char pfad[64];
  std::snprintf(pfad, sizeof pfad, "/proc/self/task/%d/fd/%d", static_cast<int>(tid), a.fd);
  const int fd = open(pfad, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_ino != a.ino || st.st_dev != a.dev || a.ino == 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Works on another thread's order, if one is on offer.
bool helfen(Vorlauf& v, Leser& ich) {
  if (v.angebote.load(std::memory_order_relaxed) <= 0) return false;
  bool etwas = false;
  const unsigned n = v.aktiv.load();
  for (unsigned i = 0; i < n; ++i) {
    Statusauftrag* a = v.angebot[i].load(std::memory_order_acquire);
    if (a == nullptr) continue;
    a->helfer.fetch_add(1);
    // Only an order still on offer is touched: its owner waits for its helpers.
    // Its directory stays open until its helpers are gone.
    if (v.angebot[i].load() == a && a->naechster.load(std::memory_order_relaxed) < a->n) {
      const Leser& eigner = v.leser[i];
      if (!ich.eigeneTabelle && !eigner.eigeneTabelle) {
        etwas |= abarbeiten(*a, a->fd);
      } else if (const int fd = fremdOeffnen(eigner.tid, *a); fd >= 0) {
        etwas |= abarbeiten(*a, fd);
        a->helfer.fetch_sub(1, std::memory_order_release);
        close(fd);  // this thread's own: its owner need not wait for it
        continue;
      }
    }
    a->helfer.fetch_sub(1, std::memory_order_release);
  }
  return etwas;
}

// ext4 ends a hashed listing by setting the position to its end marker
// (INT64_MAX for a 64-bit reader, a value no entry's hash can give), which
// getdents64 leaves in the d_off of the read's last entry; a read from that
// position returns 0 at once. A read interrupted by a signal or a freeze, or
// cut short by an error, ends on an entry's own position, and a linear
// listing on byte offsets. So such a read is the last one: the one more
// that would return 0 (one call per directory) is spared. Elsewhere, and
// for any other position, the listing is read until a read returns 0.
constexpr int64_t kExt4Ende = INT64_MAX;

bool endeAmEintrag(int fd) {
  struct statfs fs {};
  return fstatfs(fd, &fs) == 0 && fs.f_type == EXT4_SUPER_MAGIC;
}

// Lists the directory of k into its items; k belongs to the caller (a reader
// or the walk) until it is marked Fertig.
void knotenLesen(Vorlauf& v, Leser& l, Knoten& k) {
  Auswerter& aus = *v.auswerter;
  Ablage ablage = k.ablage();
  if (v.mangel.load(std::memory_order_relaxed)) l.merkSchliessen();
  int fd = v.wurzelFd;
  if (k.eltern != nullptr) {
    try {
      fd = knotenOeffnen(v, l, k);
    } catch (const std::bad_alloc&) {
      fd = -1;  // no memory for its path
    }
  }
  if (fd < 0) return;
  // Closes the listing also when the walk's own Auswerter throws while the
  // walk reads it.
  struct Schliessen {
    int fd;
    bool ab;
    ~Schliessen() {
      if (ab) close(fd);
    }
  } schliessen{fd, fd != v.wurzelFd};
  const bool walk = &l == v.leser.get();
  unsigned lesungen = 0;
  const std::size_t pfadLaenge = k.pfadLaenge;
  const char* verzeichnis = "";
  if (gHaken.load(std::memory_order_relaxed)) verzeichnis = relativerPfad(k, l.hakenPfad).c_str();
  const bool dateienEinmal = v.auftrag->dateienEinmal;
  l.menge.leeren();
  k.lesefd = fd;
  const bool ext4 = v.endeAmEintrag;
  bool ende = false, bisZumEnde = false;
  while (!ende) {
    const ssize_t gelesen = getdents64(fd, l.puffer.get(), kLesePuffer);
    if (gelesen <= 0) {
      bisZumEnde = gelesen == 0;
      break;
    }
    if (v.halt.load(std::memory_order_relaxed) || v.abbrechen()) break;
    // The entries the walk uses: directories, entries of unknown type, and
    // those the Auswerter asks for, all with their status, except listed
    // directories below the start: their status is read from their own
    // descriptor once they are opened (is it still one, on the walk's mount,
    // not entered yet?). The start directory's own are told by their status
    // at once, so that the Auswerter learns which of them are entered.
    uint32_t n = 0;
    int64_t letzte = 0;  // the position the read ended on
    for (ssize_t pos = 0; pos < gelesen;) {
      const auto* eintrag = reinterpret_cast<const struct dirent64*>(l.puffer.get() + pos);
      pos += eintrag->d_reclen;
      letzte = eintrag->d_off;
      const char* name = eintrag->d_name;
      if (punktEintrag(name)) continue;
      ++k.eintraege;
      const unsigned char typ = eintrag->d_type;
      if (typ != DT_DIR && typ != DT_UNKNOWN && !aus.statusNoetig(name, std::strlen(name), typ, pfadLaenge)) continue;
      l.befunde[n].ohne = typ == DT_DIR && k.tiefe > 0;
      l.kandidaten[n++] = eintrag;
    }
    statusRunde(v, l, fd, verzeichnis, n);

    for (uint32_t i = 0; i < n && !ende; ++i) {
      const Status& s = l.befunde[i];
      const auto* eintrag = l.kandidaten[i];
      const char* name = eintrag->d_name;
      const std::size_t laenge = std::strlen(name);
      if (!s.ohne && (!s.ok || !v.eigen(s))) {
        // Gone since it was listed, unreadable, or on another mount: a
        // directory is not entered, anything else not handed on.
        if (s.ok ? S_ISDIR(s.b.mode) : eintrag->d_type == DT_DIR) aus.marke(ablage, name, laenge, false);
        continue;
      }
      const bool verzeichnisJetzt = s.ohne || S_ISDIR(s.b.mode);
      // Renamed (or swapped) while the listing was read, a file comes up
      // under a second name: where files count once, it is taken once. (A
      // directory is entered once anyway.)
      if (!verzeichnisJetzt && dateienEinmal && !l.menge.neu(s.b.ino)) continue;
      if (!verzeichnisJetzt) {
        if (!aus.datei(ablage, name, laenge, pfadLaenge, eintrag->d_type, s.b)) ende = true;
        continue;
      }
      const bool betreten = pfadLaenge + laenge + 1 <= v.auftrag->pfadGrenze;
      const uint32_t marke = aus.marke(ablage, name, laenge, betreten);
      if (!betreten) continue;  // too long to be used
      auto* kind = new (std::nothrow) Knoten;
      if (kind == nullptr) continue;
      try {
        kind->name.assign(name, laenge);
      } catch (...) {
        delete kind;
        continue;
      }
      kind->eltern = &k;
      kind->pfadLaenge = pfadLaenge + laenge + 1;
      kind->id = l.neueId(v);
      kind->elternId = k.id;
      kind->marke = marke;
      kind->tiefe = k.tiefe + 1;
      const char art = 'D';
      const std::size_t vorher = k.belegt;
      if (!k.anhaengen(&art, 1) || !k.anhaengen(&kind, sizeof kind)) {
        k.belegt = vorher;
        delete kind;
        ende = true;
        break;
      }
      ++k.kinder;
      try {
        l.neue.push_back(kind);
      } catch (...) {
        // Not offered: the walk reads it itself when it comes to it.
      }
    }
    // The subdirectories of a long listing are offered read by read.
    bekanntGeben(v, l);
    // A long listing the walk reads itself: its host still gets its turns.
    if (walk && ++lesungen > 1) v.zwischendurch();
    if (ext4 && letzte == kExt4Ende && !ende) {
      bisZumEnde = true;
      break;
    }
  }
  k.lesefd = -1;
  k.vollstaendig = bisZumEnde && !ende;
  if (fd == v.wurzelFd) return;
  schliessen.ab = false;
  if (k.kinder > 0 && !v.mangel.load(std::memory_order_relaxed))
    l.merken(v.merkPlaetze, k, fd);
  else
    close(fd);
}

// Hands a directory that has been read over to the walk.
void abschliessen(Vorlauf& v, Knoten& k) {
  k.gewicht = k.platz + k.kinder * sizeof(Knoten);
  v.vorausBytes.fetch_add(k.gewicht, std::memory_order_relaxed);
  k.stand.store(Fertig);
  if (v.erwartet.load() == &k) v.weckeWalk();
}

// Takes the next directory of one queue that is still unclaimed: its newest
// (`hinten`) or its oldest.
Knoten* ausSchlange(Vorlauf& v, Leser& l, bool hinten) {
  for (;;) {
    if (v.ueberGrenze()) {
      v.gedrosselt.store(true);
      return nullptr;
    }
    Knoten* k = nullptr;
    {
      std::lock_guard<Drehsperre> sperre(l.sperre);
      if (l.schlange.empty()) return nullptr;
      if (hinten) {
        k = l.schlange.back();
        l.schlange.pop_back();
      } else {
        k = l.schlange.front();
        l.schlange.pop_front();
      }
    }
    v.wartend.fetch_sub(1, std::memory_order_relaxed);
    uint32_t offen = Offen;
    const bool meins = k->stand.compare_exchange_strong(offen, Geholt);
    if (meins) v.voraus.fetch_add(1, std::memory_order_relaxed);
    loslassen(k);  // the queue's reference; the tree's keeps it
    if (meins) return k;
  }
}

// Takes an unread directory for this slot: its own newest; for a reader
// without one, the newest of the walk's own (where the walk goes next: what
// the walk reads itself holds up the whole walk, measured), else the oldest
// of another reader's. nullptr when there is none, or when read-ahead is at
// its bound.
Knoten* nehmen(Vorlauf& v, unsigned platz) {
  const unsigned n = v.aktiv.load(std::memory_order_relaxed);
  if (Knoten* k = ausSchlange(v, v.leser[platz], true)) return k;
  if (platz != 0 && !v.ueberGrenze())
    if (Knoten* k = ausSchlange(v, v.leser[0], true)) return k;
  for (unsigned i = 1; i < n && !v.ueberGrenze(); ++i) {
    const unsigned j = (platz + i) % n;
    if (j == 0) continue;
    if (Knoten* k = ausSchlange(v, v.leser[j], false)) return k;
  }
  return nullptr;
}

// A sampled read that slept inside its system calls, other than on the
// walk's own account, waited for the disk:
// warm, a read sleeps only on a lock (1 in 50 samples, measured, up to 1 in 2
// among the first while the readers start), cold nearly every one does,
// however quick the disk. When three quarters of the recent samples (16 at
// least) slept, the reads in flight double, up to the bound;
// the walk's own reads count as well, since cold the walk reads a good part
// of the tree itself before the readers are enough.
void probeAuswerten(Vorlauf& v, long schlaefeVorher, unsigned long eigeneVorher) {
  struct rusage r {};
  if (getrusage(RUSAGE_THREAD, &r) != 0) return;
  const bool gewartet = static_cast<unsigned long>(r.ru_nvcsw - schlaefeVorher) > tEigeneSchlaefe - eigeneVorher;
  const unsigned blockiert = v.blockiert.fetch_add(gewartet ? 1 : 0) + (gewartet ? 1 : 0);
  const unsigned proben = v.proben.fetch_add(1) + 1;
  if (proben < 16) return;
  if (4 * blockiert >= 3 * proben) {
    v.proben.store(0);
    v.blockiert.store(0);
    // Sleeps while descriptors are short are no sign of the disk.
    if (v.mangel.load(std::memory_order_relaxed)) return;
    lesersStarten(v, std::max(v.aktiv.load() - 1, 1u));
  } else if (proben >= 64) {
    v.proben.store(0);
    v.blockiert.store(0);
  }
}

// Reads k and hands it to the walk; while the pool may grow, every
// kProbeAlle-th read of a thread is a sample (each of its first ones).
void lesenMitProbe(Vorlauf& v, Leser& l, Knoten& k) {
  long schlaefe = -1;
  const unsigned long eigene = tEigeneSchlaefe;
  if (v.wachsen.load(std::memory_order_relaxed) && --l.bisProbe == 0) {
    // Each of a thread's first reads is a sample, so that a cold disk gets
    // its reads in flight before the walk has read the top of the tree itself.
    l.bisProbe = ++l.proben < kErsteProben ? 1 : kProbeAlle;
    struct rusage r {};
    if (getrusage(RUSAGE_THREAD, &r) == 0) schlaefe = r.ru_nvcsw;
  }
  knotenLesen(v, l, k);
  abschliessen(v, k);
  if (schlaefe >= 0) probeAuswerten(v, schlaefe, eigene);
}

// A reader's own descriptor table: every open and close in a table that
// threads share takes that table's lock, and on many cores the readers queue
// for it (most of their time, measured). The copy keeps only the standard
// streams and the start directory, so that it holds none of the host's other
// files open while the walk runs; the host's table is left to the host.
bool eigeneTabelle(int wurzelFd) {
  const auto erster = static_cast<unsigned>(std::max(wurzelFd + 1, 3));
  if (syscall(SYS_close_range, erster, ~0u, CLOSE_RANGE_UNSHARE) != 0) return false;
  if (wurzelFd > 3) syscall(SYS_close_range, 3u, static_cast<unsigned>(wurzelFd - 1), 0u);
  return true;
}

void leserLaufen(Vorlauf* v, unsigned platz) {
  Leser& l = v->leser[platz];
  l.tid = static_cast<pid_t>(syscall(SYS_gettid));
  l.eigeneTabelle = eigeneTabelle(v->wurzelFd);
  if (platz == 1 && v->nachstarten > 0) lesersStarten(*v, v->nachstarten);
  for (;;) {
    if (v->halt.load()) break;
    if (v->mangel.load(std::memory_order_relaxed)) l.merkSchliessen();
    if (helfen(*v, l)) continue;
    if (Knoten* k = nehmen(*v, platz)) {
      lesenMitProbe(*v, l, *k);
      continue;
    }
    std::unique_lock<std::mutex> sperre(v->schlafM);
    v->schlafend.fetch_add(1);
    // The timeout only bounds what a lost wake-up could cost.
    if (!v->arbeitDa()) v->schlafC.wait_for(sperre, std::chrono::milliseconds(50));
    v->schlafend.fetch_sub(1);
  }
  l.merkSchliessen();
}

// Frees k and every directory below it that the walk has not freed yet.
void knotenFreigeben(Knoten* k) {
  for (std::size_t pos = k->weiter; pos < k->belegt;) {
    if (k->daten[pos] == 'D') {
      Knoten* kind;
      std::memcpy(&kind, k->daten + pos + 1, sizeof kind);
      knotenFreigeben(kind);
      pos += 1 + sizeof kind;
    } else {
      uint32_t n;
      std::memcpy(&n, k->daten + pos + 1, 4);
      pos += 5 + n;
    }
  }
  k->weiter = k->belegt;
  loslassen(k);
}

// Waits until a reader has read k; false on cancel. Helps with big listings
// meanwhile.
bool aufLeserWarten(Vorlauf& v, Knoten& k) {
  v.erwartet.store(&k);
  for (;;) {
    const uint32_t wort = v.weckruf.load();
    if (k.stand.load() == Fertig || v.abbrechen()) break;
    if (helfen(v, v.leser[0])) continue;
    // Rather than sleep, the walk reads ahead like a reader (cold as well:
    // leaving the reads to the readers then gained nothing, measured).
    if (Knoten* anderer = nehmen(v, 0)) {
      lesenMitProbe(v, v.leser[0], *anderer);
      continue;
    }
    // Woken when a reader finishes it; the timeout serves a cancel.
    futexWarten(v.weckruf, wort, 5 * 1000 * 1000);
    v.zwischendurch();
  }
  v.erwartet.store(nullptr);
  return k.stand.load(std::memory_order_acquire) == Fertig;
}

// The walk of one directory over its read-ahead list, in the calling thread
// (v.walkPfad names it); false when the whole walk ends.
bool knotenLaufen(Vorlauf& v, Knoten& k) {
  if (v.abbrechen()) return false;
  Auswerter& aus = *v.auswerter;
  if (k.stand.load(std::memory_order_acquire) != Fertig) {
    uint32_t offen = Offen;
    if (k.stand.compare_exchange_strong(offen, Geholt)) {
      // Nobody has taken it yet: reading it here is quicker than waiting
      // until a reader comes to it.
      v.voraus.fetch_add(1, std::memory_order_relaxed);
      lesenMitProbe(v, v.leser[0], k);
    } else if (!aufLeserWarten(v, k)) {
      return false;
    }
  }
  // Left also when the walk ends inside it: what it read counts.
  struct Verlassen {
    Auswerter& aus;
    Knoten& k;
    int ausnahmen;
    ~Verlassen() noexcept(false) {
      if (std::uncaught_exceptions() > ausnahmen) return;  // a callback threw: the walk ends as it is
      Ablage a = k.ablage();
      aus.verlassen(a);
    }
  } verlassen{aus, k, std::uncaught_exceptions()};
  // A directory that had become a file holds that file, an entry of its parent.
  std::size_t pfadLaenge = v.walkPfad.size();
  if (k.alsDatei)
    pfadLaenge -= k.name.size() + 1;
  else
    aus.betreten(v.walkPfad.data(), v.walkPfad.size());
  while (k.weiter < k.belegt) {
    if (!aus.weiter() || v.abbrechen()) return false;
    const char* p = k.daten + k.weiter;
    if (*p == 'D') {
      Knoten* kind;
      std::memcpy(&kind, p + 1, sizeof kind);
      const std::size_t vorher = v.walkPfad.size();
      v.walkPfad.append(kind->name);
      v.walkPfad += '/';
      const bool weiterLaufen = knotenLaufen(v, *kind);
      v.walkPfad.resize(vorher);
      if (!weiterLaufen) return false;
      v.vorausBytes.fetch_sub(kind->gewicht, std::memory_order_relaxed);
      v.voraus.fetch_sub(1, std::memory_order_relaxed);
      // Readers held back by the bound may go on.
      if (v.gedrosselt.load(std::memory_order_relaxed) && !v.ueberGrenze()) {
        v.gedrosselt.store(false);
        v.weckeLeser(INT_MAX);
      }
      k.weiter += 1 + sizeof kind;
      loslassen(kind);  // its own items are all walked
      continue;
    }
    uint32_t n;
    std::memcpy(&n, p + 1, 4);
    k.weiter += 5 + n;
    aus.nehmen(v.walkPfad.data(), pfadLaenge, p + 5, n);
  }
  return true;
}

// Ends the readers and frees what is left of the tree, also when a callback
// throws.
struct VorlaufEnde {
  Vorlauf& v;
  Knoten* wurzel;
  ~VorlaufEnde() {
    {
      std::lock_guard<std::mutex> sperre(v.wachsM);
      v.halt.store(true);
    }
    {
      std::lock_guard<std::mutex> sperre(v.schlafM);
      v.schlafC.notify_all();
    }
    for (std::thread& t : v.faeden) t.join();
    knotenFreigeben(wurzel);
    for (unsigned i = 0; i < v.plaetze; ++i) {
      for (Knoten* k : v.leser[i].schlange) loslassen(k);
      v.leser[i].schlange.clear();
      v.leser[i].merkSchliessen();
    }
  }
};

inline bool punktName(const char* n) { return punktEintrag(n); }

}  // namespace

namespace {
constexpr std::size_t kStreifen = 64;

uint64_t paarStreu(uint64_t a, uint64_t b) {
  uint64_t x = b * 0x9E3779B97F4A7C15ull + a;
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  return x;
}
}  // namespace

struct alignas(64) Paarmenge::Streifen {
  struct Paar {
    uint64_t a = 0, b = 0;  // b 0: free (no inode has the number 0)
  };
  std::mutex m;
  std::vector<Paar> tab;
  std::size_t belegt = 0;

  void wachsen() {
    std::vector<Paar> neu(tab.empty() ? 64 : tab.size() * 2);
    const std::size_t maske = neu.size() - 1;
    for (const Paar& p : tab) {
      if (p.b == 0) continue;
      std::size_t i = (paarStreu(p.a, p.b) >> 8) & maske;
      while (neu[i].b != 0) i = (i + 1) & maske;
      neu[i] = p;
    }
    tab.swap(neu);
  }
};

Paarmenge::Paarmenge(bool allein) : streifen_(new Streifen[kStreifen]), allein_(allein) {}
Paarmenge::~Paarmenge() = default;

bool Paarmenge::neu(uint64_t a, uint64_t b) {
  if (b == 0) return true;
  const uint64_t h = paarStreu(a, b);
  Streifen& s = streifen_[h % kStreifen];
  std::unique_lock<std::mutex> halt(s.m, std::defer_lock);
  if (!allein_ && !halt.try_lock()) {
    ++tEigeneSchlaefe;  // it may sleep
    halt.lock();
  }
  if ((s.belegt + 1) * 2 > s.tab.size()) {
    try {
      s.wachsen();
    } catch (...) {
      return true;
    }
  }
  const std::size_t maske = s.tab.size() - 1;
  for (std::size_t i = (h >> 8) & maske;; i = (i + 1) & maske) {
    Streifen::Paar& p = s.tab[i];
    if (p.b == 0) {
      p = Streifen::Paar{a, b};
      ++s.belegt;
      return true;
    }
    if (p.a == a && p.b == b) return false;
  }
}

int startOeffnen(const char* pfad, const std::atomic<bool>& abbruch, void (*beimWarten)(void*), void* kontext) {
  for (unsigned runde = 0;; ++runde) {
    const int fd = open(pfad, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || !mangelAnDeskriptoren(errno)) return fd;
    if (beimWarten) beimWarten(kontext);
    if (abbruch.load(std::memory_order_relaxed)) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(std::min(50u << std::min(runde, 8u), 10000u)));
  }
}

std::size_t freieDeskriptoren() {
  std::size_t grenze = std::size_t{1} << 20;
  struct rlimit r {};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != RLIM_INFINITY) grenze = static_cast<std::size_t>(r.rlim_cur);
  std::size_t offen = 0;
  const int fd = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    char puffer[4096];
    for (ssize_t n; (n = getdents64(fd, puffer, sizeof puffer)) > 0;) {
      for (std::size_t pos = 0; pos < static_cast<std::size_t>(n);) {
        const auto* d = reinterpret_cast<const struct dirent64*>(puffer + pos);
        pos += d->d_reclen;
        if (!punktName(d->d_name)) ++offen;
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

void leserNachKernen(unsigned& anfang, unsigned& hoechstens) {
  const auto kerne = static_cast<unsigned>(dust::nutzbareKerne());
  // On one core the walk reads alone until its reads wait for the disk.
  anfang = kerne <= 1 ? 0 : std::min(kerne, kHoechstLeser);
  hoechstens = std::min(kHoechstLeser, std::max(16u, 4 * kerne));
}

bool laufen(const Auftrag& auftrag, Auswerter& auswerter) {
  Status wurzelStatus;
  if (auftrag.fd < 0 || !statusLesen(auftrag.fd, "", wurzelStatus)) return true;

  // Descriptors: a quarter of the free ones (at least 2, at most 256) stays
  // for the host; each thread (the walk too) holds the one it reads and
  // keeps a few it read, and readers are fewer when that leaves too little.
  const std::size_t frei = freieDeskriptoren();
  const std::size_t reserve = std::min(std::clamp<std::size_t>(frei / 4, 2, 256), frei > 2 ? frei - 2 : 0);
  const std::size_t walk = std::max<std::size_t>(1, frei - reserve);
  unsigned hoechstens = std::min(auftrag.hoechstens, kHoechstLeser);
  unsigned anfang = std::min(auftrag.leser, hoechstens);
  if (walk < 2 * (std::size_t{hoechstens} + 1)) {
    hoechstens = static_cast<unsigned>(std::min<std::size_t>(hoechstens, walk / 2 > 0 ? walk / 2 - 1 : 0));
    anfang = std::min(anfang, hoechstens);
  }
  const std::size_t jeFaden = walk / (std::size_t{hoechstens} + 1);
  const unsigned merkPlaetze = static_cast<unsigned>(std::min<std::size_t>(kHoechstGemerkt, jeFaden > 1 ? jeFaden - 1 : 0));

  std::unique_ptr<Vorlauf> v(new (std::nothrow) Vorlauf);
  std::unique_ptr<Knoten> start(new (std::nothrow) Knoten);
  if (!v || !start) return true;  // no memory: nothing is walked
  v->auftrag = &auftrag;
  v->auswerter = &auswerter;
  v->plaetze = hoechstens + 1;
  v->leser.reset(new (std::nothrow) Leser[v->plaetze]);
  v->angebot.reset(new (std::nothrow) std::atomic<Statusauftrag*>[v->plaetze]);
  if (!v->leser || !v->angebot || !v->leser[0].bereiten()) return true;
  v->leser[0].tid = static_cast<pid_t>(syscall(SYS_gettid));  // the walk keeps the host's table
  for (unsigned i = 0; i < v->plaetze; ++i) v->angebot[i].store(nullptr);
  v->aktiv.store(1);
  v->wurzelFd = auftrag.fd;
  v->wurzelLaenge = auftrag.pfadLaenge;
  v->endeAmEintrag = endeAmEintrag(auftrag.fd);
  v->merkPlaetze = merkPlaetze;
  v->geraet = wurzelStatus.dev;
  v->mountBekannt = wurzelStatus.mntBekannt;
  v->mount = wurzelStatus.mnt;
  v->wachsen.store(hoechstens > anfang);
  if (auftrag.voraus > 0) v->vorausGrenze = auftrag.voraus;
  start->id = v->leser[0].neueId(*v);
  start->status = wurzelStatus.b;
  std::unique_ptr<Paarmenge> betreten;
  try {
    betreten = std::make_unique<Paarmenge>(hoechstens == 0);
  } catch (const std::bad_alloc&) {
    return true;  // no memory: nothing is walked
  }
  betreten->neu(static_cast<uint64_t>(wurzelStatus.dev), wurzelStatus.b.ino);
  v->betreten = betreten.get();
  try {
    start->pfadLaenge = auftrag.pfadLaenge;
    v->walkPfad.assign(auftrag.pfad, auftrag.pfadLaenge);
    v->walkPfad.reserve(PATH_MAX);
  } catch (...) {
    return true;
  }
  // The kernel grows a descriptor table shared by threads only after a grace
  // period, step by step: grow it once to what the walk may use, while this
  // thread is likely still alone with it.
  if (hoechstens > 0) {
    const std::size_t hoechste =
        static_cast<std::size_t>(auftrag.fd) + (std::size_t{hoechstens} + 1) * (merkPlaetze + 1) + 8;
    if (hoechste > 64 && hoechste < frei) {
      const int fd = fcntl(auftrag.fd, F_DUPFD_CLOEXEC, static_cast<int>(hoechste));
      if (fd >= 0) close(fd);
    }
  }
  Knoten* wurzel = start.release();
  VorlaufEnde ende{*v, wurzel};
  // The first reader starts the others, so that the walk reads the start
  // directory meanwhile instead of waiting for every thread to be made.
  v->nachstarten = anfang > 0 ? anfang - 1 : 0;
  if (anfang > 0) lesersStarten(*v, 1);
  return knotenLaufen(*v, *wurzel);
}

}  // namespace dust::walk
