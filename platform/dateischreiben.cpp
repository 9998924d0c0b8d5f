// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dateischreiben.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/papierkorb.h"
#include "platform/testhaken.h"

namespace dust {

namespace {

std::atomic<Schreibhaken> gHaken{nullptr};

constexpr char kTempAnfang[] = ".dustbane-";
constexpr char kTempEnde[] = ".tmp";
constexpr char kSicherungEnde[] = ".sicherung";
constexpr char kEintragEnde[] = ".ziel";
constexpr char kEintragNeuEnde[] = ".ziel.neu";
constexpr char kEintragKopf[] = "Dustbane-Sicherung 2\n";

bool endetMit(std::string_view s, std::string_view ende) {
  return s.size() >= ende.size() && s.substr(s.size() - ende.size()) == ende;
}

// Closes a descriptor at the end of a scope.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { zu(); }
  void zu() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  explicit operator bool() const { return fd >= 0; }
};

// The file a path names for writing: symbolic links followed as far as they
// lead (a dangling one names the file it would create), at most as deep as
// the kernel follows them.
std::string zielpfad(std::string pfad) {
  for (int tiefe = 0; tiefe < 40; ++tiefe) {
    char puffer[PATH_MAX];
    const ssize_t n = ::readlink(pfad.c_str(), puffer, sizeof puffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof puffer) break;
    std::string ziel(puffer, static_cast<std::size_t>(n));
    if (ziel.front() != '/') {
      const std::size_t schnitt = pfad.rfind('/');
      if (schnitt != std::string::npos) ziel.insert(0, pfad, 0, schnitt + 1);
    }
    pfad = std::move(ziel);
  }
  return pfad;
}

std::string eindeutigerName() {
  static std::atomic<unsigned> zaehler{0};
  timespec jetzt{};
  ::clock_gettime(CLOCK_REALTIME, &jetzt);
  return std::to_string(::getpid()) + "-" + std::to_string(zaehler++) + "-" + std::to_string(jetzt.tv_nsec);
}

void verzeichnisSyncen(int dirfd) {
  const int fd = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Whether `fd` (just created under a name) still has that name after taking
// its lock: a cleaner of another instance may have removed it in between.
bool gesperrtUndDa(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

// A new file "<anfang><unique><ende>" below `dirfd` (O_CREAT | O_EXCL with
// `flags`), locked, with its name still its own; `stamm` is the name without
// `ende`. The descriptor, or the negated errno (EEXIST when no name was free).
int eindeutigAnlegen(int dirfd, const char* anfang, const char* ende, int flags, mode_t modus, std::string& stamm) {
  for (int versuch = 0; versuch < 100; ++versuch) {
    stamm = anfang + eindeutigerName();
    const int fd = ::openat(dirfd, (stamm + ende).c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modus);
    if (fd < 0 && errno != EEXIST) return -errno;
    if (fd >= 0 && gesperrtUndDa(fd)) return fd;
    if (fd >= 0) ::close(fd);
  }
  return -EEXIST;
}

// Removes the temporary files of earlier saves into this directory that a
// kill left behind: ours by name and owner, and no longer locked by the save
// that made them.
void alteTempsEntfernen(int dirfd) {
  const int lesefd = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lesefd < 0) return;
  DIR* d = ::fdopendir(lesefd);
  if (!d) {
    ::close(lesefd);
    return;
  }
  const uid_t ich = ::geteuid();
  while (dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    if (name.substr(0, sizeof kTempAnfang - 1) != kTempAnfang || !endetMit(name, kTempEnde)) continue;
    if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
    struct stat st {};
    if (::fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ich)
      continue;
    Fd fd(::openat(dirfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd || ::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) continue;
    struct stat offen {};
    if (::fstat(fd.fd, &offen) == 0 && offen.st_ino == st.st_ino && offen.st_dev == st.st_dev)
      ::unlinkat(dirfd, e->d_name, 0);
  }
  ::closedir(d);
}

// Reserves the space of `laenge` bytes without changing the file's size, so
// that a full disk is found before anything is written. 0 where the file
// system cannot reserve (the writes will tell).
int reservieren(int fd, std::size_t laenge) {
  if (laenge == 0) return 0;
  int r;
  do r = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(laenge)) == 0 ? 0 : errno;
  while (r == EINTR);
  if (r == EOPNOTSUPP || r == ENOSYS || r == EINVAL || r == ENODEV) return 0;
  return r;
}

// `fertig` (if given) counts the bytes written, also when it fails.
int allesSchreibenAb(int fd, std::string_view daten, off_t ab, std::size_t* geschrieben = nullptr) {
  std::size_t ohne = 0;
  std::size_t& fertig = geschrieben ? *geschrieben : ohne;
  fertig = 0;
  while (fertig < daten.size()) {
    const std::size_t stueck = std::min<std::size_t>(daten.size() - fertig, std::size_t(1) << 30);
    const ssize_t n = ::pwrite(fd, daten.data() + fertig, stueck, ab + static_cast<off_t>(fertig));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    fertig += static_cast<std::size_t>(n);
  }
  return 0;
}

// Copies the first `laenge` bytes of `von` over the same bytes of `nach`
// (which may be longer): shared extents where the file system can, else
// through the kernel, else through a buffer.
int kopieren(int von, int nach, off_t laenge) {
  off_t fertig = 0;
  bool direkt = true;
  while (fertig < laenge) {
    const std::size_t stueck = static_cast<std::size_t>(std::min<off_t>(laenge - fertig, off_t(1) << 30));
    if (direkt) {
      off_t ein = fertig, aus = fertig;
      const ssize_t n = ::copy_file_range(von, &ein, nach, &aus, stueck, 0);
      if (n > 0) {
        fertig += n;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF)
        return errno;
      direkt = false;  // not between these files: through a buffer
      continue;
    }
    char puffer[1 << 16];
    const ssize_t n = ::pread(von, puffer, std::min(stueck, sizeof puffer), fertig);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;  // the file got shorter meanwhile
    const int e = allesSchreibenAb(nach, std::string_view(puffer, static_cast<std::size_t>(n)), fertig);
    if (e != 0) return e;
    fertig += n;
  }
  return 0;
}

}  // namespace

int allesSchreiben(int fd, std::string_view daten) { return allesSchreibenAb(fd, daten, 0); }

void setzeSchreibhaken(Schreibhaken haken) {
  // Atomic (a writer may run on another thread): registered for the reset of every test when first set.
  static const bool angemeldet = (detail::testhakenAnmelden([] { gHaken.store(nullptr); }), true);
  (void)angemeldet;
  gHaken.store(haken);
}

// ---------------------------------------------------------------------------
// The cache directory of in-place copies.

std::string sicherungsverzeichnis() {
  std::string basis;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') {
    basis = cache;
  } else {
    const char* heim = std::getenv("HOME");
    std::string h = heim && heim[0] == '/' ? heim : "";
    if (h.empty())
      if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') h = pw->pw_dir;
    if (h.empty()) return {};
    basis = h + "/.cache";
  }
  while (basis.size() > 1 && basis.back() == '/') basis.pop_back();
  return basis + "/dustbane";
}

namespace {

// The cache directory, opened (and created, mode 0700, with its missing
// parents when `anlegen`): a directory of this user's, not reached through a
// link in its last component. -errno on failure.
int sicherungsverzeichnisOeffnen(bool anlegen, std::string& pfad) {
  pfad = sicherungsverzeichnis();
  if (pfad.empty()) return -ENOENT;
  if (anlegen) {
    for (std::size_t s = pfad.find('/', 1); s != std::string::npos; s = pfad.find('/', s + 1))
      (void)::mkdir(pfad.substr(0, s).c_str(), 0700);
    if (::mkdir(pfad.c_str(), 0700) != 0 && errno != EEXIST) return -errno;
  }
  const int fd = ::open(pfad.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
    ::close(fd);
    return -EPERM;
  }
  return fd;
}

bool prozentDekodiert(std::string_view s, std::string& aus) {
  aus.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      aus += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return false;
    const std::string h(s.substr(i + 1, 2));
    char* ende = nullptr;
    const long w = std::strtol(h.c_str(), &ende, 16);
    if (h.size() != 2 || ende != h.c_str() + 2) return false;
    aus += static_cast<char>(w);
    i += 2;
  }
  return true;
}

// A kill stops a write of a regular file at a page boundary of the write
// (the kernel copies page by page), the last short page of the content
// aside. The record holds the sum of every such prefix of the new content,
// so that the next start can tell the write's own leftovers from anything
// written into the file since.
constexpr std::size_t kStufe = 4096;

// A running sum over bytes, eight at a time (any split of the input gives
// the same result).
class Summe {
 public:
  void dazu(std::string_view daten) {
    laenge_ += daten.size();
    std::size_t i = 0;
    while (restBytes_ > 0 && i < daten.size()) {
      rest_ |= static_cast<uint64_t>(static_cast<unsigned char>(daten[i++])) << (8 * restBytes_);
      if (++restBytes_ == 8) {
        h_ = mischen(h_, rest_);
        rest_ = 0;
        restBytes_ = 0;
      }
    }
    for (; i + 8 <= daten.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, daten.data() + i, 8);
      h_ = mischen(h_, w);
    }
    for (; i < daten.size(); ++i)
      rest_ |= static_cast<uint64_t>(static_cast<unsigned char>(daten[i])) << (8 * restBytes_++);
  }
  uint64_t wert() const { return mischen(restBytes_ > 0 ? mischen(h_, rest_) : h_, laenge_); }

 private:
  static uint64_t mischen(uint64_t h, uint64_t w) {
    h ^= w * 0x87c37b91114253d5ull;
    h = (h << 31 | h >> 33) * 0x4cf5ad432745937full;
    return h ^ (h >> 29);
  }
  uint64_t h_ = 0x243f6a8885a308d3ull, rest_ = 0, laenge_ = 0;
  unsigned restBytes_ = 0;
};

// The sums of the new content's prefixes a kill can leave: at 0, at every
// step and at its whole length.
std::vector<uint64_t> stufensummen(std::string_view inhalt) {
  std::vector<uint64_t> summen;
  summen.reserve(inhalt.size() / kStufe + 2);
  Summe s;
  summen.push_back(s.wert());
  for (std::size_t ab = 0; ab < inhalt.size(); ab += kStufe) {
    s.dazu(inhalt.substr(ab, kStufe));
    summen.push_back(s.wert());
  }
  return summen;
}

// The FNV-1a sum of the records of the first format.
constexpr uint64_t kFnvAnfang = 14695981039346656037ull;
uint64_t fnv(uint64_t h, std::string_view daten) {
  for (const char c : daten) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// What the record of a copy holds.
struct Eintrag {
  int format = 2;
  std::string pfad;
  dev_t geraet = 0;
  ino_t inode = 0;
  timespec zeit{};  // the old modification time
  // The new content's length; its sum (first format) or its prefix sums.
  uint64_t neuLaenge = 0, neuSumme = 0;
  bool mitNeu = false;
  std::vector<uint64_t> summen;
};

constexpr char kKopf1[] = "Dustbane-Sicherung 1\n";
constexpr char kKopfAnfang[] = "Dustbane-Sicherung ";

std::string eintragText(const Eintrag& e) {
  std::string t = std::string(kEintragKopf) + "Geraet=" + std::to_string(e.geraet) +
                  "\nInode=" + std::to_string(e.inode) + "\nZeit=" + std::to_string(e.zeit.tv_sec) + "." +
                  std::to_string(e.zeit.tv_nsec) + "\nNeu=" + std::to_string(e.neuLaenge) + "\nPfad=" +
                  trashinfoPfad(e.pfad) + "\nStufen=";
  t.reserve(t.size() + 16 * e.summen.size() + 1);
  static const char ziffern[] = "0123456789abcdef";
  for (const uint64_t w : e.summen)
    for (int b = 60; b >= 0; b -= 4) t += ziffern[(w >> b) & 15];
  return t + "\n";
}

enum class Gelesen { Fehlt, Unbrauchbar, Gut };

// Reads a record of either format. A record is renamed into place whole,
// so anything unreadable is damaged or not ours.
Gelesen eintragLesen(int cachefd, const std::string& name, Eintrag& e) {
  Fd fd(::openat(cachefd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return errno == ENOENT ? Gelesen::Fehlt : Gelesen::Unbrauchbar;
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (off_t(1) << 30)) return Gelesen::Unbrauchbar;
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char puffer[1 << 16];
  for (ssize_t n; (n = ::read(fd.fd, puffer, sizeof puffer)) > 0 && text.size() <= (std::size_t(1) << 30);)
    text.append(puffer, static_cast<std::size_t>(n));
  std::size_t anfang;
  if (text.compare(0, sizeof kEintragKopf - 1, kEintragKopf) == 0) {
    e.format = 2;
    anfang = sizeof kEintragKopf - 1;
  } else if (text.compare(0, sizeof kKopf1 - 1, kKopf1) == 0) {
    e.format = 1;
    anfang = sizeof kKopf1 - 1;
  } else if (text.compare(0, sizeof kKopfAnfang - 1, kKopfAnfang) == 0 && text.find('\n') != std::string::npos) {
    // Of a newer version: only where it belongs is understood.
    e.format = 0;
    anfang = text.find('\n') + 1;
  } else {
    return Gelesen::Unbrauchbar;
  }
  bool hatPfad = false, hatGeraet = false, hatInode = false, hatStufen = false;
  while (anfang < text.size()) {
    const std::size_t ende = text.find('\n', anfang);
    if (ende == std::string::npos) return Gelesen::Unbrauchbar;  // cut short
    const std::string_view zeile(text.data() + anfang, ende - anfang);
    anfang = ende + 1;
    const std::size_t gleich = zeile.find('=');
    if (gleich == std::string::npos) continue;
    const std::string_view schluessel = zeile.substr(0, gleich);
    const std::string wert(zeile.substr(gleich + 1, std::min<std::size_t>(zeile.size() - gleich - 1, 8192)));
    if (schluessel == "Pfad") {
      hatPfad = prozentDekodiert(zeile.substr(gleich + 1), e.pfad) && !e.pfad.empty();
    } else if (schluessel == "Geraet") {
      hatGeraet = (e.geraet = std::strtoull(wert.c_str(), nullptr, 10), true);
    } else if (schluessel == "Inode") {
      hatInode = (e.inode = std::strtoull(wert.c_str(), nullptr, 10), true);
    } else if (schluessel == "Neu") {
      char* rest = nullptr;
      e.neuLaenge = std::strtoull(wert.c_str(), &rest, 10);
      e.mitNeu = rest && *rest == ' ';
      if (e.mitNeu) e.neuSumme = std::strtoull(rest + 1, nullptr, 10);
    } else if (schluessel == "Zeit") {
      char* rest = nullptr;
      e.zeit.tv_sec = std::strtoll(wert.c_str(), &rest, 10);
      e.zeit.tv_nsec = rest && *rest == '.' ? std::strtol(rest + 1, nullptr, 10) : 0;
    } else if (schluessel == "Stufen") {
      const std::string_view hex = zeile.substr(gleich + 1);
      if (hex.size() % 16 != 0) return Gelesen::Unbrauchbar;
      e.summen.clear();
      e.summen.reserve(hex.size() / 16);
      for (std::size_t i = 0; i < hex.size(); i += 16) {
        uint64_t w = 0;
        for (std::size_t j = i; j < i + 16; ++j) {
          const char c = hex[j];
          const int z = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
          if (z < 0) return Gelesen::Unbrauchbar;
          w = w << 4 | static_cast<uint64_t>(z);
        }
        e.summen.push_back(w);
      }
      hatStufen = true;
    }
  }
  if (!hatPfad || e.pfad.find('\0') != std::string::npos) return Gelesen::Unbrauchbar;
  if (e.format == 0) return Gelesen::Gut;
  if (!hatGeraet || !hatInode) return Gelesen::Unbrauchbar;
  if (e.format == 2 && (!hatStufen || e.summen.size() != (e.neuLaenge + kStufe - 1) / kStufe + 1))
    return Gelesen::Unbrauchbar;
  return Gelesen::Gut;
}

// Reads the open file from its start in pieces, handing each to `nimm`
// (false stops). False on a read error.
template <typename F>
bool durchlesen(int fd, F&& nimm) {
  std::string puffer(1 << 20, '\0');
  for (off_t ab = 0;;) {
    const ssize_t n = ::pread(fd, puffer.data(), puffer.size(), ab);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!nimm(std::string_view(puffer.data(), static_cast<std::size_t>(n)))) return true;
    ab += n;
  }
}

// What an interrupted write left in its target.
enum class Stand {
  Neu,           // the whole new content: only the copy's removal was cut off
  Unterbrochen,  // what the write (or its rollback) had got to: the old content goes back
  Veraendert,    // anything else: written since, by someone else
};

// Whether the open file holds exactly a prefix of `vorlage` (the copy).
bool istAnfangVon(int fd, off_t laenge, int vorlage) {
  std::string vergleich(1 << 20, '\0');
  off_t ab = 0;
  bool gleich = true;
  const bool gelesen = durchlesen(fd, [&](std::string_view teil) {
    std::size_t fertig = 0;
    while (fertig < teil.size()) {
      const ssize_t n = ::pread(vorlage, vergleich.data(), std::min(vergleich.size(), teil.size() - fertig),
                                ab + static_cast<off_t>(fertig));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || std::memcmp(vergleich.data(), teil.data() + fertig, static_cast<std::size_t>(n)) != 0) {
        gleich = false;
        return false;
      }
      fertig += static_cast<std::size_t>(n);
    }
    ab += static_cast<off_t>(teil.size());
    return true;
  });
  return gelesen && gleich && ab == laenge;
}

Stand standPruefen(int ziel, int kopie, const Eintrag& e) {
  struct stat st {}, alt {};
  if (::fstat(ziel, &st) != 0 || ::fstat(kopie, &alt) != 0) return Stand::Veraendert;
  const auto laenge = static_cast<uint64_t>(st.st_size);
  if (e.format == 2 && laenge <= e.neuLaenge && (laenge % kStufe == 0 || laenge == e.neuLaenge)) {
    Summe s;
    uint64_t gelesen = 0;
    if (durchlesen(ziel, [&](std::string_view teil) {
          s.dazu(teil);
          gelesen += teil.size();
          return gelesen <= laenge;
        }) &&
        gelesen == laenge) {
      const std::size_t stufe = laenge == e.neuLaenge ? e.summen.size() - 1 : laenge / kStufe;
      if (s.wert() == e.summen[stufe]) return laenge == e.neuLaenge ? Stand::Neu : Stand::Unterbrochen;
    }
  }
  if (e.format == 1 && e.mitNeu && laenge == e.neuLaenge) {
    uint64_t h = kFnvAnfang;
    if (durchlesen(ziel, [&](std::string_view teil) { return h = fnv(h, teil), true; }) && h == e.neuSumme)
      return Stand::Neu;
  }
  // Nothing written yet, or the rollback cut short: part of the old content.
  // A write of the first format overwrote in place and left mixtures that
  // cannot be told from later changes; only the whole old content counts.
  if (st.st_size <= alt.st_size && (e.format == 2 || st.st_size == alt.st_size) &&
      istAnfangVon(ziel, st.st_size, kopie))
    return Stand::Unterbrochen;
  return Stand::Veraendert;
}

// One copy in the cache directory, locked by the save that made it as long
// as that save runs.
struct Sicherung {
  int cache = -1;
  int fd = -1;
  std::string name;  // without ending
  std::string verzeichnis;
  ~Sicherung() {
    if (fd >= 0) ::close(fd);
    if (cache >= 0) ::close(cache);
  }
  std::string pfad() const { return verzeichnis + "/" + name + kSicherungEnde; }
  void entfernen() {
    // The record first: without it a copy is an orphan that is never put back.
    ::unlinkat(cache, (name + kEintragEnde).c_str(), 0);
    ::unlinkat(cache, (name + kEintragNeuEnde).c_str(), 0);
    ::unlinkat(cache, (name + kSicherungEnde).c_str(), 0);
    verzeichnisSyncen(cache);
  }
};

// Copies the old content of the open target and writes its record, both
// synced before the target may change.
int sicherungAnlegen(int ziel, const struct stat& alt, const std::string& pfad, std::string_view neu,
                     Sicherung& s) {
  s.cache = sicherungsverzeichnisOeffnen(true, s.verzeichnis);
  if (s.cache < 0) return -s.cache;
  s.fd = eindeutigAnlegen(s.cache, "", kSicherungEnde, O_RDWR, 0600, s.name);
  if (s.fd < 0) {
    const int e = -s.fd;
    s.fd = -1;
    return e;
  }
  // Sharing the old blocks costs no space where the file system can.
  int e = 0;
  struct stat kopie {};
  if (::ioctl(s.fd, FICLONE, ziel) != 0 || ::fstat(s.fd, &kopie) != 0 || kopie.st_size != alt.st_size) {
    e = ::ftruncate(s.fd, 0) == 0 ? kopieren(ziel, s.fd, alt.st_size) : errno;
  }
  if (e == 0 && ::fsync(s.fd) != 0) e = errno;
  if (e == 0) {
    Eintrag eintrag;
    eintrag.pfad = pfad;
    eintrag.geraet = alt.st_dev;
    eintrag.inode = alt.st_ino;
    eintrag.zeit = alt.st_mtim;
    eintrag.neuLaenge = neu.size();
    eintrag.summen = stufensummen(neu);
    const std::string entwurf = s.name + kEintragNeuEnde;
    Fd fd(::openat(s.cache, entwurf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) e = errno;
    if (e == 0) e = allesSchreiben(fd.fd, eintragText(eintrag));
    if (e == 0 && ::fsync(fd.fd) != 0) e = errno;
    if (fd && ::close(fd.fd) != 0 && e == 0) e = errno;
    fd.fd = -1;
    if (e == 0 && ::renameat(s.cache, entwurf.c_str(), s.cache, (s.name + kEintragEnde).c_str()) != 0) e = errno;
    if (e == 0) verzeichnisSyncen(s.cache);
  }
  if (e != 0) s.entfernen();
  return e;
}

bool platzMangel(int e) { return e == ENOSPC || e == EDQUOT; }

// Empties the open target and makes that durable, so that its blocks are
// free before anything is written: a copy-on-write file system frees a
// partly overwritten extent only when all of it is unreferenced, and a
// nearly full one could then take neither the new content nor the old back.
int platzFreigeben(int ziel) {
  if (::ftruncate(ziel, 0) != 0) return errno;
  return ::fsync(ziel) == 0 ? 0 : errno;
}

// Puts the copy's content back into the open target, its space released
// first; the copy's blocks are shared where the file system can, which
// needs no room. Short of room, the file system's last transaction is
// committed, which frees the blocks released, and it is tried again. The
// old modification time comes back with the content.
int zuruecksetzen(int ziel, int kopie, const timespec* zeit) {
  struct stat st {}, jetzt {};
  if (::fstat(kopie, &st) != 0 || ::fstat(ziel, &jetzt) != 0) return errno;
  int e = 0;
  // Untouched after all (a file system too full even to empty the file):
  // nothing is written, which might not fit; blocks a reservation left past
  // the end go by cutting it to its own length.
  const bool unberuehrt = jetzt.st_size == st.st_size && istAnfangVon(ziel, st.st_size, kopie);
  if (unberuehrt) e = ::ftruncate(ziel, st.st_size) == 0 || platzMangel(errno) ? 0 : errno;
  for (int versuch = unberuehrt ? 3 : 0; versuch < 3; ++versuch) {
    if (versuch > 0) (void)::syncfs(ziel);
    e = platzFreigeben(ziel);
    if (e == 0 && st.st_size > 0 &&
        (::ioctl(ziel, FICLONE, kopie) != 0 || ::fstat(ziel, &jetzt) != 0 || jetzt.st_size != st.st_size))
      e = kopieren(kopie, ziel, st.st_size);
    if (e == 0 && ::fstat(ziel, &jetzt) != 0) e = errno;
    if (e == 0 && jetzt.st_size != st.st_size && ::ftruncate(ziel, st.st_size) != 0) e = errno;
    if (e == 0 && ::fsync(ziel) != 0) e = errno;
    if (!platzMangel(e)) break;
  }
  if (e == 0 && zeit) {
    const timespec zeiten[2] = {{0, UTIME_OMIT}, *zeit};
    (void)::futimens(ziel, zeiten);
  }
  return e;
}

// Removes the copies of earlier in-place writes of this file (device, inode
// and path) that no save holds any more: a successful save makes them
// stale, and putting one back would overwrite what was just saved.
void fruehereSicherungenAufheben(const struct stat& datei, const std::string& pfad, const std::string& ausser) {
  std::string verzeichnis;
  Fd cache(sicherungsverzeichnisOeffnen(false, verzeichnis));
  if (!cache) return;
  const int lesefd = ::dup(cache.fd);
  DIR* d = lesefd >= 0 ? ::fdopendir(lesefd) : nullptr;
  if (!d) {
    if (lesefd >= 0) ::close(lesefd);
    return;
  }
  std::vector<std::string> basen;
  while (dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    if (endetMit(name, kEintragEnde) && name.size() > sizeof kEintragEnde - 1)
      basen.emplace_back(name.substr(0, name.size() - (sizeof kEintragEnde - 1)));
  }
  ::closedir(d);
  for (const std::string& basis : basen) {
    if (basis == ausser) continue;
    Sicherung s;
    s.name = basis;
    s.cache = ::dup(cache.fd);
    s.fd = ::openat(cache.fd, (basis + kSicherungEnde).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (s.fd < 0 || s.cache < 0 || !gesperrtUndDa(s.fd)) continue;
    Eintrag e;
    if (eintragLesen(cache.fd, basis + kEintragEnde, e) == Gelesen::Gut && e.geraet == datei.st_dev &&
        e.inode == datei.st_ino && e.pfad == pfad)
      s.entfernen();
  }
}

void haken(int fd, long long stand) {
  if (const Schreibhaken h = gHaken.load()) h(fd, stand);
}

// Opens the existing target for an in-place write and takes its lock: one
// in-place write of a file at a time, in any instance, from the copy to the
// end; a second one waits here. The file is the one the path names once
// the lock is held (it may have been replaced while this waited).
int oeffnenUndSperren(const std::string& ziel, int sonst, Fd& fd, struct stat& alt) {
  for (int versuch = 0;; ++versuch) {
    fd.zu();
    fd.fd = ::open(ziel.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (!fd) return errno == EACCES || errno == EPERM ? sonst : errno;
    if (::fstat(fd.fd, &alt) != 0) return errno;
    if (!S_ISREG(alt.st_mode)) return S_ISDIR(alt.st_mode) ? EISDIR : kKeineGewoehnlicheDatei;
    int r;
    while ((r = ::flock(fd.fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    // A file system without locks (some network mounts) is written unlocked.
    if (r != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) return errno;
    struct stat jetzt {};
    if (::fstat(fd.fd, &alt) != 0) return errno;
    if (::stat(ziel.c_str(), &jetzt) != 0) return errno;
    if (jetzt.st_dev == alt.st_dev && jetzt.st_ino == alt.st_ino) return 0;
    if (versuch == 10) return EAGAIN;
  }
}

// Rewrites an existing regular file in place behind a copy of its old
// content; `sonst` is returned when the target cannot be opened so.
int amOrtSchreiben(const std::string& ziel, std::string_view inhalt, int sonst, std::string* geblieben) {
  Fd fd;
  struct stat alt {};
  int e = oeffnenUndSperren(ziel, sonst, fd, alt);
  if (e != 0) return e;
  // Until the copy and its record exist the target is not touched at all
  // (a reservation alone changes its time stamp).
  Sicherung s;
  e = sicherungAnlegen(fd.fd, alt, ziel, inhalt, s);
  if (e != 0) return e;
  haken(fd.fd, -1);
  // A disk too full for the new content is found before the old one goes;
  // the blocks reserved past the end go again, and the time stamp stays.
  e = reservieren(fd.fd, inhalt.size());
  if (e != 0) {
    (void)!::ftruncate(fd.fd, alt.st_size);
    const timespec zeiten[2] = {{0, UTIME_OMIT}, alt.st_mtim};
    (void)::futimens(fd.fd, zeiten);
    s.entfernen();
    return e;
  }
  e = platzFreigeben(fd.fd);
  haken(fd.fd, 0);
  // Short of room, the released blocks are free once the file system's
  // transaction is committed: once more after that.
  bool gesynct = false;
  auto nochmal = [&](int fehler) {
    if (!platzMangel(fehler) || gesynct) return false;
    gesynct = true;
    (void)::syncfs(fd.fd);
    return true;
  };
  if (e == 0) {
    e = reservieren(fd.fd, inhalt.size());
    if (nochmal(e)) e = reservieren(fd.fd, inhalt.size());
  }
  // In pieces, so that a test can stop it part-way.
  constexpr std::size_t kStueck = 8u << 20;
  for (std::size_t ab = 0; e == 0 && ab < inhalt.size();) {
    std::size_t stueck = 0;
    e = allesSchreibenAb(fd.fd, inhalt.substr(ab, kStueck), static_cast<off_t>(ab), &stueck);
    ab += stueck;
    if (nochmal(e)) e = 0;
    else if (e == 0) haken(fd.fd, static_cast<long long>(ab));
  }
  if (e == 0 && ::ftruncate(fd.fd, static_cast<off_t>(inhalt.size())) != 0) e = errno;
  if (e == 0 && ::fsync(fd.fd) != 0) e = errno;
  if (e == 0) {
    s.entfernen();
    fruehereSicherungenAufheben(alt, ziel, s.name);
    return 0;
  }
  if (zuruecksetzen(fd.fd, s.fd, &alt.st_mtim) == 0) s.entfernen();
  else if (geblieben) *geblieben = s.pfad();  // put back at the next start
  return e;
}

// A new file with the content in the directory `dirfd`, named `tempname` on
// return (flocked until `fd` closes), not yet renamed. -1 with `e` set on failure.
int neueDatei(int dirfd, std::string_view inhalt, const struct stat* alt, std::string& tempname, int& e) {
  // Unnamed until complete: a kill leaves nothing.
  int fd = ::openat(dirfd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  bool unbenannt = fd >= 0;
  if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
    e = errno;
    return -1;
  }
  if (unbenannt) {
    (void)::flock(fd, LOCK_EX | LOCK_NB);
  } else {
    fd = eindeutigAnlegen(dirfd, kTempAnfang, kTempEnde, O_WRONLY | O_NOCTTY, 0666, tempname);
    if (fd < 0) {
      e = -fd;
      return -1;
    }
    tempname += kTempEnde;
  }
  // The replacement has the owner and rights of the file it replaces from
  // the start, as far as this user may give them (else those of a new file).
  if (alt) {
    (void)!::fchown(fd, alt->st_uid, alt->st_gid);
    (void)!::fchmod(fd, alt->st_mode & 07777);
  }
  e = reservieren(fd, inhalt.size());
  if (e == 0) e = allesSchreiben(fd, inhalt);
  if (e == 0 && ::fsync(fd) != 0) e = errno;
  if (e == 0 && unbenannt) {
    // A name for the finished file, to rename it over the target.
    for (int versuch = 0; versuch < 100; ++versuch) {
      tempname = std::string(kTempAnfang) + eindeutigerName() + kTempEnde;
      if (::linkat(fd, "", dirfd, tempname.c_str(), AT_EMPTY_PATH) == 0) break;
      if (errno == EEXIST) continue;
      const std::string proc = "/proc/self/fd/" + std::to_string(fd);
      if (::linkat(AT_FDCWD, proc.c_str(), dirfd, tempname.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      if (errno == EEXIST) continue;
      e = errno;
      break;
    }
  }
  if (e != 0) {
    if (!unbenannt) ::unlinkat(dirfd, tempname.c_str(), 0);
    ::close(fd);
    return -1;
  }
  return fd;
}

// The path made absolute (the record must name the file wherever the next
// start runs) and its directory without links, ".." or doubled slashes, so
// that two saves of one file name it alike. "" when the working directory
// is gone.
std::string absoluterPfad(const std::string& pfad) {
  std::string absolut = pfad;
  if (absolut.front() != '/') {
    char* hier = ::getcwd(nullptr, 0);
    if (!hier) return {};
    absolut = std::string(hier) + "/" + absolut;
    std::free(hier);
  }
  absolut = zielpfad(absolut);
  const std::size_t schnitt = absolut.rfind('/');
  if (schnitt + 1 == absolut.size()) return absolut;  // a directory: refused by the caller
  char* echt = ::realpath(schnitt == 0 ? "/" : absolut.substr(0, schnitt).c_str(), nullptr);
  if (!echt) return absolut;
  std::string verzeichnis(echt);
  std::free(echt);
  if (verzeichnis.back() != '/') verzeichnis += '/';
  return verzeichnis + absolut.substr(schnitt + 1);
}

}  // namespace

int dateiErsetzen(const std::string& pfad, std::string_view inhalt, Ersetzen art, std::string* geblieben) {
  if (pfad.empty() || pfad.find('\0') != std::string::npos) return ENOENT;
  const std::string ziel = absoluterPfad(pfad);
  if (ziel.empty()) return errno != 0 ? errno : ENOENT;
  if (ziel.back() == '/') return EISDIR;
  const std::size_t schnitt = ziel.rfind('/');
  const std::string verzeichnis = ziel.substr(0, schnitt + 1);
  const std::string name = ziel.substr(schnitt + 1);
  struct stat alt {};
  const bool vorhanden = ::stat(ziel.c_str(), &alt) == 0;
  if (vorhanden && S_ISDIR(alt.st_mode)) return EISDIR;
  // A device node, FIFO or socket is never replaced by a file, nor written.
  if (vorhanden && !S_ISREG(alt.st_mode)) return kKeineGewoehnlicheDatei;
  if (!vorhanden && errno != ENOENT) return errno;

  Fd dirfd(::open(verzeichnis.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dirfd) return errno;
  alteTempsEntfernen(dirfd.fd);
  std::string temp;
  int e = 0;
  Fd fd(neueDatei(dirfd.fd, inhalt, vorhanden ? &alt : nullptr, temp, e));
  if (fd) {
    if (::renameat(dirfd.fd, temp.c_str(), dirfd.fd, name.c_str()) == 0) {
      verzeichnisSyncen(dirfd.fd);
      if (vorhanden) fruehereSicherungenAufheben(alt, ziel, {});
      return 0;
    }
    e = errno;
    ::unlinkat(dirfd.fd, temp.c_str(), 0);
  }
  // The directory takes no new file, or (sticky) no rename over this one.
  if (art == Ersetzen::AuchAmOrt && vorhanden && (e == EACCES || e == EPERM))
    return amOrtSchreiben(ziel, inhalt, e, geblieben);
  return e;
}

// ---------------------------------------------------------------------------
// After a kill.

std::vector<Wiederherstellung> unterbrocheneSchreibvorgaengeWiederherstellen() {
  std::vector<Wiederherstellung> berichte;
  std::string verzeichnis;
  Fd cache(sicherungsverzeichnisOeffnen(false, verzeichnis));
  if (!cache) return berichte;
  std::vector<std::string> namen;
  {
    const int lesefd = ::dup(cache.fd);
    DIR* d = lesefd >= 0 ? ::fdopendir(lesefd) : nullptr;
    if (!d) {
      if (lesefd >= 0) ::close(lesefd);
      return berichte;
    }
    while (dirent* e = ::readdir(d)) namen.emplace_back(e->d_name);
    ::closedir(d);
  }
  // Records whose copy is gone can put nothing back.
  std::vector<std::pair<timespec, std::string>> kopien;
  for (const std::string& datei : namen) {
    std::string basis;
    if (endetMit(datei, kEintragNeuEnde)) basis = datei.substr(0, datei.size() - (sizeof kEintragNeuEnde - 1));
    else if (endetMit(datei, kEintragEnde)) basis = datei.substr(0, datei.size() - (sizeof kEintragEnde - 1));
    struct stat st {};
    if (!basis.empty()) {
      if (::fstatat(cache.fd, (basis + kSicherungEnde).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        ::unlinkat(cache.fd, datei.c_str(), 0);
    } else if (endetMit(datei, kSicherungEnde) && ::fstatat(cache.fd, datei.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      kopien.emplace_back(st.st_mtim, datei);
    }
  }
  // The newest first: of two interrupted writes of one file, the later one
  // copied what the earlier one left, and putting that back first lets the
  // earlier copy find its own leftovers.
  std::sort(kopien.begin(), kopien.end(), [](const auto& a, const auto& b) {
    if (a.first.tv_sec != b.first.tv_sec) return a.first.tv_sec > b.first.tv_sec;
    if (a.first.tv_nsec != b.first.tv_nsec) return a.first.tv_nsec > b.first.tv_nsec;
    return a.second < b.second;
  });

  for (const auto& [zeit, datei] : kopien) {
    Sicherung s;
    s.name = datei.substr(0, datei.size() - (sizeof kSicherungEnde - 1));
    s.verzeichnis = verzeichnis;
    s.cache = ::dup(cache.fd);
    s.fd = ::openat(cache.fd, datei.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (s.fd < 0 || s.cache < 0) continue;
    if (!gesperrtUndDa(s.fd)) continue;  // a save of a running instance
    Eintrag eintrag;
    if (eintragLesen(cache.fd, s.name + kEintragEnde, eintrag) != Gelesen::Gut) {
      // Killed before the record was complete: the target was never touched.
      s.entfernen();
      continue;
    }
    Wiederherstellung w;
    w.pfad = eintrag.pfad;
    w.kopie = s.pfad();
    // The copy stays, under a name of its own, and is not put back.
    auto behalten = [&](Wiederherstellung::Belassen warum) {
      const std::size_t schnitt = eintrag.pfad.rfind('/');
      std::string kurz = schnitt == std::string::npos ? eintrag.pfad : eintrag.pfad.substr(schnitt + 1);
      if (kurz.size() > 180) kurz.erase(0, kurz.size() - 180);
      const std::string neu = "gerettet-" + s.name + "-" + kurz;
      if (::renameat(cache.fd, datei.c_str(), cache.fd, neu.c_str()) == 0) {
        ::unlinkat(cache.fd, (s.name + kEintragEnde).c_str(), 0);
        verzeichnisSyncen(cache.fd);
        w.belassen = warum;
        w.kopie = verzeichnis + "/" + neu;
      } else {
        w.fehler = errno;
      }
      berichte.push_back(std::move(w));
    };
    // A record of an older version that names its file relative to where
    // that program ran: the file cannot be found, let alone checked. One of
    // a newer version cannot be checked either.
    if (eintrag.pfad.front() != '/' || eintrag.format == 0) {
      behalten(Wiederherstellung::Belassen::Ungeprueft);
      continue;
    }
    // Only a regular file is opened: opening a device may do something.
    struct stat st {};
    bool anders = false;  // something else than the file that was being written is at the path
    int oeffnungsfehler = 0;
    Fd ziel;
    if (::lstat(eintrag.pfad.c_str(), &st) != 0) {
      oeffnungsfehler = errno;
    } else if (!S_ISREG(st.st_mode) || st.st_dev != eintrag.geraet || st.st_ino != eintrag.inode) {
      anders = true;
    } else {
      ziel.fd = ::open(eintrag.pfad.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (!ziel) oeffnungsfehler = errno;
      else if (::fstat(ziel.fd, &st) != 0 || st.st_dev != eintrag.geraet || st.st_ino != eintrag.inode)
        anders = true;
    }
    if (ziel && !anders) {
      // A save of this file running now holds its lock: it retires this
      // record when it succeeds, else the next start sees to it.
      if (::flock(ziel.fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
      switch (standPruefen(ziel.fd, s.fd, eintrag)) {
        case Stand::Neu:
          (void)::fsync(ziel.fd);
          s.entfernen();
          continue;
        case Stand::Unterbrochen:
          w.fehler = zuruecksetzen(ziel.fd, s.fd, &eintrag.zeit);
          if (w.fehler == 0) {
            w.kopie.clear();
            s.entfernen();
          }
          berichte.push_back(std::move(w));
          continue;
        case Stand::Veraendert:
          behalten(eintrag.format == 1 ? Wiederherstellung::Belassen::Ungeprueft
                                       : Wiederherstellung::Belassen::Veraendert);
          continue;
      }
    }
    // Another file at the path, or none while its directory is there on the
    // same file system: the user's doing since.
    const std::size_t schnitt = eintrag.pfad.rfind('/');
    struct stat dir {};
    const bool ordnerDa = ::stat(schnitt == 0 ? "/" : eintrag.pfad.substr(0, schnitt).c_str(), &dir) == 0 &&
                          dir.st_dev == eintrag.geraet;
    if (anders || (oeffnungsfehler == ENOENT && ordnerDa)) {
      behalten(Wiederherstellung::Belassen::Ersetzt);
    } else {
      // Not reachable now (a medium not mounted, no right): tried again next time.
      w.fehler = oeffnungsfehler != 0 ? oeffnungsfehler : ENOENT;
      berichte.push_back(std::move(w));
    }
  }
  return berichte;
}

}  // namespace dust
