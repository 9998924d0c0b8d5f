// SPDX-License-Identifier: GPL-3.0-or-later
// The file collector: walks one directory tree depth first (through the walk
// core) and stores the selected files in the caller's record array through
// the host services.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "abi/dustfile.h"
#include "platform/zeitstempel.h"
#include "walk/baumlauf.h"

namespace {

// A directory text (with its final '/') or a full path must stay usable as
// one zero-terminated path of the platform.
constexpr std::size_t kPfadGrenze = PATH_MAX - 1;
// A count is a 16-bit result.
constexpr int kHoechstzahl = 32767;

// The classic patterns ("*", "?", extensions) and those of version 2 ("::").
enum class Auswahl { Leer, Tilde, Endung, Gross, Alt, Alle, Defekt, LeereVerzeichnisse, Nichts };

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
  Auswahl auswahl = Auswahl::Endung;
  std::string muster;
  int64_t mindestgroesse = 0;  // Gross: bytes
  int64_t stichtag = 0;        // Alt: last write at or before (seconds)
  // The start directory, ending with '/'; the display text of a directory.
  char start[PATH_MAX + 1] = {};
  std::size_t startLaenge = 0;
  std::string anzeige;
};

Zustand g;
std::atomic<bool> gAbbruch{false};
std::atomic<bool> gLaeuft{false};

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

// Whether the selection judges files by their status alone (any name).
inline bool nachStatus() {
  switch (g.auswahl) {
    case Auswahl::Leer:
    case Auswahl::Gross:
    case Auswahl::Alt:
    case Auswahl::Alle:
    case Auswahl::Defekt:
      return true;
    default:
      return false;
  }
}

// A file's name selects it before any status call: its full path behind a
// directory text `pfadLaenge` long fits, and the pattern names it (any name
// where the status decides).
inline bool nameWaehlbar(const char* name, std::size_t laenge, std::size_t pfadLaenge) {
  if (g.auswahl == Auswahl::LeereVerzeichnisse || g.auswahl == Auswahl::Nichts) return false;
  return pfadLaenge + laenge <= kPfadGrenze && (nachStatus() || nameAusgewaehlt(name, laenge));
}

// Whether the listed type can be what the selection wants (the status
// decides; it may have been replaced since it was listed).
inline bool typMoeglich(unsigned char typ) {
  switch (g.auswahl) {
    case Auswahl::Gross:
    case Auswahl::Alt:
    case Auswahl::Alle:
      return typ == DT_REG;
    case Auswahl::Defekt:
      return typ == DT_LNK;
    default:
      return typ == DT_REG || typ == DT_LNK;
  }
}

// A link whose target cannot be reached: nothing there, a path through a
// non-directory, or a loop. A target that cannot be looked at (no right)
// may exist: that link is not taken.
bool zielFehlt(int fd, const char* name) {
  if (fd < 0) return false;
  struct stat st;
  if (fstatat(fd, name, &st, AT_NO_AUTOMOUNT) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
}

// What the status of a file chosen by its name must still tell: it is a file
// or a link, and what the selection asks of its size, age or target.
inline bool statusWaehlbar(const dust::walk::Ablage& a, const char* name, const dust::walk::Befund& b) {
  switch (g.auswahl) {
    case Auswahl::Leer:
      return (S_ISREG(b.mode) || S_ISLNK(b.mode)) && b.groesse == 0;
    case Auswahl::Gross:
      return S_ISREG(b.mode) && b.groesse >= g.mindestgroesse;
    case Auswahl::Alt:
      return S_ISREG(b.mode) && b.mzeit <= g.stichtag;
    case Auswahl::Alle:
      return S_ISREG(b.mode);
    case Auswahl::Defekt:
      return S_ISLNK(b.mode) && zielFehlt(a.verzeichnisFd(), name);
    case Auswahl::LeereVerzeichnisse:
    case Auswahl::Nichts:
      return false;
    default:
      return S_ISREG(b.mode) || S_ISLNK(b.mode);
  }
}

// The selection of a pattern of version 2 ("::WORD" or "::WORD n"); Nichts
// for a word or number it does not know.
Auswahl erweiterteAuswahl(const std::string& m) {
  const auto zahl = [&m](std::size_t ab, int64_t& wert) {
    if (ab >= m.size() || m[ab] != ' ') return false;
    const char* anfang = m.c_str() + ab + 1;
    if (*anfang < '0' || *anfang > '9') return false;
    char* ende = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(anfang, &ende, 10);
    if (errno != 0 || *ende != '\0' || n > static_cast<unsigned long long>(INT64_MAX)) return false;
    wert = static_cast<int64_t>(n);
    return true;
  };
  if (m == "::ALLE") return Auswahl::Alle;
  if (m == "::DEFEKT") return Auswahl::Defekt;
  if (m == "::LEER") return Auswahl::LeereVerzeichnisse;
  if (m.rfind("::GROSS", 0) == 0) return zahl(7, g.mindestgroesse) ? Auswahl::Gross : Auswahl::Nichts;
  if (m.rfind("::ALT", 0) == 0) {
    int64_t tage = 0;
    if (!zahl(5, tage)) return Auswahl::Nichts;
    // Bounded far beyond any file (a billion days), so the product cannot overflow.
    const int64_t jetzt = static_cast<int64_t>(std::time(nullptr));
    g.stichtag = jetzt - std::min<int64_t>(tage, 1000000000) * 86400;
    return Auswahl::Alt;
  }
  return Auswahl::Nichts;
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

// The display shows a directory without its final '/'; the root stays "/".
void pfadZeigen(const char* pfad, std::size_t laenge) {
  const std::size_t ende = laenge > 1 ? laenge - 1 : laenge;
  g.anzeige.assign(pfad, ende);
  textSetzen(g.pfadAnzeige, g.anzeige.c_str());
}

// A selected file as the readers keep it for the walk:
//   u16 name length, u64 size, u64 device, u64 inode, i64 last write in ns,
//   u8 kind, 8 + 5 bytes date and time, name bytes
constexpr std::size_t kLaengeBei = 0, kGroesseBei = 2, kGeraetBei = 10, kInodeBei = 18, kNsBei = 26, kArtBei = 34,
                      kDatumBei = 35, kUhrzeitBei = 43, kDateiKopf = 48;
static_assert(kDateiKopf == kUhrzeitBei + 5);

// Hands a record to the host; counts it and shows the count when taken.
void speichern(DustRecord& satz) {
  // A record the host leaves out takes no place and adds nothing to the total.
  if (!g.dienste->StoreRecord(g.host, g.files, g.anzahl + 1, &satz)) return;
  ++g.anzahl;
  g.summe += satz.size;
  zahlZeigen();
}

// The selection over the walk: the readers keep the selected files, the walk
// stores them in order.
class Sammler final : public dust::walk::Auswerter {
 public:
  bool statusNoetig(const char* name, std::size_t laenge, unsigned char typ, std::size_t pfadLaenge) override {
    // Sockets, FIFOs and device nodes are no files in the user's sense.
    if (!typMoeglich(typ)) return false;
    return nameWaehlbar(name, laenge, pfadLaenge);
  }

  // Judged by what the entry is now: a listed directory that is a file now
  // meets the name test like any file.
  bool datei(dust::walk::Ablage& a, const char* name, std::size_t laenge, std::size_t pfadLaenge, unsigned char,
             const dust::walk::Befund& b) override {
    if (!nameWaehlbar(name, laenge, pfadLaenge) || !statusWaehlbar(a, name, b)) return true;
    char satz[kDateiKopf + NAME_MAX + 1];
    if (laenge > NAME_MAX) return true;
    const auto n16 = static_cast<uint16_t>(laenge);
    const auto groesse = static_cast<uint64_t>(b.groesse);
    const uint8_t art = g.auswahl == Auswahl::Defekt ? DUST_KIND_LINK : DUST_KIND_FILE;
    std::memcpy(satz + kLaengeBei, &n16, 2);
    std::memcpy(satz + kGroesseBei, &groesse, 8);
    std::memcpy(satz + kGeraetBei, &b.geraet, 8);
    std::memcpy(satz + kInodeBei, &b.ino, 8);
    std::memcpy(satz + kNsBei, &b.mzeitNs, 8);
    satz[kArtBei] = static_cast<char>(art);
    dust::zeitstempelTexte(static_cast<time_t>(b.mzeit), satz + kDatumBei, satz + kUhrzeitBei);
    std::memcpy(satz + kDateiKopf, name, laenge);
    return a.anhaengen(satz, kDateiKopf + laenge);
  }

  void betreten(const char* pfad, std::size_t laenge) override {
    pfadZeigen(pfad, laenge);
    if (g.auswahl != Auswahl::LeereVerzeichnisse) return;
    pfad_.assign(pfad, laenge);
    leereKinder_.push_back(0);
  }

  // An empty directory is known when the walk leaves it: its listing was
  // whole and every entry was a directory found empty.
  void verlassen(dust::walk::Ablage& a) override {
    if (g.auswahl != Auswahl::LeereVerzeichnisse) return;
    // A listed directory that had become a file was never entered.
    if (leereKinder_.size() != static_cast<std::size_t>(a.tiefe()) + 1) return;
    const uint64_t leere = leereKinder_.back();
    leereKinder_.pop_back();
    if (a.tiefe() == 0) return;  // the start directory is never listed
    // Its name and its parent's directory text.
    const std::size_t ende = pfad_.size() - 1;
    const std::size_t anfang = pfad_.rfind('/', ende - 1) + 1;
    const bool leer = a.vollstaendig() && a.eintraege() == leere &&
                      !(a.tiefe() == 1 && pfad_.compare(anfang, ende - anfang, "lost+found") == 0);
    if (leer && !abbrechen() && g.anzahl < g.kapazitaet) {
      const dust::walk::Befund& b = a.status();
      DustRecord satz{};
      satz.name = pfad_.data() + anfang;
      satz.name_len = static_cast<uint32_t>(ende - anfang);
      satz.dir = pfad_.data();
      satz.dir_len = static_cast<uint32_t>(anfang);
      satz.size = static_cast<uint64_t>(b.groesse);
      dust::zeitstempelTexte(static_cast<time_t>(b.mzeit), satz.datum, satz.uhrzeit);
      satz.kind = DUST_KIND_DIRECTORY;
      satz.dev = b.geraet;
      satz.ino = b.ino;
      satz.mtime_ns = b.mzeitNs;
      const int vorher = g.anzahl;
      speichern(satz);
      // Left out by the host (a package's directory): it stays, and so does its parent.
      if (g.anzahl > vorher) ++leereKinder_.back();
    }
    pfad_.resize(anfang);
  }

  void nehmen(const char* pfad, std::size_t pfadLaenge, const char* p, std::size_t) override {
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
    satz.dir = pfad;
    satz.dir_len = static_cast<uint32_t>(pfadLaenge);
    satz.kind = static_cast<uint8_t>(p[kArtBei]);
    std::memcpy(&satz.dev, p + kGeraetBei, 8);
    std::memcpy(&satz.ino, p + kInodeBei, 8);
    std::memcpy(&satz.mtime_ns, p + kNsBei, 8);
    speichern(satz);
  }

  bool weiter() override { return g.anzahl < g.kapazitaet; }

 private:
  // Empty directories: the directory text of the one the walk is in, and
  // for it and each above it how many of its entries were found empty.
  std::string pfad_;
  std::vector<uint64_t> leereKinder_;
};

// How many reader threads: as many as the cores this process may run on at
// the start (none on a single core: the walk reads alone), and up to four
// times as many (at least 16, at most 64) while the reads wait for the disk,
// on one core as well.
// DUSTFILE_THREADS=n fixes the number (1 means the walk reads alone);
// DUSTFILE_MAXTHREADS=n sets the bound.
unsigned zahlAus(const char* name) {
  if (const char* wert = std::getenv(name)) {
    const long n = std::strtol(wert, nullptr, 10);
    if (n >= 1) return n > 64 ? 64u : static_cast<unsigned>(n);
  }
  return 0;
}

void leserZahl(dust::walk::Auftrag& a) {
  if (const unsigned n = zahlAus("DUSTFILE_THREADS")) {
    a.leser = a.hoechstens = n < 2 ? 0 : n;
  } else {
    dust::walk::leserNachKernen(a.leser, a.hoechstens);
    if (const unsigned m = zahlAus("DUSTFILE_MAXTHREADS")) a.hoechstens = std::max(m, a.leser);
  }
  a.voraus = zahlAus("DUSTFILE_READAHEAD");  // for tests
}

void aufraeumen() {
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
    std::memcpy(g.start, start, n);
    if (n == 0 || g.start[n - 1] != '/') {
      if (n + 1 > kPfadGrenze) zuLang = true;
      g.start[n++] = '/';
    }
  }
  g.startLaenge = n;
  if (!zuLang) g.start[n] = '\0';

  const char* muster = services->StringText(host, Pattern);
  try {
    g.muster.assign(muster ? muster : "");
  } catch (...) {
    g.muster.clear();  // no memory for the pattern: nothing is selected
  }
  g.auswahl = g.muster == "*"                ? Auswahl::Leer
              : g.muster == "?"              ? Auswahl::Tilde
              : g.muster.rfind("::", 0) == 0 ? erweiterteAuswahl(g.muster)
                                             : Auswahl::Endung;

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
    try {
      g.anzeige.reserve(PATH_MAX);
      // Without a free descriptor the directory is shown while the walk
      // waits for one, so that the host's events (its cancel) run meanwhile.
      const int fd = dust::walk::startOeffnen(
          g.start, gAbbruch, [](void*) { pfadZeigen(g.start, g.startLaenge); }, nullptr);
      if (fd < 0 || g.anzahl >= g.kapazitaet) {
        // Shown, and nothing listed (or nothing to store).
        if (!abbrechen()) pfadZeigen(g.start, g.startLaenge);
      } else {
        struct FdEnde {
          int fd;
          ~FdEnde() { close(fd); }
        } ende{fd};
        dust::walk::Auftrag auftrag;
        auftrag.pfad = g.start;
        auftrag.pfadLaenge = g.startLaenge;
        auftrag.fd = fd;
        auftrag.pfadGrenze = kPfadGrenze;
        auftrag.abbruch = &gAbbruch;
        leserZahl(auftrag);
        Sammler sammler;
        dust::walk::laufen(auftrag, sammler);
      }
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

extern "C" int32_t DUSTFILEVERSION(void) { return DUSTFILE_VERSION; }
