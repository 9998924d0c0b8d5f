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

#include "platform/papierkorb.h"

namespace dust {

namespace {

std::atomic<Schreibhaken> gHaken{nullptr};

constexpr char kTempAnfang[] = ".dustbane-";
constexpr char kTempEnde[] = ".tmp";
constexpr char kSicherungEnde[] = ".sicherung";
constexpr char kEintragEnde[] = ".ziel";
constexpr char kEintragNeuEnde[] = ".ziel.neu";
constexpr char kEintragKopf[] = "Dustbane-Sicherung 1\n";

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

void setzeSchreibhaken(Schreibhaken haken) { gHaken.store(haken); }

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

// What the record of a copy holds.
struct Eintrag {
  std::string pfad;
  dev_t geraet = 0;
  ino_t inode = 0;
  timespec zeit{};  // the old modification time
  // The new content's length and FNV-1a sum: a kill after the write was
  // complete, before the copy went, must not put the old content back.
  uint64_t neuLaenge = 0, neuSumme = 0;
  bool mitNeu = false;
};

constexpr uint64_t kFnvAnfang = 14695981039346656037ull;
uint64_t fnv(uint64_t h, std::string_view daten) {
  for (const char c : daten) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// Whether the open file holds exactly the content of the record's new length and sum.
bool hatNeuenInhalt(int fd, const Eintrag& e) {
  struct stat st {};
  if (!e.mitNeu || ::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != e.neuLaenge) return false;
  uint64_t h = kFnvAnfang;
  char puffer[1 << 16];
  off_t ab = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, puffer, sizeof puffer, ab);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    h = fnv(h, std::string_view(puffer, static_cast<std::size_t>(n)));
    ab += n;
  }
  return static_cast<uint64_t>(ab) == e.neuLaenge && h == e.neuSumme;
}

std::string eintragText(const Eintrag& e) {
  return std::string(kEintragKopf) + "Geraet=" + std::to_string(e.geraet) + "\nInode=" + std::to_string(e.inode) +
         "\nZeit=" + std::to_string(e.zeit.tv_sec) + "." + std::to_string(e.zeit.tv_nsec) +
         "\nNeu=" + std::to_string(e.neuLaenge) + " " + std::to_string(e.neuSumme) +
         "\nPfad=" + trashinfoPfad(e.pfad) + "\n";
}

bool eintragLesen(int cachefd, const std::string& name, Eintrag& e) {
  Fd fd(::openat(cachefd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return false;
  std::string text;
  char puffer[4096];
  for (ssize_t n; (n = ::read(fd.fd, puffer, sizeof puffer)) > 0 && text.size() < 65536;)
    text.append(puffer, static_cast<std::size_t>(n));
  if (text.compare(0, sizeof kEintragKopf - 1, kEintragKopf) != 0) return false;
  bool hatPfad = false, hatGeraet = false, hatInode = false;
  std::size_t anfang = sizeof kEintragKopf - 1;
  while (anfang < text.size()) {
    std::size_t ende = text.find('\n', anfang);
    if (ende == std::string::npos) return false;  // a record cut short
    const std::string zeile = text.substr(anfang, ende - anfang);
    anfang = ende + 1;
    const std::size_t gleich = zeile.find('=');
    if (gleich == std::string::npos) continue;
    const std::string schluessel = zeile.substr(0, gleich), wert = zeile.substr(gleich + 1);
    if (schluessel == "Pfad") hatPfad = prozentDekodiert(wert, e.pfad) && !e.pfad.empty() && e.pfad[0] == '/';
    else if (schluessel == "Geraet") hatGeraet = (e.geraet = std::strtoull(wert.c_str(), nullptr, 10), true);
    else if (schluessel == "Inode") hatInode = (e.inode = std::strtoull(wert.c_str(), nullptr, 10), true);
    else if (schluessel == "Neu") {
      char* rest = nullptr;
      e.neuLaenge = std::strtoull(wert.c_str(), &rest, 10);
      e.mitNeu = rest && *rest == ' ';
      if (e.mitNeu) e.neuSumme = std::strtoull(rest + 1, nullptr, 10);
    } else if (schluessel == "Zeit") {
      char* rest = nullptr;
      e.zeit.tv_sec = std::strtoll(wert.c_str(), &rest, 10);
      e.zeit.tv_nsec = rest && *rest == '.' ? std::strtol(rest + 1, nullptr, 10) : 0;
    }
  }
  return hatPfad && hatGeraet && hatInode && e.pfad.find('\0') == std::string::npos;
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
    const Eintrag eintrag{pfad, alt.st_dev, alt.st_ino, alt.st_mtim, neu.size(), fnv(kFnvAnfang, neu), true};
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

// Puts the copy's content back into the open target, of whose bytes only
// the first `geaendert` may differ from it (-1: any). Rewriting just those
// keeps the space a copy-on-write file system needs small; should it still
// lack room, its last transaction is committed first, which frees the
// blocks the failed write took.
int zuruecksetzen(int ziel, int kopie, off_t geaendert, const timespec* zeit) {
  struct stat st {};
  if (::fstat(kopie, &st) != 0) return errno;
  const off_t bereich = geaendert < 0 ? st.st_size : std::min(geaendert, st.st_size);
  int e = 0;
  for (int versuch = 0; versuch < 3; ++versuch) {
    if (versuch > 0) (void)::syncfs(ziel);
    e = kopieren(kopie, ziel, bereich);
    struct stat jetzt {};
    if (e == 0 && ::fstat(ziel, &jetzt) != 0) e = errno;
    if (e == 0 && jetzt.st_size != st.st_size && ::ftruncate(ziel, st.st_size) != 0) e = errno;
    if (e == 0 && ::fsync(ziel) != 0) e = errno;
    if (e != ENOSPC && e != EDQUOT) break;
  }
  if (e == 0 && zeit) {
    const timespec zeiten[2] = {{0, UTIME_OMIT}, *zeit};
    (void)::futimens(ziel, zeiten);
  }
  return e;
}

// Rewrites an existing regular file in place behind a copy of its old
// content; `sonst` is returned when the target cannot be opened so.
int amOrtSchreiben(const std::string& ziel, std::string_view inhalt, int sonst, std::string* geblieben) {
  Fd fd(::open(ziel.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  if (!fd) return errno == EACCES || errno == EPERM ? sonst : errno;
  struct stat alt {};
  if (::fstat(fd.fd, &alt) != 0) return errno;
  if (!S_ISREG(alt.st_mode)) return S_ISDIR(alt.st_mode) ? EISDIR : kKeineGewoehnlicheDatei;
  // Blocks reserved past the end go again when nothing is written; the old
  // bytes themselves were never touched, nor is their time stamp.
  auto reservierungZurueck = [&] {
    if (inhalt.size() <= static_cast<std::size_t>(alt.st_size)) return;
    (void)!::ftruncate(fd.fd, alt.st_size);
    const timespec zeiten[2] = {{0, UTIME_OMIT}, alt.st_mtim};
    (void)::futimens(fd.fd, zeiten);
  };
  int e = reservieren(fd.fd, inhalt.size());
  if (e != 0) {
    reservierungZurueck();
    return e;
  }
  Sicherung s;
  e = sicherungAnlegen(fd.fd, alt, ziel, inhalt, s);
  if (e != 0) {
    reservierungZurueck();
    return e;
  }
  if (const Schreibhaken h = gHaken.load()) h(fd.fd);
  // In pieces, so that a failure tells how much of the file has changed.
  off_t geschrieben = 0;
  constexpr std::size_t kStueck = 8u << 20;
  for (std::size_t ab = 0; e == 0 && ab < inhalt.size(); ab += kStueck) {
    std::size_t stueck = 0;
    e = allesSchreibenAb(fd.fd, inhalt.substr(ab, kStueck), static_cast<off_t>(ab), &stueck);
    geschrieben = static_cast<off_t>(ab + stueck);
  }
  // Accepted bytes that could not be stored may be anywhere in the file.
  if (e != 0 && e != ENOSPC && e != EDQUOT && e != EFBIG) geschrieben = -1;
  if (e == 0 && ::ftruncate(fd.fd, static_cast<off_t>(inhalt.size())) != 0) e = errno;
  if (e == 0 && ::fsync(fd.fd) != 0) {
    e = errno;
    geschrieben = -1;
  }
  if (e == 0) {
    s.entfernen();
    return 0;
  }
  if (zuruecksetzen(fd.fd, s.fd, geschrieben, &alt.st_mtim) == 0) s.entfernen();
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

}  // namespace

int dateiErsetzen(const std::string& pfad, std::string_view inhalt, Ersetzen art, std::string* geblieben) {
  if (pfad.empty() || pfad.find('\0') != std::string::npos) return ENOENT;
  const std::string ziel = zielpfad(pfad);
  if (ziel.back() == '/') return EISDIR;
  const std::size_t schnitt = ziel.rfind('/');
  const std::string verzeichnis = schnitt == std::string::npos ? std::string(".") : ziel.substr(0, schnitt + 1);
  const std::string name = schnitt == std::string::npos ? ziel : ziel.substr(schnitt + 1);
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
  std::sort(namen.begin(), namen.end());

  for (const std::string& datei : namen) {
    std::string basis;
    if (endetMit(datei, kEintragNeuEnde)) basis = datei.substr(0, datei.size() - (sizeof kEintragNeuEnde - 1));
    else if (endetMit(datei, kEintragEnde)) basis = datei.substr(0, datei.size() - (sizeof kEintragEnde - 1));
    if (!basis.empty()) {
      // A record whose copy is gone can put nothing back.
      struct stat st {};
      if (::fstatat(cache.fd, (basis + kSicherungEnde).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        ::unlinkat(cache.fd, datei.c_str(), 0);
      continue;
    }
    if (!endetMit(datei, kSicherungEnde)) continue;
    Sicherung s;
    s.name = datei.substr(0, datei.size() - (sizeof kSicherungEnde - 1));
    s.verzeichnis = verzeichnis;
    s.cache = ::dup(cache.fd);
    s.fd = ::openat(cache.fd, datei.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (s.fd < 0 || s.cache < 0) continue;
    if (!gesperrtUndDa(s.fd)) continue;  // a save of a running instance
    Eintrag eintrag;
    if (!eintragLesen(cache.fd, s.name + kEintragEnde, eintrag)) {
      // Killed before the record was complete: the target was never touched.
      s.entfernen();
      continue;
    }
    Wiederherstellung w;
    w.pfad = eintrag.pfad;
    w.kopie = s.pfad();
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
      if (hatNeuenInhalt(ziel.fd, eintrag)) {
        // The write was complete; only the copy's removal was cut off.
        (void)::fsync(ziel.fd);
        s.entfernen();
        continue;
      }
      w.fehler = zuruecksetzen(ziel.fd, s.fd, -1, &eintrag.zeit);
      if (w.fehler == 0) {
        w.kopie.clear();
        s.entfernen();
      }
      berichte.push_back(std::move(w));
      continue;
    }
    // Another file at the path, or none while its directory is there on the
    // same file system: the user's doing since. The copy stays, under a name
    // of its own, and is not put back.
    const std::size_t schnitt = eintrag.pfad.rfind('/');
    struct stat dir {};
    const bool ordnerDa = ::stat(schnitt == 0 ? "/" : eintrag.pfad.substr(0, schnitt).c_str(), &dir) == 0 &&
                          dir.st_dev == eintrag.geraet;
    if (anders || (oeffnungsfehler == ENOENT && ordnerDa)) {
      std::string kurz = eintrag.pfad.substr(schnitt + 1);
      if (kurz.size() > 180) kurz.erase(0, kurz.size() - 180);
      const std::string neu = "gerettet-" + s.name + "-" + kurz;
      if (::renameat(cache.fd, datei.c_str(), cache.fd, neu.c_str()) == 0) {
        ::unlinkat(cache.fd, (s.name + kEintragEnde).c_str(), 0);
        verzeichnisSyncen(cache.fd);
        w.ersetzt = true;
        w.kopie = verzeichnis + "/" + neu;
      } else {
        w.fehler = errno;
      }
    } else {
      // Not reachable now (a medium not mounted, no right): tried again next time.
      w.fehler = oeffnungsfehler != 0 ? oeffnungsfehler : ENOENT;
    }
    berichte.push_back(std::move(w));
  }
  return berichte;
}

}  // namespace dust
