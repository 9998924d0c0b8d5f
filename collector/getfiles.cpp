// SPDX-License-Identifier: GPL-3.0-or-later
// The file collector: walks one directory tree depth first and stores the
// selected files in the caller's record array through the host services.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/futex.h>
#include <linux/openat2.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "collector/dustfile.h"
#include "platform/kerne.h"
#include "platform/zeitstempel.h"

namespace {

// A directory text (with its final '/') or a full path must stay usable as
// one zero-terminated path of the platform.
constexpr std::size_t kPfadGrenze = PATH_MAX - 1;
// A count is a 16-bit result.
constexpr int kHoechstzahl = 32767;

enum class Auswahl { Leer, Tilde, Endung };

// The library's single data area, shared by every caller.
struct Zustand {
  const DustHostServices* dienste = nullptr;
  void* host = nullptr;
  void* files = nullptr;
  void* pfadAnzeige = nullptr;
  void* zahlAnzeige = nullptr;
  int kapazitaet = 0;
  int anzahl = 0;
  uint64_t summe = 0;
  dev_t geraet = 0;
  std::size_t offeneEbenen = 256;  // levels that keep their directory open
  Auswahl auswahl = Auswahl::Endung;
  std::string muster;
  // The directory being read, ending with '/'; each level appends its name
  // and cuts it off again, so one buffer serves the whole walk.
  char pfad[PATH_MAX + NAME_MAX + 2] = {};
  std::size_t pfadLaenge = 0;
  // One listing buffer per level of depth, made when a level is first
  // reached. Every level adds at least two bytes to the directory text, which
  // bounds the depth.
  std::unique_ptr<char[]> puffer[PATH_MAX / 2 + 2];
  std::size_t tiefsteEbene = 0;
};

Zustand g;
std::atomic<bool> gAbbruch{false};
std::atomic<bool> gLaeuft{false};

std::size_t pufferGroesse(std::size_t tiefe) { return tiefe < 16 ? 32768 : 8192; }

bool abbrechen() { return gAbbruch.load(std::memory_order_relaxed); }

void textSetzen(void* anzeige, const char* text) { g.dienste->SetText(g.host, anzeige, text); }

// Exactly 3 characters after the last '.', or the whole name without one,
// folded to upper case (ASCII letters only) and found in the pattern text.
bool endungAusgewaehlt(const char* name, std::size_t laenge) {
  const void* punkt = memrchr(name, '.', laenge);
  const char* endung = punkt ? static_cast<const char*>(punkt) + 1 : name;
  const std::size_t n = static_cast<std::size_t>(name + laenge - endung);
  if (n < 3 || n > 12) return false;
  char gross[12];
  int zeichen = 0;
  for (std::size_t i = 0; i < n; ++i) {
    char c = endung[i];
    // The pattern's own separators never belong to an extension it names.
    if (c == ' ' || c == ';' || c == '*' || c == '?') return false;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    gross[i] = c;
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++zeichen;  // UTF-8 lead or ASCII byte
  }
  if (zeichen != 3) return false;
  return memmem(g.muster.data(), g.muster.size(), gross, n) != nullptr;
}

bool nameAusgewaehlt(const char* name, std::size_t laenge) {
  if (g.auswahl == Auswahl::Tilde) return std::memchr(name, '~', laenge) != nullptr || name[laenge - 1] == '_';
  return endungAusgewaehlt(name, laenge);
}

// A file's name selects it before any status call: its full path behind a
// directory text `pfadLaenge` long fits, and the pattern names it (any name, for "*").
inline bool nameWaehlbar(const char* name, std::size_t laenge, std::size_t pfadLaenge) {
  return pfadLaenge + laenge <= kPfadGrenze && (g.auswahl == Auswahl::Leer || nameAusgewaehlt(name, laenge));
}

// What the status of a file chosen by its name must still tell: it is a file
// or a link (it may have been replaced since it was listed), and empty for "*".
inline bool statusWaehlbar(mode_t mode, int64_t groesse) {
  return (S_ISREG(mode) || S_ISLNK(mode)) && (g.auswahl != Auswahl::Leer || groesse == 0);
}

// "." and "..": every listing holds them, no walk enters them.
inline bool punktEintrag(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The entry's type. Where the file system leaves it unknown the status call
// that tells it fills `st` (`hatStatus`); DT_UNKNOWN when that call fails.
inline unsigned char eintragTyp(int fd, const struct dirent64* eintrag, struct stat& st, bool& hatStatus) {
  hatStatus = false;
  if (eintrag->d_type != DT_UNKNOWN) return eintrag->d_type;
  if (fstatat(fd, eintrag->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
  hatStatus = true;
  return static_cast<unsigned char>(IFTODT(st.st_mode));
}

// A listed directory the walk may enter: still a directory, on the walk's file system.
inline bool betretbar(int fd, const char* name, struct stat& st, bool hatStatus) {
  if (!hatStatus && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_dev == g.geraet;
}

// Whether a listed non-directory entry of a directory text `pfadLaenge` long
// is a selected file; `st` then holds its status.
bool dateiGewaehlt(int fd, const char* name, std::size_t laenge, unsigned char typ, std::size_t pfadLaenge,
                   struct stat& st, bool hatStatus) {
  // Sockets, FIFOs and device nodes are no files in the user's sense.
  if (typ != DT_REG && typ != DT_LNK) return false;
  if (!nameWaehlbar(name, laenge, pfadLaenge)) return false;
  if (!hatStatus && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return statusWaehlbar(st.st_mode, static_cast<int64_t>(st.st_size));
}

void zahlZeigen() {
  char text[16];
  char* p = text + sizeof text;
  *--p = '\0';
  unsigned n = static_cast<unsigned>(g.anzahl);
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  textSetzen(g.zahlAnzeige, p);
}

void pfadZeigen() {
  // The display shows the directory without its final '/'; the root stays "/".
  const std::size_t ende = g.pfadLaenge > 1 ? g.pfadLaenge - 1 : g.pfadLaenge;
  const char alt = g.pfad[ende];
  g.pfad[ende] = '\0';
  textSetzen(g.pfadAnzeige, g.pfad);
  g.pfad[ende] = alt;
}

// Appends a subdirectory's name and '/' to g.pfad; returns the length to
// cut it back to.
std::size_t pfadBetreten(const char* name, std::size_t laenge) {
  const std::size_t vorher = g.pfadLaenge;
  std::memcpy(g.pfad + vorher, name, laenge);
  g.pfad[vorher + laenge] = '/';
  g.pfadLaenge = vorher + laenge + 1;
  return vorher;
}

// Stores a file of the directory in g.pfad as the next record; both walks
// end here.
void ablegen(DustRecord& satz) {
  satz.dir = g.pfad;
  satz.dir_len = static_cast<uint32_t>(g.pfadLaenge);
  // A record the host leaves out takes no place and adds nothing to the total.
  if (!g.dienste->StoreRecord(g.host, g.files, g.anzahl + 1, &satz)) return;
  ++g.anzahl;
  g.summe += satz.size;
  zahlZeigen();
}

void speichern(const char* name, std::size_t laenge, const struct stat& st) {
  DustRecord satz{};
  satz.name = name;
  satz.name_len = static_cast<uint32_t>(laenge);
  satz.size = static_cast<uint64_t>(st.st_size);
  dust::zeitstempelTexte(st.st_mtim.tv_sec, satz.datum, satz.uhrzeit);
  ablegen(satz);
}

// Opens the directory in g.pfad again after its descriptor was given up,
// checks that it is still the same one and goes on at `weiter`.
int wiederOeffnen(ino_t ino, off_t weiter) {
  const char alt = g.pfad[g.pfadLaenge];
  g.pfad[g.pfadLaenge] = '\0';
  const int fd = open(g.pfad, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  g.pfad[g.pfadLaenge] = alt;
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_dev != g.geraet || st.st_ino != ino || lseek(fd, weiter, SEEK_SET) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Walks the directory in g.pfad; `fd` is its open descriptor (closed here)
// or -1 when it could not be opened: the level then shows its text and lists
// nothing. `ino` identifies the directory when it must be opened again.
void verzeichnisLaufen(int fd, std::size_t tiefe, ino_t ino) {
  if (abbrechen()) {
    if (fd >= 0) close(fd);
    return;
  }
  pfadZeigen();
  if (fd < 0) return;

  if (!g.puffer[tiefe]) {
    g.puffer[tiefe].reset(new (std::nothrow) char[pufferGroesse(tiefe)]);
    if (!g.puffer[tiefe]) {  // no memory: the level lists nothing
      close(fd);
      return;
    }
    if (tiefe > g.tiefsteEbene) g.tiefsteEbene = tiefe;
  }
  char* puffer = g.puffer[tiefe].get();
  const std::size_t groesse = pufferGroesse(tiefe);
  // Deep levels give up their descriptor while a subdirectory is walked, so
  // the depth of a tree is not bound by the number of open files.
  const bool freigeben = tiefe >= g.offeneEbenen;

  for (;;) {
    const ssize_t gelesen = getdents64(fd, puffer, groesse);
    if (gelesen <= 0) break;
    // Where the next read of this level starts, behind the last entry read;
    // found once per read, when a subdirectory first needs it.
    off_t weiter = 0;
    bool weiterBekannt = false;
    for (ssize_t pos = 0; pos < gelesen;) {
      const auto* eintrag = reinterpret_cast<const struct dirent64*>(puffer + pos);
      pos += eintrag->d_reclen;
      if (g.anzahl >= g.kapazitaet || abbrechen()) {
        close(fd);
        return;
      }

      const char* name = eintrag->d_name;
      if (punktEintrag(name)) continue;
      const std::size_t laenge = std::strlen(name);

      struct stat st;
      bool hatStatus;
      const unsigned char typ = eintragTyp(fd, eintrag, st, hatStatus);
      if (typ == DT_UNKNOWN) continue;

      if (typ == DT_DIR) {
        if (!betretbar(fd, name, st, hatStatus)) continue;  // gone, or another file system
        if (g.pfadLaenge + laenge + 1 > kPfadGrenze) continue;  // too long to be used
        const int unter = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (freigeben) {
          for (ssize_t p = 0; !weiterBekannt && p < gelesen;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(puffer + p);
            weiter = e->d_off;
            p += e->d_reclen;
            weiterBekannt = p >= gelesen;
          }
          close(fd);
        }
        const std::size_t vorher = pfadBetreten(name, laenge);
        verzeichnisLaufen(unter, tiefe + 1, st.st_ino);
        g.pfadLaenge = vorher;
        if (freigeben && (fd = wiederOeffnen(ino, weiter)) < 0) return;
        continue;
      }

      if (dateiGewaehlt(fd, name, laenge, typ, g.pfadLaenge, st, hatStatus)) speichern(name, laenge, st);
    }
  }
  close(fd);
}

// ---------------------------------------------------------------------------
// The parallel walk. Reader threads list directories ahead of the walk and
// keep of each only what the walk can use: its selected files (with size and
// time texts) and its subdirectories, in listing order. The calling thread
// walks these lists depth first exactly as the sequential walk walks the
// listings, so records, displays and their order are the same; it alone
// talks to the host.
//
// Hand-over: every thread has a queue of directories nobody has read yet. A
// reader takes its own newest first (so it goes depth first, like the walk)
// and, when it has none, the oldest of another's. Whoever takes a directory
// claims it with one compare-and-swap on its state, so the walk can read a
// directory itself the moment it needs one nobody has taken, without
// searching the queues; the stale queue entry is dropped when it comes up.
// Readers sleep only when there is nothing to take and nothing to help with.
//
// A big listing is shared: the status calls of one read of its entries are
// split in chunks among idle threads (the walk included, when it waits for
// that directory), and the results are used in listing order.
//
// Reads in flight follow the disk: readers start at the number of cores; a
// reader that finds its reads blocking (it sleeps inside them) adds readers,
// up to a bound. Read-ahead is bounded by a number of directories and bytes.

constexpr std::size_t kLesePuffer = 32768;
// The most entries one read of kLesePuffer bytes can give (24 bytes each at least).
constexpr std::size_t kHoechstEintraege = kLesePuffer / 24 + 1;
constexpr uint32_t kStueck = 32;       // status calls per shared chunk
constexpr uint32_t kTeilenAb = 2 * kStueck;  // a read with fewer is not shared
constexpr unsigned kProbeAlle = 8;     // a reader samples every so many of its reads
constexpr auto kPlattenWarten = std::chrono::microseconds(300);  // a read that slept this long waited for the disk
constexpr std::size_t kVorausVerzeichnisse = 65536;
constexpr std::size_t kVorausBytes = std::size_t{64} << 20;

enum Stand : uint32_t { Offen, Geholt, Fertig };

// One directory of the walk. Its items are packed one after another:
//   'F' u16 name length, u64 size, 8 + 5 bytes date and time, name bytes
//   'D' the child's Knoten*
// Offsets within a file item; the name follows its fixed part.
constexpr std::size_t kLaengeBei = 1, kGroesseBei = 3, kDatumBei = 11, kUhrzeitBei = 19, kDateiKopf = 24;
static_assert(kDateiKopf == kUhrzeitBei + 5);
struct Knoten {
  Knoten* eltern = nullptr;
  uint64_t id = 0, elternId = 0;  // never reused within a walk, unlike addresses
  std::string name;    // entry name below the parent
  std::string pfad;    // directory text with its final '/', set when it is read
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
};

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

void futexWarten(std::atomic<uint32_t>& wort, uint32_t wert, long nanosekunden) {
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
  timespec frist{0, nanosekunden};
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&wort), FUTEX_WAIT_PRIVATE, wert, &frist, nullptr, 0);
}

void futexWecken(std::atomic<uint32_t>& wort) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&wort), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// What a status call told of one entry.
struct Befund {
  bool ok = false;
  mode_t mode = 0;
  dev_t dev = 0;
  int64_t groesse = 0;
  int64_t mzeit = 0;
};

void statusLesen(int fd, const struct dirent64* e, Befund& b) {
  struct stat st;
  b.ok = fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!b.ok) return;
  b.mode = st.st_mode;
  b.dev = st.st_dev;
  b.groesse = static_cast<int64_t>(st.st_size);
  b.mzeit = static_cast<int64_t>(st.st_mtim.tv_sec);
}

// The status calls of one read of a big listing, offered to idle threads.
struct Statusauftrag {
  int fd = -1;
  const struct dirent64* const* eintraege = nullptr;
  Befund* befunde = nullptr;
  uint32_t n = 0;
  std::atomic<uint32_t> naechster{0};  // first entry of the next chunk to claim
  std::atomic<uint32_t> erledigt{0};   // entries whose status is in befunde
  std::atomic<uint32_t> helfer{0};     // threads that may still touch the order
  std::atomic<bool> wartet{false};     // the owner sleeps until erledigt reaches n
};

// Claims chunks of the order until none is left.
bool abarbeiten(Statusauftrag& a) {
  bool etwas = false;
  for (;;) {
    const uint32_t von = a.naechster.fetch_add(kStueck, std::memory_order_relaxed);
    if (von >= a.n) return etwas;
    const uint32_t bis = std::min(von + kStueck, a.n);
    for (uint32_t i = von; i < bis; ++i) statusLesen(a.fd, a.eintraege[i], a.befunde[i]);
    if (a.erledigt.fetch_add(bis - von) + (bis - von) == a.n && a.wartet.load()) futexWecken(a.erledigt);
    etwas = true;
  }
}

// One thread's own part of the pool: its queue, its buffers, its order.
struct alignas(64) Leser {
  Drehsperre sperre;
  std::deque<Knoten*> schlange;  // under sperre
  std::unique_ptr<char[]> puffer;
  std::unique_ptr<const struct dirent64*[]> kandidaten;
  std::unique_ptr<Befund[]> befunde;
  Statusauftrag auftrag;
  std::vector<Knoten*> neue;
  // The directory this thread read last stays open, so that its children
  // are opened by their name alone, not through the whole path.
  int merkFd = -1;
  uint64_t merkId = 0;
  unsigned bisProbe = kProbeAlle;

  bool bereiten() {
    puffer.reset(new (std::nothrow) char[kLesePuffer]);
    kandidaten.reset(new (std::nothrow) const struct dirent64*[kHoechstEintraege]);
    befunde.reset(new (std::nothrow) Befund[kHoechstEintraege]);
    try {
      neue.reserve(kHoechstEintraege);
    } catch (...) {
    }
    return puffer && kandidaten && befunde;
  }
  void merkSchliessen() {
    if (merkFd >= 0) close(merkFd);
    merkFd = -1;
    merkId = 0;
  }
};

struct Vorlauf {
  // Slot 0 is the walk's own (for the directories it reads itself), 1 … the readers'.
  std::unique_ptr<Leser[]> leser;
  std::unique_ptr<std::atomic<Statusauftrag*>[]> angebot;  // one slot per thread
  unsigned plaetze = 0;                 // slots made: 1 + the most readers
  std::atomic<unsigned> aktiv{0};       // slots in use: 1 + readers started
  std::atomic<long> wartend{0};         // queue entries, stale ones included
  std::atomic<int> angebote{0};         // orders on offer
  std::atomic<int> schlafend{0};
  std::mutex schlafM;
  std::condition_variable schlafC;
  // Directories taken and not yet walked, and the bytes of their items.
  std::atomic<std::size_t> voraus{0}, vorausBytes{0};
  std::size_t vorausGrenze = kVorausVerzeichnisse;
  std::atomic<bool> gedrosselt{false};
  std::atomic<bool> halt{false};
  std::atomic<bool> ohneOpenat2{false};
  std::atomic<Knoten*> erwartet{nullptr};  // the directory the walk waits for
  std::atomic<uint32_t> weckruf{0};        // the walk's futex word
  std::atomic<uint64_t> naechsteId{1};
  int wurzelFd = -1;
  std::size_t wurzelLaenge = 0;  // length of the start directory text
  bool merken = true;            // the descriptor bound leaves room for a kept directory
  // More readers while reads wait for the disk.
  std::mutex wachsM;
  std::vector<std::thread> faeden;  // under wachsM
  unsigned schritt = 1;
  std::atomic<bool> wachsen{false};
  std::atomic<unsigned> proben{0}, blockiert{0};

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
  void weckeWalk() {
    weckruf.fetch_add(1);
    futexWecken(weckruf);
  }
};

void leserLaufen(Vorlauf* v, unsigned platz);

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

// Opens the directory of k below the start directory, through no link and no
// mount point: one path lookup and no status call. Relative to the parent
// when this thread still holds it open.
int knotenOeffnen(Vorlauf& v, Leser& l, const Knoten& k) {
  int basis = v.wurzelFd;
  const char* relativ = k.pfad.c_str() + v.wurzelLaenge;
  if (l.merkFd >= 0 && l.merkId == k.elternId) {
    basis = l.merkFd;
    relativ = k.name.c_str();
  }
  int fd = -1;
  if (!v.ohneOpenat2.load(std::memory_order_relaxed)) {
    open_how wie{};
    wie.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    wie.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
    fd = static_cast<int>(syscall(SYS_openat2, basis, relativ, &wie, sizeof wie));
    if (fd >= 0) return fd;
    if (errno == ENOSYS || errno == EPERM || errno == EINVAL) {
      v.ohneOpenat2.store(true, std::memory_order_relaxed);
    } else if (errno == EXDEV) {
      // A mount of the walk's own file system (a bind mount): the listing
      // saw its device, so it is entered like find -xdev enters it.
      wie.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
      fd = static_cast<int>(syscall(SYS_openat2, basis, relativ, &wie, sizeof wie));
    } else {
      return -1;
    }
  }
  if (fd < 0 && v.ohneOpenat2.load(std::memory_order_relaxed))
    fd = openat(basis, relativ, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  // Without the resolve flags only the directory itself can tell.
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_dev != g.geraet) {
    close(fd);
    return -1;
  }
  return fd;
}

// Puts the new subdirectories into this thread's queue, the first listed on
// top, and wakes sleeping readers for them.
void bekanntGeben(Vorlauf& v, Leser& l) {
  if (l.neue.empty()) return;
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

// The status of the candidates of one read: offered to the others when it is
// long (a reader looks for offers before it takes its next directory, so a
// big listing is read by all that come free meanwhile), else done here.
void statusRunde(Vorlauf& v, Leser& l, int fd, uint32_t n) {
  if (n < kTeilenAb || v.aktiv.load(std::memory_order_relaxed) < 2) {
    for (uint32_t i = 0; i < n; ++i) statusLesen(fd, l.kandidaten[i], l.befunde[i]);
    return;
  }
  Statusauftrag& a = l.auftrag;
  a.fd = fd;
  a.eintraege = l.kandidaten.get();
  a.befunde = l.befunde.get();
  a.n = n;
  a.naechster.store(0, std::memory_order_relaxed);
  a.erledigt.store(0, std::memory_order_relaxed);
  a.wartet.store(false, std::memory_order_relaxed);
  const unsigned platz = static_cast<unsigned>(&l - v.leser.get());
  v.angebot[platz].store(&a, std::memory_order_release);
  v.angebote.fetch_add(1);
  v.weckeLeser(static_cast<long>(n / kStueck));
  if (v.erwartet.load() != nullptr) v.weckeWalk();
  abarbeiten(a);
  v.angebot[platz].store(nullptr);
  v.angebote.fetch_sub(1);
  // The chunks others still work on: a short spin, then sleep, so that a
  // helper waiting for the disk does not cost a busy core (on two cores it
  // would be half the machine).
  for (unsigned runde = 0; runde < 64 && a.erledigt.load(std::memory_order_acquire) < n; ++runde) drehen();
  if (a.erledigt.load(std::memory_order_acquire) < n) {
    a.wartet.store(true);
    for (uint32_t e; (e = a.erledigt.load()) < n;) futexWarten(a.erledigt, e, 1000 * 1000);
  }
  unsigned runde = 0;
  while (a.helfer.load(std::memory_order_acquire) != 0) kurzWarten(runde);
}

// Works on another thread's order, if one is on offer.
bool helfen(Vorlauf& v) {
  if (v.angebote.load(std::memory_order_relaxed) <= 0) return false;
  bool etwas = false;
  const unsigned n = v.aktiv.load();
  for (unsigned i = 0; i < n; ++i) {
    Statusauftrag* a = v.angebot[i].load(std::memory_order_acquire);
    if (a == nullptr) continue;
    a->helfer.fetch_add(1);
    // Only an order still on offer is touched: its owner waits for its helpers.
    if (v.angebot[i].load() == a && a->naechster.load(std::memory_order_relaxed) < a->n) etwas |= abarbeiten(*a);
    a->helfer.fetch_sub(1, std::memory_order_release);
  }
  return etwas;
}

// Lists the directory of k into its items; k belongs to the caller (a reader
// or the walk) until it is marked Fertig.
void knotenLesen(Vorlauf& v, Leser& l, Knoten& k) {
  if (k.eltern != nullptr) {
    try {
      k.pfad.reserve(k.eltern->pfad.size() + k.name.size() + 1);
      k.pfad = k.eltern->pfad;
      k.pfad += k.name;
      k.pfad += '/';
    } catch (...) {
      k.pfad.clear();
    }
  }
  const int fd = k.eltern == nullptr ? v.wurzelFd : k.pfad.empty() ? -1 : knotenOeffnen(v, l, k);
  if (fd < 0) return;
  const std::size_t pfadLaenge = k.pfad.size();
  bool ende = false;
  while (!ende) {
    const ssize_t gelesen = getdents64(fd, l.puffer.get(), kLesePuffer);
    if (gelesen <= 0) break;
    if (v.halt.load(std::memory_order_relaxed) || abbrechen()) break;
    // The entries that need their status: directories (is it still one, on
    // the walk's file system?), files the name selects (or every file, for
    // "*"), and entries of unknown type.
    uint32_t n = 0;
    for (ssize_t pos = 0; pos < gelesen;) {
      const auto* eintrag = reinterpret_cast<const struct dirent64*>(l.puffer.get() + pos);
      pos += eintrag->d_reclen;
      const char* name = eintrag->d_name;
      if (punktEintrag(name)) continue;
      const unsigned char typ = eintrag->d_type;
      if (typ == DT_REG || typ == DT_LNK) {
        if (!nameWaehlbar(name, std::strlen(name), pfadLaenge)) continue;
      } else if (typ != DT_DIR && typ != DT_UNKNOWN) {
        continue;  // sockets, FIFOs and device nodes are no files in the user's sense
      }
      l.kandidaten[n++] = eintrag;
    }
    statusRunde(v, l, fd, n);

    for (uint32_t i = 0; i < n && !ende; ++i) {
      const Befund& b = l.befunde[i];
      if (!b.ok) continue;
      const auto* eintrag = l.kandidaten[i];
      const char* name = eintrag->d_name;
      const std::size_t laenge = std::strlen(name);
      if (S_ISDIR(b.mode)) {
        if (b.dev != g.geraet) continue;                        // another file system
        if (pfadLaenge + laenge + 1 > kPfadGrenze) continue;  // too long to be used
        auto* kind = new (std::nothrow) Knoten;
        if (kind == nullptr) continue;
        try {
          kind->name.assign(name, laenge);
        } catch (...) {
          delete kind;
          continue;
        }
        kind->eltern = &k;
        kind->id = v.naechsteId.fetch_add(1, std::memory_order_relaxed);
        kind->elternId = k.id;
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
        continue;
      }
      if (!statusWaehlbar(b.mode, b.groesse)) continue;
      // An entry of unknown type is judged by its name only now.
      if (eintrag->d_type == DT_UNKNOWN && !nameWaehlbar(name, laenge, pfadLaenge)) continue;

      char kopf[kDateiKopf];
      kopf[0] = 'F';
      const auto n16 = static_cast<uint16_t>(laenge);
      const auto groesse = static_cast<uint64_t>(b.groesse);
      std::memcpy(kopf + kLaengeBei, &n16, 2);
      std::memcpy(kopf + kGroesseBei, &groesse, 8);
      dust::zeitstempelTexte(static_cast<time_t>(b.mzeit), kopf + kDatumBei, kopf + kUhrzeitBei);
      const std::size_t vorher = k.belegt;
      if (!k.anhaengen(kopf, sizeof kopf) || !k.anhaengen(name, laenge)) {
        k.belegt = vorher;
        ende = true;
        break;
      }
    }
    // The subdirectories of a long listing are offered read by read.
    bekanntGeben(v, l);
  }
  if (fd == v.wurzelFd) return;
  if (v.merken && k.kinder > 0) {
    l.merkSchliessen();
    l.merkFd = fd;
    l.merkId = k.id;
  } else {
    close(fd);
  }
}

// Hands a directory that has been read over to the walk.
void abschliessen(Vorlauf& v, Knoten& k) {
  k.gewicht = k.platz + k.kinder * sizeof(Knoten);
  v.vorausBytes.fetch_add(k.gewicht, std::memory_order_relaxed);
  k.stand.store(Fertig);
  if (v.erwartet.load() == &k) v.weckeWalk();
}

// Takes an unread directory for this slot: its own newest, else another's
// oldest. nullptr when there is none, or when read-ahead is at its bound.
Knoten* nehmen(Vorlauf& v, unsigned platz) {
  const unsigned n = v.aktiv.load(std::memory_order_relaxed);
  for (unsigned i = 0; i < n; ++i) {
    Leser& l = v.leser[(platz + i) % n];
    for (;;) {
      if (v.ueberGrenze()) {
        v.gedrosselt.store(true);
        return nullptr;
      }
      Knoten* k = nullptr;
      {
        std::lock_guard<Drehsperre> sperre(l.sperre);
        if (l.schlange.empty()) break;
        if (i == 0) {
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
  return nullptr;
}

// A sampled read that slept inside its system calls waited for the disk;
// when half of the recent samples did, more reads are put in flight.
void probeAuswerten(Vorlauf& v, long schlaefeVorher, std::chrono::steady_clock::time_point anfang) {
  struct rusage r {};
  if (getrusage(RUSAGE_THREAD, &r) != 0) return;
  // A short sleep is a lock of the kernel's (a page fault, say), not the disk.
  const bool gewartet = r.ru_nvcsw > schlaefeVorher && std::chrono::steady_clock::now() - anfang > kPlattenWarten;
  const unsigned blockiert = v.blockiert.fetch_add(gewartet ? 1 : 0) + (gewartet ? 1 : 0);
  const unsigned proben = v.proben.fetch_add(1) + 1;
  if (proben < 8) return;
  if (2 * blockiert >= proben) {
    v.proben.store(0);
    v.blockiert.store(0);
    lesersStarten(v, v.schritt);
  } else if (proben >= 64) {
    v.proben.store(0);
    v.blockiert.store(0);
  }
}

void leserLaufen(Vorlauf* v, unsigned platz) {
  Leser& l = v->leser[platz];
  for (;;) {
    if (v->halt.load()) break;
    if (helfen(*v)) continue;
    if (Knoten* k = nehmen(*v, platz)) {
      long schlaefe = -1;
      std::chrono::steady_clock::time_point anfang;
      if (v->wachsen.load(std::memory_order_relaxed) && --l.bisProbe == 0) {
        l.bisProbe = kProbeAlle;
        struct rusage r {};
        if (getrusage(RUSAGE_THREAD, &r) == 0) schlaefe = r.ru_nvcsw;
        anfang = std::chrono::steady_clock::now();
      }
      knotenLesen(*v, l, *k);
      abschliessen(*v, *k);
      if (schlaefe >= 0) probeAuswerten(*v, schlaefe, anfang);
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
      uint16_t n;
      std::memcpy(&n, k->daten + pos + kLaengeBei, 2);
      pos += kDateiKopf + n;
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
    if (k.stand.load() == Fertig || abbrechen()) break;
    if (helfen(v)) continue;
    // Woken when a reader finishes it; the timeout serves a cancel.
    futexWarten(v.weckruf, wort, 5 * 1000 * 1000);
  }
  v.erwartet.store(nullptr);
  return k.stand.load(std::memory_order_acquire) == Fertig;
}

// The walk of one directory over its read-ahead list, in the calling thread;
// false when the whole walk ends (cancel or full array).
bool knotenLaufen(Vorlauf& v, Knoten& k) {
  if (abbrechen()) return false;
  pfadZeigen();
  if (k.stand.load(std::memory_order_acquire) != Fertig) {
    uint32_t offen = Offen;
    if (k.stand.compare_exchange_strong(offen, Geholt)) {
      // Nobody has taken it yet: reading it here is quicker than waiting
      // until a reader comes to it.
      v.voraus.fetch_add(1, std::memory_order_relaxed);
      knotenLesen(v, v.leser[0], k);
      abschliessen(v, k);
    } else if (!aufLeserWarten(v, k)) {
      return false;
    }
  }
  while (k.weiter < k.belegt) {
    if (g.anzahl >= g.kapazitaet || abbrechen()) return false;
    const char* p = k.daten + k.weiter;
    if (*p == 'D') {
      Knoten* kind;
      std::memcpy(&kind, p + 1, sizeof kind);
      const std::size_t vorher = pfadBetreten(kind->name.data(), kind->name.size());
      const bool weiterLaufen = knotenLaufen(v, *kind);
      g.pfadLaenge = vorher;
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
    uint16_t n;
    uint64_t groesse;
    std::memcpy(&n, p + kLaengeBei, 2);
    std::memcpy(&groesse, p + kGroesseBei, 8);
    DustRecord satz{};
    satz.name = p + kDateiKopf;
    satz.name_len = n;
    satz.size = groesse;
    std::memcpy(satz.datum, p + kDatumBei, 8);
    std::memcpy(satz.uhrzeit, p + kUhrzeitBei, 5);
    k.weiter += kDateiKopf + n;
    ablegen(satz);
  }
  return true;
}

// How many reader threads: as many as the cores this process may run on at
// the start (none on a single core: the walk reads alone), and up to four
// times as many (at least 16, at most 64) while the reads wait for the disk.
// DUSTFILE_THREADS=n fixes the number (1 means the sequential walk);
// DUSTFILE_MAXTHREADS=n sets the bound.
struct Leserzahl {
  unsigned anfang = 1, hoechstens = 1;
};

unsigned zahlAus(const char* name) {
  if (const char* wert = std::getenv(name)) {
    const long n = std::strtol(wert, nullptr, 10);
    if (n >= 1) return n > 64 ? 64u : static_cast<unsigned>(n);
  }
  return 0;
}

Leserzahl leserZahl() {
  if (const unsigned n = zahlAus("DUSTFILE_THREADS")) return {n, n};
  const auto kerne = static_cast<unsigned>(dust::nutzbareKerne());
  if (kerne <= 1) return {1, 1};
  Leserzahl z;
  z.anfang = std::min(kerne, 64u);
  z.hoechstens = std::min(64u, std::max(16u, 4 * kerne));
  if (const unsigned n = zahlAus("DUSTFILE_MAXTHREADS")) z.hoechstens = std::max(n, z.anfang);
  return z;
}

// Ends the readers and frees what is left of the tree, also when a host
// callback throws.
struct VorlaufEnde {
  Vorlauf& v;
  Knoten* wurzel;
  bool schliessen = false;  // the start directory's descriptor is the walk's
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
    }
    v.leser[0].merkSchliessen();
    if (schliessen) close(v.wurzelFd);
  }
};

// Walks the start directory (fd open) with reader threads; false when no
// reader could be started, so that the caller walks it itself.
bool parallelLaufen(int fd, const Leserzahl& zahl, bool merken) {
  // Without memory for the pool the caller walks sequentially.
  std::unique_ptr<Vorlauf> v(new (std::nothrow) Vorlauf);
  std::unique_ptr<Knoten> start(new (std::nothrow) Knoten);
  if (!v || !start) return false;
  v->plaetze = zahl.hoechstens + 1;
  v->leser.reset(new (std::nothrow) Leser[v->plaetze]);
  v->angebot.reset(new (std::nothrow) std::atomic<Statusauftrag*>[v->plaetze]);
  if (!v->leser || !v->angebot || !v->leser[0].bereiten()) return false;
  for (unsigned i = 0; i < v->plaetze; ++i) v->angebot[i].store(nullptr);
  v->aktiv.store(1);
  v->wurzelFd = fd;
  v->wurzelLaenge = g.pfadLaenge;
  v->merken = merken;
  v->schritt = zahl.anfang;
  v->wachsen.store(zahl.hoechstens > zahl.anfang);
  if (const unsigned n = zahlAus("DUSTFILE_READAHEAD")) v->vorausGrenze = n;  // for tests
  start->id = v->naechsteId.fetch_add(1);
  try {
    start->pfad.assign(g.pfad, g.pfadLaenge);
  } catch (...) {
    return false;
  }
  Knoten* wurzel = start.release();
  {
    VorlaufEnde ende{*v, wurzel};
    if (!lesersStarten(*v, zahl.anfang)) return false;
    ende.schliessen = true;
    knotenLaufen(*v, *wurzel);
  }
  return true;
}

void aufraeumen() {
  for (std::size_t i = 0; i <= g.tiefsteEbene; ++i) g.puffer[i].reset();
  g.tiefsteEbene = 0;
  g.dienste = nullptr;
  gLaeuft.store(false);
}

}  // namespace

extern "C" int16_t GETFILES(const DustHostServices* services, void* host, const void* StartDir, void* Files,
                            const void* Pattern, void* PathDisplay, void* CountDisplay, int16_t StartCount,
                            uint64_t* TotalSize) {
  // One walk at a time: a second call while one runs would overwrite the
  // state the running walk depends on, so it stores nothing.
  if (services == nullptr || gLaeuft.exchange(true)) return StartCount;

  g.dienste = services;
  g.host = host;
  g.summe = TotalSize ? *TotalSize : 0;

  // The start directory; empty means the root, and it always ends with '/'.
  const char* start = services->StringText(host, StartDir);
  std::size_t n = start ? strnlen(start, kPfadGrenze + 1) : 0;
  bool zuLang = n > kPfadGrenze;
  if (!zuLang) {
    std::memcpy(g.pfad, start, n);
    if (n == 0 || g.pfad[n - 1] != '/') {
      if (n + 1 > kPfadGrenze) zuLang = true;
      g.pfad[n++] = '/';
    }
  }
  g.pfadLaenge = n;

  const char* muster = services->StringText(host, Pattern);
  try {
    g.muster.assign(muster ? muster : "");
  } catch (...) {
    g.muster.clear();  // no memory for the pattern: nothing is selected
  }
  g.auswahl = g.muster == "*" ? Auswahl::Leer : g.muster == "?" ? Auswahl::Tilde : Auswahl::Endung;

  g.pfadAnzeige = PathDisplay;
  g.zahlAnzeige = CountDisplay;
  gAbbruch.store(false);
  g.anzahl = StartCount;

  int16_t unten = 0, oben = -1;
  services->ArrayBounds(host, Files, 1, &unten, &oben);
  g.files = Files;
  g.kapazitaet = static_cast<int>(oben) - static_cast<int>(unten) + 1;
  if (g.kapazitaet > kHoechstzahl) g.kapazitaet = kHoechstzahl;
  // A negative start would store in front of the array: store nothing.
  if (StartCount < 0) g.kapazitaet = StartCount;

  if (!zuLang) {
    g.pfad[g.pfadLaenge] = '\0';
    int fd = open(g.pfad, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) != 0) {
      close(fd);
      fd = -1;
    }
    g.geraet = st.st_dev;
    // Keep a quarter of the process's descriptors at most for the walk.
    struct rlimit grenze {};
    std::size_t offen = 256;
    if (getrlimit(RLIMIT_NOFILE, &grenze) == 0 && grenze.rlim_cur != RLIM_INFINITY && grenze.rlim_cur / 4 < offen)
      offen = static_cast<std::size_t>(grenze.rlim_cur / 4);
    g.offeneEbenen = offen < 4 ? 4 : offen;
    // Reader threads pay off only with a second core, and only when there is
    // something to store. Each thread (the walk too) holds the directory it
    // reads and the one it read last; with less room only the first.
    Leserzahl zahl = leserZahl();
    const bool merken = (zahl.hoechstens + 1) * 2 + 1 <= g.offeneEbenen;
    if (!merken) {
      zahl.hoechstens = std::min<unsigned>(zahl.hoechstens, static_cast<unsigned>(g.offeneEbenen - 2));
      zahl.anfang = std::min(zahl.anfang, zahl.hoechstens);
    }
    try {
      if (fd < 0 || zahl.anfang < 2 || g.anzahl >= g.kapazitaet || !parallelLaufen(fd, zahl, merken))
        verzeichnisLaufen(fd, 0, st.st_ino);
    } catch (...) {
      // An exception of the host's callbacks goes back to the host, but the
      // library must stay usable for the next call.
      if (TotalSize) *TotalSize = g.summe;
      aufraeumen();
      throw;
    }
  }

  if (TotalSize) *TotalSize = g.summe;
  const auto ergebnis = static_cast<int16_t>(g.anzahl);
  aufraeumen();
  return ergebnis;
}

extern "C" void CANCELGETFILES(void) { gAbbruch.store(true); }
