// SPDX-License-Identifier: GPL-3.0-or-later
// The file collector: walks one directory tree depth first and stores the
// selected files in the caller's record array through the host services.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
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
  if (pfadLaenge + laenge > kPfadGrenze) return false;
  // The name decides before any status call where it can.
  if (g.auswahl != Auswahl::Leer && !nameAusgewaehlt(name, laenge)) return false;
  if (!hatStatus && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (g.auswahl == Auswahl::Leer && st.st_size != 0) return false;
  // The entry may have been replaced since it was listed.
  return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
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
  ++g.anzahl;
  g.dienste->StoreRecord(g.host, g.files, g.anzahl, &satz);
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
// The parallel walk. Reader threads list directories ahead of the walk, always
// the earliest directory in depth-first order that nobody reads yet, and keep
// of each only what the walk can use: its selected files (with size and time
// texts) and its subdirectories, in listing order. The calling thread walks
// these lists depth first exactly as the sequential walk walks the listings,
// so records, displays and their order are the same; it alone talks to the
// host. Read-ahead is bounded by a number of directories and of bytes.

constexpr std::size_t kVorausVerzeichnisse = 4096;
constexpr std::size_t kVorausBytes = std::size_t{32} << 20;
constexpr std::size_t kLesePuffer = 32768;

enum class Stand : unsigned char { Offen, Geholt, Fertig };

// One directory of the walk. Its items are packed one after another:
//   'F' u16 name length, u64 size, 8 + 5 bytes date and time, name bytes
//   'D' the child's Knoten*
// Offsets within a file item; the name follows its fixed part.
constexpr std::size_t kLaengeBei = 1, kGroesseBei = 3, kDatumBei = 11, kUhrzeitBei = 19, kDateiKopf = 24;
static_assert(kDateiKopf == kUhrzeitBei + 5);
struct Knoten {
  Knoten* eltern = nullptr;
  uint32_t tiefe = 0;  // 0 for the start directory
  uint32_t index = 0;  // position among the parent's subdirectories
  ino_t ino = 0;
  std::string name;    // entry name below the parent
  std::string pfad;    // directory text with its final '/', set when a reader takes it
  char* daten = nullptr;
  std::size_t belegt = 0, platz = 0;
  std::size_t weiter = 0;  // the walk's position in the items
  uint32_t kinder = 0;
  std::size_t gewicht = 0;  // bytes held for the walk: items and the children's nodes
  std::atomic<Stand> stand{Stand::Offen};  // changed under the pool's mutex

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

// Depth-first (preorder) order of two directories of the tree.
struct Vorher {
  bool operator()(const Knoten* a, const Knoten* b) const {
    const Knoten *x = a, *y = b;
    while (x->tiefe > y->tiefe) x = x->eltern;
    while (y->tiefe > x->tiefe) y = y->eltern;
    if (x == y) return a->tiefe < b->tiefe;  // an ancestor comes first
    while (x->eltern != y->eltern) {
      x = x->eltern;
      y = y->eltern;
    }
    return x->index < y->index;
  }
};

struct Vorlauf {
  std::mutex m;
  std::condition_variable arbeit;  // readers wait for a directory to read
  std::condition_variable bereit;  // the walk waits for its next directory
  std::set<Knoten*, Vorher> offen; // known, not yet taken by a reader
  Knoten* erwartet = nullptr;      // the directory the walk waits for
  // Directories taken and not yet walked, and the bytes of their items.
  std::atomic<std::size_t> voraus{0}, vorausBytes{0};
  std::atomic<int> wartende{0};
  std::atomic<bool> halt{false};
  std::atomic<bool> ohneOpenat2{false};
  int wurzelFd = -1;
  std::size_t wurzelLaenge = 0;    // length of the start directory text
  int rest = 0;                    // records the walk can still store
  std::vector<std::thread> leser;
  // The walk's own listing buffer, for a directory no reader has taken yet.
  std::unique_ptr<char[]> eigenerPuffer;
  std::vector<Knoten*> eigeneNeue;

  bool darfNehmen() const {
    if (offen.empty()) return false;
    if (erwartet != nullptr && erwartet->stand.load() == Stand::Offen) return true;
    return voraus < kVorausVerzeichnisse && vorausBytes < kVorausBytes;
  }
};

// Opens the directory of k below the start directory, through no link, and
// only when it is still the directory that was listed.
int knotenOeffnen(Vorlauf& v, const Knoten& k) {
  const char* relativ = k.pfad.c_str() + v.wurzelLaenge;
  int fd = -1;
  if (!v.ohneOpenat2.load(std::memory_order_relaxed)) {
    open_how wie{};
    wie.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    wie.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    fd = static_cast<int>(syscall(SYS_openat2, v.wurzelFd, relativ, &wie, sizeof wie));
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) v.ohneOpenat2.store(true, std::memory_order_relaxed);
  }
  if (fd < 0 && v.ohneOpenat2.load(std::memory_order_relaxed))
    fd = openat(v.wurzelFd, relativ, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_dev != g.geraet || st.st_ino != k.ino) {
    close(fd);
    return -1;
  }
  return fd;
}

// Offers new subdirectories to the readers; under the pool's lock.
void bekanntGeben(Vorlauf& v, std::vector<Knoten*>& neue) {
  for (Knoten* kind : neue) {
    try {
      v.offen.insert(kind);
    } catch (...) {
      // Never read: the walk finds it empty, as a directory it cannot open.
      kind->stand.store(Stand::Fertig, std::memory_order_release);
      ++v.voraus;
    }
  }
  for (std::size_t i = 0, n = static_cast<std::size_t>(v.wartende.load()); i < neue.size() && i < n; ++i)
    v.arbeit.notify_one();
  neue.clear();
}

// Lists the directory of k into its items. Runs on a reader thread without
// the pool's lock; k belongs to this reader until it is marked Fertig.
void knotenLesen(Vorlauf& v, Knoten& k, char* puffer, std::vector<Knoten*>& neue) {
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
  const int fd = k.eltern == nullptr ? v.wurzelFd : k.pfad.empty() ? -1 : knotenOeffnen(v, k);
  if (fd < 0) return;
  const std::size_t pfadLaenge = k.pfad.size();
  int gewaehlt = 0;
  bool ende = false;
  while (!ende) {
    const ssize_t gelesen = getdents64(fd, puffer, kLesePuffer);
    if (gelesen <= 0) break;
    for (ssize_t pos = 0; pos < gelesen && !ende;) {
      const auto* eintrag = reinterpret_cast<const struct dirent64*>(puffer + pos);
      pos += eintrag->d_reclen;
      if (v.halt.load(std::memory_order_relaxed) || abbrechen()) {
        ende = true;
        break;
      }
      const char* name = eintrag->d_name;
      if (punktEintrag(name)) continue;
      const std::size_t laenge = std::strlen(name);

      struct stat st;
      bool hatStatus;
      const unsigned char typ = eintragTyp(fd, eintrag, st, hatStatus);
      if (typ == DT_UNKNOWN) continue;

      if (typ == DT_DIR) {
        if (!betretbar(fd, name, st, hatStatus)) continue;
        if (pfadLaenge + laenge + 1 > kPfadGrenze) continue;
        auto* kind = new (std::nothrow) Knoten;
        if (kind == nullptr) continue;
        try {
          kind->name.assign(name, laenge);
        } catch (...) {
          delete kind;
          continue;
        }
        kind->eltern = &k;
        kind->tiefe = k.tiefe + 1;
        kind->index = k.kinder;
        kind->ino = st.st_ino;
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
          neue.push_back(kind);
        } catch (...) {
          ende = true;  // the child stays in the items and is freed with them
        }
        continue;
      }

      if (!dateiGewaehlt(fd, name, laenge, typ, pfadLaenge, st, hatStatus)) continue;

      char kopf[kDateiKopf];
      kopf[0] = 'F';
      const auto n16 = static_cast<uint16_t>(laenge);
      const auto groesse = static_cast<uint64_t>(st.st_size);
      std::memcpy(kopf + kLaengeBei, &n16, 2);
      std::memcpy(kopf + kGroesseBei, &groesse, 8);
      dust::zeitstempelTexte(st.st_mtim.tv_sec, kopf + kDatumBei, kopf + kUhrzeitBei);
      const std::size_t vorher = k.belegt;
      if (!k.anhaengen(kopf, sizeof kopf) || !k.anhaengen(name, laenge)) {
        k.belegt = vorher;
        ende = true;
        break;
      }
      // Files beyond the records still free can never be stored, nor
      // anything listed after them: the directory need not be read further.
      if (++gewaehlt >= v.rest) ende = true;
    }
    // A short read was most likely the last one: its subdirectories are
    // handed over together with the directory itself, under one lock.
    if (!neue.empty() && !ende && static_cast<std::size_t>(gelesen) + 2 * sizeof(struct dirent64) >= kLesePuffer) {
      std::lock_guard<std::mutex> sperre(v.m);
      bekanntGeben(v, neue);
    }
  }
  if (fd != v.wurzelFd) close(fd);
}

// Hands a directory that has been read over to the walk; under the pool's lock.
void abschliessen(Vorlauf& v, Knoten& k, std::vector<Knoten*>& neue) {
  bekanntGeben(v, neue);
  k.gewicht = k.platz + k.kinder * sizeof(Knoten);
  v.vorausBytes += k.gewicht;
  k.stand.store(Stand::Fertig, std::memory_order_release);
  if (&k == v.erwartet) v.bereit.notify_all();
}

void leserLaufen(Vorlauf* v) {
  std::unique_ptr<char[]> puffer(new (std::nothrow) char[kLesePuffer]);
  std::vector<Knoten*> neue;
  try {
    neue.reserve(kLesePuffer / 24);
  } catch (...) {
  }
  std::unique_lock<std::mutex> sperre(v->m);
  for (;;) {
    // The walk frees read-ahead without the lock: a reader held back by the
    // limit looks again after a short while.
    while (!v->halt.load() && !v->darfNehmen()) {
      ++v->wartende;
      v->arbeit.wait_for(sperre, std::chrono::milliseconds(5));
      --v->wartende;
    }
    if (v->halt.load()) break;
    Knoten* k = v->erwartet != nullptr && v->erwartet->stand.load() == Stand::Offen ? v->erwartet : *v->offen.begin();
    v->offen.erase(k);
    k->stand.store(Stand::Geholt, std::memory_order_relaxed);
    ++v->voraus;
    sperre.unlock();
    if (puffer) knotenLesen(*v, *k, puffer.get(), neue);
    sperre.lock();
    abschliessen(*v, *k, neue);
  }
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
  delete k;
}

// The walk of one directory over its read-ahead list, in the calling thread;
// false when the whole walk ends (cancel or full array).
bool knotenLaufen(Vorlauf& v, Knoten& k) {
  if (abbrechen()) return false;
  pfadZeigen();
  if (k.stand.load(std::memory_order_acquire) != Stand::Fertig) {
    std::unique_lock<std::mutex> sperre(v.m);
    if (k.stand.load() == Stand::Offen && v.eigenerPuffer) {
      // No reader has taken it: reading it here is quicker than waiting
      // until a reader is scheduled, above all on busy cores.
      v.offen.erase(&k);
      k.stand.store(Stand::Geholt, std::memory_order_relaxed);
      ++v.voraus;
      sperre.unlock();
      knotenLesen(v, k, v.eigenerPuffer.get(), v.eigeneNeue);
      sperre.lock();
      abschliessen(v, k, v.eigeneNeue);
    }
    v.erwartet = &k;
    if (k.stand.load() == Stand::Offen && v.wartende.load() > 0) v.arbeit.notify_all();
    // Woken when a reader finishes it; the timeout serves a cancel.
    while (k.stand.load() != Stand::Fertig && !abbrechen()) v.bereit.wait_for(sperre, std::chrono::milliseconds(10));
    v.erwartet = nullptr;
    if (k.stand.load() != Stand::Fertig) return false;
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
      // A reader held back by the limit may go on (a lost wake-up costs it
      // one short wait, nothing more).
      const std::size_t bytes = v.vorausBytes -= kind->gewicht;
      const std::size_t zahl = --v.voraus;
      if (v.wartende.load(std::memory_order_relaxed) > 0 && zahl < kVorausVerzeichnisse && bytes < kVorausBytes)
        v.arbeit.notify_one();
      k.weiter += 1 + sizeof kind;
      delete kind;  // its own items are all walked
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

// Number of reader threads: twice the cores this process may run on (a
// reader waits for the disk as often as it computes), one on a single core,
// unless DUSTFILE_THREADS names another number; 1 means the sequential walk.
unsigned leserZahl() {
  if (const char* wert = std::getenv("DUSTFILE_THREADS")) {
    const long n = std::strtol(wert, nullptr, 10);
    if (n >= 1) return n > 64 ? 64u : static_cast<unsigned>(n);
  }
  const auto kerne = static_cast<unsigned>(dust::nutzbareKerne());
  if (kerne <= 1) return 1;
  return kerne > 32 ? 64u : 2 * kerne;
}

// Ends the readers and frees what is left of the tree, also when a host
// callback throws.
struct VorlaufEnde {
  Vorlauf& v;
  Knoten* wurzel;
  bool schliessen = false;  // the start directory's descriptor is the walk's
  ~VorlaufEnde() {
    {
      std::lock_guard<std::mutex> sperre(v.m);
      v.halt.store(true);
      v.arbeit.notify_all();
    }
    for (std::thread& t : v.leser) t.join();
    knotenFreigeben(wurzel);
    if (schliessen) close(v.wurzelFd);
  }
};

// Walks the start directory (fd open) on `leser` reader threads; false when
// no reader could be started, so that the caller walks it itself.
bool parallelLaufen(int fd, ino_t ino, unsigned leser) {
  // Without memory for the pool the caller walks sequentially.
  std::unique_ptr<Vorlauf> v(new (std::nothrow) Vorlauf);
  std::unique_ptr<Knoten> start(new (std::nothrow) Knoten);
  if (!v || !start) return false;
  v->eigenerPuffer.reset(new (std::nothrow) char[kLesePuffer]);
  v->wurzelFd = fd;
  v->wurzelLaenge = g.pfadLaenge;
  v->rest = g.kapazitaet - g.anzahl;
  start->ino = ino;
  try {
    start->pfad.assign(g.pfad, g.pfadLaenge);
    v->offen.insert(start.get());
  } catch (...) {
    return false;
  }
  Knoten* wurzel = start.release();
  {
    VorlaufEnde ende{*v, wurzel};
    for (unsigned i = 0; i < leser; ++i) {
      try {
        v->leser.emplace_back(leserLaufen, v.get());
      } catch (...) {
        break;
      }
    }
    if (v->leser.empty()) return false;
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
    // something to store; each holds one descriptor at a time.
    unsigned leser = leserZahl();
    if (leser > g.offeneEbenen - 2) leser = static_cast<unsigned>(g.offeneEbenen - 2);
    try {
      if (fd < 0 || leser < 2 || g.anzahl >= g.kapazitaet || !parallelLaufen(fd, st.st_ino, leser))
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
