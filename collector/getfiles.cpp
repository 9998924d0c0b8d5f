// The file collector: walks one directory tree depth first and stores the
// selected files in the caller's record array through the host services.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "collector/dustfile.h"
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

void speichern(const char* name, std::size_t laenge, const struct stat& st) {
  DustRecord satz{};
  satz.name = name;
  satz.name_len = static_cast<uint32_t>(laenge);
  satz.dir = g.pfad;
  satz.dir_len = static_cast<uint32_t>(g.pfadLaenge);
  satz.size = static_cast<uint64_t>(st.st_size);
  dust::zeitstempelTexte(st.st_mtim.tv_sec, satz.datum, satz.uhrzeit);
  ++g.anzahl;
  g.dienste->StoreRecord(g.host, g.files, g.anzahl, &satz);
  g.summe += satz.size;
  zahlZeigen();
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
  {
    // The display shows the directory without its final '/'; the root stays "/".
    const std::size_t ende = g.pfadLaenge > 1 ? g.pfadLaenge - 1 : g.pfadLaenge;
    const char alt = g.pfad[ende];
    g.pfad[ende] = '\0';
    textSetzen(g.pfadAnzeige, g.pfad);
    g.pfad[ende] = alt;
  }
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
    for (ssize_t pos = 0; pos < gelesen;) {
      const auto* eintrag = reinterpret_cast<const struct dirent64*>(puffer + pos);
      pos += eintrag->d_reclen;
      if (g.anzahl >= g.kapazitaet || abbrechen()) {
        close(fd);
        return;
      }

      const char* name = eintrag->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      const std::size_t laenge = std::strlen(name);

      struct stat st;
      bool hatStatus = false;
      unsigned char typ = eintrag->d_type;
      if (typ == DT_UNKNOWN) {
        if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        hatStatus = true;
        typ = static_cast<unsigned char>(IFTODT(st.st_mode));
      }

      if (typ == DT_DIR) {
        if (!hatStatus && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode) || st.st_dev != g.geraet) continue;  // another file system
        if (g.pfadLaenge + laenge + 1 > kPfadGrenze) continue;          // too long to be used
        const int unter = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        off_t weiter = 0;
        if (freigeben) {
          // Where the next read of this level starts: behind the last entry read.
          for (ssize_t p = 0; p < gelesen;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(puffer + p);
            weiter = e->d_off;
            p += e->d_reclen;
          }
          close(fd);
        }
        const std::size_t vorher = g.pfadLaenge;
        std::memcpy(g.pfad + vorher, name, laenge);
        g.pfad[vorher + laenge] = '/';
        g.pfadLaenge = vorher + laenge + 1;
        verzeichnisLaufen(unter, tiefe + 1, st.st_ino);
        g.pfadLaenge = vorher;
        if (freigeben && (fd = wiederOeffnen(ino, weiter)) < 0) return;
        continue;
      }

      // Sockets, FIFOs and device nodes are no files in the user's sense.
      if (typ != DT_REG && typ != DT_LNK) continue;
      if (g.pfadLaenge + laenge > kPfadGrenze) continue;
      if (g.auswahl == Auswahl::Leer) {
        if (!hatStatus && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (st.st_size != 0) continue;
      } else {
        if (!nameAusgewaehlt(name, laenge)) continue;
        if (!hatStatus && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      }
      // The entry may have been replaced since it was listed.
      if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
      speichern(name, laenge, st);
    }
  }
  close(fd);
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
    try {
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
