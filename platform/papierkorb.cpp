// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/papierkorb.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dateischreiben.h"
#include "platform/offen.h"
#include "platform/sicherverzeichnis.h"
#include "platform/testhaken.h"

namespace dust {

namespace {

std::string ohneSchraegstrich(std::string_view v) {
  while (v.size() > 1 && v.back() == '/') v.remove_suffix(1);
  return std::string(v);
}

// The directory `name` below `fd`, created with mode 0700 when missing; never
// through a link. Returns the descriptor or the negated errno.
int unterverzeichnis(int fd, const char* name, bool folgen = false) {
  if (::mkdirat(fd, name, 0700) != 0 && errno != EEXIST) return -errno;
  return unterverzeichnisOeffnen(fd, name, folgen);
}

// A trash directory of one's own: a directory, not a link, owned by the user,
// with files/ and info/ in it.
int eigenerKorb(int fd, int& dateien, int& infos) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (st.st_uid != ::geteuid()) return EPERM;
  dateien = unterverzeichnis(fd, "files");
  if (dateien < 0) return -dateien;
  infos = unterverzeichnis(fd, "info");
  if (infos < 0) {
    ::close(dateien);
    dateien = -1;
    return -infos;
  }
  return 0;
}

// The mount id and device of `name` below `fd` ("" with AT_EMPTY_PATH: fd
// itself; a link followed); mount 0 where the kernel does not tell it.
// False, with both left as they were, when the call fails.
bool kennung(int fd, const char* name, int flags, uint64_t& mount, dev_t& geraet) {
  struct statx sx {};
  if (::statx(fd, name, flags | AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_MNT_ID, &sx) != 0)
    return false;
  geraet = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  mount = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
  return true;
}

// Whether a directory text holds an empty component ("//"; one trailing
// "/" is none).
bool leererTeil(std::string_view v) { return v.find("//") != std::string_view::npos; }

std::string loeschdatum() {
  const time_t jetzt = ::time(nullptr);
  struct tm t {};
  ::localtime_r(&jetzt, &t);
  char text[32];
  ::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &t);
  return text;
}

// rename without replacing; where the file system cannot say so atomically,
// a check just before.
Testhaken<std::function<void(int, const char*)>>& korbhaken() {
  static Testhaken<std::function<void(int, const char*)>> h;
  return h;
}

int umbenennenOhneErsetzen(int von, const char* alt, int nach, const char* neu) {
  if (::syscall(SYS_renameat2, von, alt, nach, neu, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat st {};
  if (::fstatat(nach, neu, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(von, alt, nach, neu) == 0 ? 0 : errno;
}

// Whether the directory `name` below `fd` holds no entry but "." and "..";
// false also when it cannot be read.
bool leeresVerzeichnis(int fd, const char* name) {
  const int d = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (d < 0) return false;
  DIR* dir = ::fdopendir(d);
  if (!dir) {
    ::close(d);
    return false;
  }
  bool leer = true;
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      leer = false;
      break;
    }
  }
  if (errno != 0) leer = false;
  ::closedir(dir);
  return leer;
}

// At most `grenze` bytes of the regular file `name` below `fd`; false when
// it cannot be read or is longer.
bool kleineDateiLesen(int fd, const char* name, std::string& inhalt, std::size_t grenze) {
  const Offen d(nurGewoehnlicheDatei(::openat(fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)));
  if (d.fd() < 0) return false;
  inhalt.clear();
  char puffer[4096];
  for (;;) {
    const ssize_t n = ::read(d.fd(), puffer, sizeof puffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || inhalt.size() + static_cast<std::size_t>(n) > grenze) return false;
    if (n == 0) return true;
    inhalt.append(puffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

void setzeKorbhaken(std::function<void(int dirfd, const char* name)> haken) { korbhaken().setzen(std::move(haken)); }

std::string korbname(std::string_view name, int nummer) {
  // The extension is what follows the last ".", unless that is the name's
  // first character (".profile") or the "extension" is too long to be one.
  std::string_view stamm = name, endung;
  const std::size_t punkt = name.rfind('.');
  if (punkt != std::string_view::npos && punkt > 0 && name.size() - punkt <= 32) {
    stamm = name.substr(0, punkt);
    endung = name.substr(punkt);
  }
  const std::string zahl = nummer <= 1 ? std::string() : "." + std::to_string(nummer);
  // files/<name> and info/<name>.trashinfo must both be file names.
  constexpr std::size_t kGrenze = NAME_MAX - (sizeof ".trashinfo" - 1);
  if (stamm.size() + zahl.size() + endung.size() > kGrenze) {
    std::size_t platz = kGrenze - zahl.size() - endung.size();
    // Not inside a UTF-8 sequence: the shortened name stays readable.
    while (platz > 0 && (static_cast<unsigned char>(stamm[platz]) & 0xC0) == 0x80) --platz;
    stamm = stamm.substr(0, platz);
  }
  return std::string(stamm) + zahl + std::string(endung);
}

std::string trashinfoPfad(std::string_view pfad) {
  static const char hex[] = "0123456789ABCDEF";
  std::string aus;
  aus.reserve(pfad.size());
  for (const char c : pfad) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
        b == '.' || b == '~' || b == '/') {
      aus += c;
    } else {
      aus += '%';
      aus += hex[b >> 4];
      aus += hex[b & 15];
    }
  }
  return aus;
}

Papierkorb::Papierkorb() {
  // Only an absolute XDG_DATA_HOME counts; a relative one is to be ignored.
  const char* daten = std::getenv("XDG_DATA_HOME");
  if (daten && daten[0] == '/') {
    heimPfad_ = ohneSchraegstrich(daten) + "/Trash";
  } else if (const char* heim = std::getenv("HOME"); heim && heim[0] == '/') {
    heimPfad_ = ohneSchraegstrich(heim) + "/.local/share/Trash";
  }
}

Papierkorb::~Papierkorb() {
  for (Korb& k : koerbe_) {
    if (k.dateien >= 0) ::close(k.dateien);
    if (k.infos >= 0) ::close(k.infos);
  }
}

Papierkorb::Korb& Papierkorb::korbFuer(dev_t geraet, uint64_t mount, std::string_view verzeichnis) {
  for (Korb& k : koerbe_)
    if (k.geraet == geraet && k.mount == mount) return k;
  koerbe_.push_back({});
  Korb& k = koerbe_.back();
  k.geraet = geraet;
  k.mount = mount;
  auto gleich = [&](int fd) {
    uint64_t m = 0;
    dev_t g = 0;
    return kennung(fd, "", AT_EMPTY_PATH, m, g) && g == geraet && m == mount;
  };

  // $topdir: the highest directory of the path on the file's mount (a bind
  // mount, a subvolume of its own count as one too).
  const std::string pfad = ohneSchraegstrich(verzeichnis);
  int top = -1;
  for (std::size_t ende = 0; top < 0;) {
    const std::string teil = ende == 0 ? std::string("/") : pfad.substr(0, ende);
    const int fd = sicherVerzeichnisOeffnen(teil);
    if (fd >= 0 && gleich(fd)) {
      top = fd;
      k.einhaengepunkt = teil;
      break;
    }
    if (fd >= 0) ::close(fd);
    if (ende >= pfad.size()) break;
    const std::size_t naechstes = pfad.find('/', ende + 1);
    ende = naechstes == std::string::npos ? pfad.size() : naechstes;
  }
  if (top < 0) {
    k.fehler = EXDEV;
    k.einhaengepunkt = pfad;
    return k;
  }

  // The home trash, when it lies on this mount: the nearest existing
  // ancestor tells before anything is created.
  if (!heimPfad_.empty()) {
    std::string pruef = heimPfad_;
    uint64_t m = 0;
    dev_t g = 0;
    while (!kennung(AT_FDCWD, pruef.c_str(), 0, m, g) && pruef.size() > 1) {
      const std::size_t s = pruef.rfind('/');
      pruef.resize(s == 0 ? 1 : s);
    }
    if (g == geraet && m == mount) {
      // The user's own data directory may well be reached through a link.
      const int fd = schrittweiseOeffnen(heimPfad_, [](int d, const char* teil) { return unterverzeichnis(d, teil, true); });
      if (fd < 0) {
        ::close(top);
        k.fehler = -fd;
        return k;
      }
      if (gleich(fd)) {
        ::close(top);
        k.fehler = eigenerKorb(fd, k.dateien, k.infos);
        ::close(fd);
        return k;
      }
      ::close(fd);  // Trash itself leads elsewhere: this mount needs its own
    }
  }

  k.wurzel = k.einhaengepunkt;
  const std::string uid = std::to_string(::geteuid());
  // $topdir/.Trash prepared by the administrator: a real directory with the
  // sticky bit; each user gets a directory of his own in it.
  const int gemeinsam = ::openat(top, ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (gemeinsam >= 0) {
    struct stat st {};
    if (::fstat(gemeinsam, &st) == 0 && (st.st_mode & S_ISVTX)) {
      const int eigen = unterverzeichnis(gemeinsam, uid.c_str());
      if (eigen >= 0) {
        const int e = eigenerKorb(eigen, k.dateien, k.infos);
        ::close(eigen);
        if (e == 0) {
          ::close(gemeinsam);
          ::close(top);
          return k;
        }
      }
    }
    ::close(gemeinsam);
  }
  const std::string eigenName = ".Trash-" + uid;
  const int eigen = unterverzeichnis(top, eigenName.c_str());
  ::close(top);
  if (eigen < 0) {
    k.fehler = -eigen;
    return k;
  }
  k.fehler = eigenerKorb(eigen, k.dateien, k.infos);
  ::close(eigen);
  return k;
}

Papierkorbergebnis Papierkorb::verschieben(int dirfd, std::string_view verzeichnis, const std::string& name,
                                           const struct stat& st, Korbeintrag* eintrag) {
  // A malformed directory would give a wrong Path=, and the file manager
  // would put the file back elsewhere.
  if (verzeichnis.empty() || verzeichnis.front() != '/' || leererTeil(verzeichnis) || name.empty() ||
      name.find('/') != std::string::npos)
    return {EINVAL, false};
  // Where the kernel tells nothing, the entry's device and no mount id.
  uint64_t mount = 0;
  dev_t geraet = st.st_dev;
  (void)kennung(dirfd, "", AT_EMPTY_PATH, mount, geraet);
  const Korb& k = korbFuer(geraet, mount, verzeichnis);
  if (k.fehler != 0 || k.dateien < 0) return {k.fehler != 0 ? k.fehler : EXDEV, true, false, k.einhaengepunkt};

  std::string original = ohneSchraegstrich(verzeichnis);
  if (original != "/") original += '/';
  original += name;
  if (!k.wurzel.empty()) {
    // Relative to $topdir, so that the medium may be mounted elsewhere.
    original.erase(0, k.wurzel == "/" ? 1 : k.wurzel.size() + 1);
  }
  const std::string info =
      "[Trash Info]\nPath=" + trashinfoPfad(original) + "\nDeletionDate=" + loeschdatum() + "\n";

  // The info file claims the name first (O_EXCL), then the file follows it.
  for (int nummer = 1; nummer < 100000; ++nummer) {
    const std::string kname = korbname(name, nummer);
    const std::string infoname = kname + ".trashinfo";
    const int fd = ::openat(k.infos, infoname.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {errno, true, false, k.einhaengepunkt};
    }
    const int schreibfehler = allesSchreiben(fd, info);
    if (::close(fd) != 0 || schreibfehler != 0) {
      ::unlinkat(k.infos, infoname.c_str(), 0);
      return {schreibfehler != 0 ? schreibfehler : EIO, true, false, k.einhaengepunkt};
    }
    if (korbhaken()) (*korbhaken())(dirfd, name.c_str());
    const int e = umbenennenOhneErsetzen(dirfd, name.c_str(), k.dateien, kname.c_str());
    if (e == 0) {
      // The name is moved, not the entry that was checked: had it been
      // swapped meanwhile (a directory, a FIFO), the other one went.
      struct stat jetzt {};
      const bool derselbe = ::fstatat(k.dateien, kname.c_str(), &jetzt, AT_SYMLINK_NOFOLLOW) == 0 &&
                            jetzt.st_ino == st.st_ino && jetzt.st_dev == st.st_dev &&
                            (jetzt.st_mode & S_IFMT) == (st.st_mode & S_IFMT);
      // Where it landed nobody reaches it by its old name: what is checked
      // now is what stays in the trash. A directory's own time moves with
      // the rename (its ".."), so it counts by being empty.
      bool veraendert = false, nichtLeer = false;
      if (derselbe && S_ISDIR(st.st_mode))
        nichtLeer = !leeresVerzeichnis(k.dateien, kname.c_str());
      else if (derselbe)
        veraendert = jetzt.st_size != st.st_size || jetzt.st_mtim.tv_sec != st.st_mtim.tv_sec ||
                     jetzt.st_mtim.tv_nsec != st.st_mtim.tv_nsec;
      if (derselbe && !veraendert && !nichtLeer) {
        if (eintrag) {
          eintrag->korb = static_cast<std::size_t>(&k - koerbe_.data());
          eintrag->datei = kname;
          eintrag->info = infoname;
          eintrag->infotext = info;
          eintrag->verzeichnis = std::string(verzeichnis);
          eintrag->name = name;
          eintrag->geraet = jetzt.st_dev;
          eintrag->inode = jetzt.st_ino;
        }
        return {};
      }
      const int zurueck = umbenennenOhneErsetzen(k.dateien, kname.c_str(), dirfd, name.c_str());
      if (zurueck != 0) return {zurueck, false, true};  // in the trash, with its record
      ::unlinkat(k.infos, infoname.c_str(), 0);
      Papierkorbergebnis r{EAGAIN, false, !derselbe};
      r.veraendert = veraendert;
      r.nichtLeer = nichtLeer;
      return r;
    }
    ::unlinkat(k.infos, infoname.c_str(), 0);
    if (e == EEXIST) continue;  // a file without its info: leave it, take the next name
    return {e, false};
  }
  return {EEXIST, true, false, k.einhaengepunkt};
}

Rueckgabe Papierkorb::zuruecklegen(const Korbeintrag& e, int* fehlernummer) {
  auto fehler = [&](int n) {
    if (fehlernummer) *fehlernummer = n;
    return Rueckgabe::Fehler;
  };
  if (fehlernummer) *fehlernummer = 0;
  if (e.korb >= koerbe_.size() || e.name.empty() || e.name.find('/') != std::string::npos) return fehler(EINVAL);
  const Korb& k = koerbe_[e.korb];
  if (k.dateien < 0 || k.infos < 0) return Rueckgabe::NichtImKorb;
  // Only the entry this object put there, with the record it wrote for it:
  // a file of the same name trashed by anyone else stays where it is.
  struct stat st {};
  if (::fstatat(k.dateien, e.datei.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != e.geraet ||
      st.st_ino != e.inode)
    return Rueckgabe::NichtImKorb;
  std::string info;
  if (!kleineDateiLesen(k.infos, e.info.c_str(), info, e.infotext.size()) || info != e.infotext)
    return Rueckgabe::NichtImKorb;
  const Offen verz(sicherVerzeichnisOeffnen(e.verzeichnis));
  if (verz.fd() < 0) return Rueckgabe::OrtFehlt;
  const int r = umbenennenOhneErsetzen(k.dateien, e.datei.c_str(), verz.fd(), e.name.c_str());
  if (r != 0) {
    if (r == EEXIST || r == ENOTEMPTY) return Rueckgabe::PfadBelegt;
    if (r == ENOENT) return Rueckgabe::NichtImKorb;
    return fehler(r);
  }
  // Swapped in the trash between the check and the rename: that one goes
  // back into the trash, under its name there.
  struct stat jetzt {};
  if (::fstatat(verz.fd(), e.name.c_str(), &jetzt, AT_SYMLINK_NOFOLLOW) != 0 || jetzt.st_dev != e.geraet ||
      jetzt.st_ino != e.inode) {
    umbenennenOhneErsetzen(verz.fd(), e.name.c_str(), k.dateien, e.datei.c_str());
    return Rueckgabe::NichtImKorb;
  }
  ::unlinkat(k.infos, e.info.c_str(), 0);
  return Rueckgabe::Zurueck;
}

}  // namespace dust
