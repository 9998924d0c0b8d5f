// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/paketdateien.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <span>
#include <stdexcept>
#include <ctime>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dateischreiben.h"
#include "platform/kerne.h"
#include "platform/sicherverzeichnis.h"
#include "platform/testhaken.h"

namespace dust {

namespace {

struct Knoten {
  dev_t geraet;
  ino_t inode;
  bool operator==(const Knoten& o) const { return geraet == o.geraet && inode == o.inode; }
};
struct KnotenHash {
  std::size_t operator()(const Knoten& k) const noexcept {
    return std::hash<uint64_t>()(static_cast<uint64_t>(k.inode) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(k.geraet));
  }
};

std::size_t namensHash(std::string_view name) { return std::hash<std::string_view>()(name); }
std::size_t eintragHash(uint32_t verzeichnis, std::size_t namenshash) {
  return namenshash ^ (static_cast<std::size_t>(verzeichnis) * 0x9E3779B97F4A7C15ull);
}
std::size_t eintragHash(uint32_t verzeichnis, std::string_view name) { return eintragHash(verzeichnis, namensHash(name)); }

// Two bits of a name's hash in a filter of 2^kFilterBits bits.
constexpr unsigned kFilterBits = 22;
inline std::size_t filterBit1(std::size_t h) { return h & ((std::size_t{1} << kFilterBits) - 1); }
inline std::size_t filterBit2(std::size_t h) { return (h >> 32) & ((std::size_t{1} << kFilterBits) - 1); }

bool imFilter(std::span<const uint64_t> filter, std::string_view name) {
  if (filter.empty()) return false;
  const std::size_t h = namensHash(name), a = filterBit1(h), b = filterBit2(h);
  return (filter[a >> 6] >> (a & 63) & 1) && (filter[b >> 6] >> (b & 63) & 1);
}

// Copies of the names and directories, in large blocks: no allocation per path.
class Ablage {
 public:
  const char* ablegen(std::string_view s) {
    const std::size_t n = s.size() + 1;  // with a NUL, so directories can be handed to stat
    if (frei_ < n) {
      const std::size_t groesse = n > kBlock ? n : kBlock;
      bloecke_.emplace_back(new char[groesse]);
      zeiger_ = bloecke_.back().get();
      frei_ = groesse;
    }
    char* p = zeiger_;
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
    zeiger_ += n;
    frei_ -= n;
    return p;
  }

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  std::vector<std::unique_ptr<char[]>> bloecke_;
  char* zeiger_ = nullptr;
  std::size_t frei_ = 0;
};

// Memory for the kept file's bytes, neither zeroed first (as a vector is)
// nor populated up front: a populating mapping holds the process's memory
// map while its megabytes are faulted in, and a search's walk threads that
// allocate meanwhile wait for it.
class Speicherblock {
 public:
  Speicherblock() = default;
  explicit Speicherblock(std::size_t n) {
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      p_ = static_cast<char*>(p);
      n_ = n;
    }
  }
  Speicherblock(Speicherblock&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
  Speicherblock& operator=(Speicherblock&& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    return *this;
  }
  ~Speicherblock() {
    if (p_) ::munmap(p_, n_);
  }
  char* daten() const { return p_; }
  std::size_t groesse() const { return n_; }

 private:
  char* p_ = nullptr;
  std::size_t n_ = 0;
};

// openat, waiting a while for a descriptor when the process has none left: a
// list skipped for want of one (the walk beside holds many) would leave its
// package unprotected.
int oeffnen(int dirfd, const char* name, int flags) {
  int fd = ::openat(dirfd, name, flags | O_CLOEXEC);
  for (int versuch = 0; fd < 0 && (errno == EMFILE || errno == ENFILE || errno == EINTR) && versuch < 2000; ++versuch) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    fd = ::openat(dirfd, name, flags | O_CLOEXEC);
  }
  return fd;
}

// The whole content of a file below `dirfd`; false when it cannot be read.
bool dateiLesen(int dirfd, const char* name, std::vector<char>& inhalt) {
  // Not held up by a FIFO or a device that stands where a file should.
  struct stat st {};
  const int fd = nurGewoehnlicheDatei(oeffnen(dirfd, name, O_RDONLY | O_NOCTTY | O_NONBLOCK), &st);
  if (fd < 0) return false;
  inhalt.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t gelesen = 0;
  for (;;) {
    if (gelesen == inhalt.size()) inhalt.resize(inhalt.size() * 2);  // grew since the stat
    const ssize_t r = ::read(fd, inhalt.data() + gelesen, inhalt.size() - gelesen);
    if (r < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (r == 0) break;
    gelesen += static_cast<std::size_t>(r);
  }
  ::close(fd);
  inhalt.resize(gelesen);
  return true;
}

// Calls `zeile` for each line (without its '\n') of `inhalt`.
template <class F>
void zeilen(const std::vector<char>& inhalt, F&& zeile) {
  const char* p = inhalt.data();
  const char* ende = p + inhalt.size();
  while (p < ende) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(ende - p)));
    const char* e = nl ? nl : ende;
    zeile(std::string_view(p, static_cast<std::size_t>(e - p)));
    p = e + 1;
  }
}

// Runs aufgabe(i) for i in [0, n) on a few threads: reading many small files
// and resolving many directories waits on the kernel (and, cold, on the disk),
// which serves several requests at once.
template <class F>
void verteilt(std::size_t n, F&& aufgabe) {
  const std::size_t faeden = std::min<std::size_t>(static_cast<std::size_t>(std::clamp(nutzbareKerne(), 1, 8)), n / 64 + 1);
  std::atomic<std::size_t> naechster{0};
  auto arbeiten = [&] {
    for (std::size_t i; (i = naechster.fetch_add(1, std::memory_order_relaxed)) < n;) aufgabe(i);
  };
  std::vector<std::thread> helfer;
  try {
    for (std::size_t k = 1; k < faeden; ++k) helfer.emplace_back(arbeiten);
  } catch (...) {
    // No thread to be had: the caller's alone does the rest.
  }
  arbeiten();
  for (std::thread& t : helfer) t.join();
}

// The state of the files whose change means the database changed: the
// admin directory itself (entries added or renamed there, new directories
// below it), info/ (a list added, replaced or removed), status and
// diversions (rewritten by rename).
constexpr const char* kBeobachtet[] = {"", "/info", "/status", "/diversions"};
struct Merkmal {
  bool da = false;
  dev_t geraet = 0;
  ino_t inode = 0;
  off_t groesse = 0;
  timespec geaendert{}, status{};
  bool operator==(const Merkmal& o) const {
    return da == o.da && geraet == o.geraet && inode == o.inode && groesse == o.groesse &&
           geaendert.tv_sec == o.geaendert.tv_sec && geaendert.tv_nsec == o.geaendert.tv_nsec &&
           status.tv_sec == o.status.tv_sec && status.tv_nsec == o.status.tv_nsec;
  }
};
using Stand = std::array<Merkmal, std::size(kBeobachtet)>;

Stand standLesen(const std::string& wurzel) {
  Stand stand;
  std::string pfad;
  for (std::size_t i = 0; i < stand.size(); ++i) {
    pfad.assign(wurzel).append(kBeobachtet[i]);
    struct stat st {};
    if (::stat(pfad.c_str(), &st) != 0) continue;
    stand[i] = Merkmal{true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  }
  return stand;
}

// File time stamps come from a clock that advances in ticks of a few
// milliseconds: a change in the same tick as the one just before the
// reading would leave every stamp as it was. Stamps this close to the
// reading do not vouch for it.
constexpr int64_t kUnschaerfeNs = 100'000'000;

int64_t nanosekunden(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

bool unscharf(const Stand& stand, const timespec& gelesen) {
  const int64_t jetzt = nanosekunden(gelesen);
  for (const Merkmal& m : stand) {
    if (!m.da) continue;
    for (const timespec& t : {m.geaendert, m.status}) {
      const int64_t abstand = jetzt - nanosekunden(t);
      if (abstand > -kUnschaerfeNs && abstand < kUnschaerfeNs) return true;
    }
  }
  return false;
}

std::optional<Paketquellen>& testquellen() {
  static std::optional<Paketquellen> q;
  return q;
}
std::mutex& quellenSperre() {
  static std::mutex m;
  return m;
}

}  // namespace

struct Paketdateien::Daten {
  // The layout the kept file holds as well, so that a loaded index is used
  // where it was read instead of being copied into containers.
  struct Eintrag {
    uint32_t name;  // offset in the names
    uint32_t laenge;
    uint32_t verzeichnis;  // key
    uint32_t paket;
  };
  // A directory's real location and its key, ordered by the location.
  struct Ort {
    uint64_t geraet, inode;
    uint32_t schluessel, frei;
    bool operator<(const Ort& o) const { return geraet != o.geraet ? geraet < o.geraet : inode < o.inode; }
  };
  Ablage ablage;
  std::vector<std::string> pakete;
  // Either the arrays of an index built here or the bytes of the kept file;
  // the views below point into one of them.
  struct Eigene {
    std::vector<char> namen;
    std::vector<Eintrag> eintraege;
    std::vector<Ort> orte;
    std::vector<char> verwaltung;
    std::vector<uint64_t> namenfilter;
    std::vector<uint32_t> tafel;
  } eigene;
  Speicherblock datei;
  std::span<const char> namen;
  std::span<const Eintrag> eintraege;
  std::span<const Ort> orte;
  std::span<const uint32_t> tafel;  // open addressing: entry index + 1, 0 = free
  std::size_t maske = 0;
  // Names that occur at all: most files a search finds are ruled out by
  // their name alone, before their directory is resolved.
  std::span<const uint64_t> namenfilter;
  // Per key: the directory lies below the package manager's own, whose path
  // names the owner of everything in it.
  std::span<const char> verwaltung;
  bool mitVerwaltung = false;
  std::string verwaltungstext;
  // What aktuell() compares.
  std::string wurzel;
  Stand stand;
  bool unscharf = false;

  void eigeneZeigen() {
    namen = eigene.namen;
    eintraege = eigene.eintraege;
    orte = eigene.orte;
    verwaltung = eigene.verwaltung;
    namenfilter = eigene.namenfilter;
    tafel = eigene.tafel;
  }

  bool nameMoeglich(std::string_view name) const { return imFilter(namenfilter, name); }

  bool gleich(const Eintrag& e, uint32_t verzeichnis, std::string_view name) const {
    return e.verzeichnis == verzeichnis && e.laenge == name.size() &&
           std::memcmp(namen.data() + e.name, name.data(), name.size()) == 0;
  }

  const Eintrag* finden(uint32_t verzeichnis, std::string_view name) const {
    if (tafel.empty()) return nullptr;
    for (std::size_t i = eintragHash(verzeichnis, name) & maske;; i = (i + 1) & maske) {
      const uint32_t t = tafel[i];
      if (t == 0) return nullptr;
      const Eintrag& e = eintraege[t - 1];
      if (gleich(e, verzeichnis, name)) return &e;
    }
  }

  uint32_t ort(dev_t geraet, ino_t inode) const {
    const Ort k{static_cast<uint64_t>(geraet), static_cast<uint64_t>(inode), 0, 0};
    const auto it = std::lower_bound(orte.begin(), orte.end(), k);
    if (it == orte.end() || it->geraet != k.geraet || it->inode != k.inode) return kKeinVerzeichnis;
    return it->schluessel;
  }
};

// Collects the paths the readers hand in and turns them into the index.
class Paketaufbau {
 public:
  Paketaufbau() : d_(std::make_unique<Paketdateien::Daten>()) {}

  uint32_t paket(std::string_view name) {
    d_->pakete.emplace_back(name);
    return static_cast<uint32_t>(d_->pakete.size() - 1);
  }

  // An absolute path the package `paket` installed.
  void pfad(uint32_t paket, std::string_view pfad) {
    std::string_view verzeichnis, name;
    if (!zerlegen(pfad, verzeichnis, name)) return;
    const uint32_t v = rohesVerzeichnis(verzeichnis);
    if (v < umleitungsverzeichnis_.size() && umleitungsverzeichnis_[v]) umleitungPruefen(paket, v, name);
    roh_.push_back({d_->ablage.ablegen(name), static_cast<uint32_t>(name.size()), v, paket});
  }

  // A diversion read before the lists: `von` is installed as `nach`, for
  // every package but `durch` (":" for a local diversion).
  void umleitung(std::string_view von, std::string_view nach, std::string_view durch) {
    std::string_view vv, vn, nv, nn;
    if (!zerlegen(von, vv, vn) || !zerlegen(nach, nv, nn)) return;
    const uint32_t v = rohesVerzeichnis(vv);
    if (umleitungsverzeichnis_.size() <= v) umleitungsverzeichnis_.resize(v + 1, false);
    umleitungsverzeichnis_[v] = true;
    umleitungen_.push_back(
        {v, std::string(vn), rohesVerzeichnis(nv), std::string(nn), std::string(durch), UINT32_MAX});
  }

  // A directory below the package manager's own (that one included), as it
  // was opened, and the name of an entry there.
  void verwaltungsort(dev_t geraet, ino_t inode) { verwaltungsorte_.push_back(Knoten{geraet, inode}); }
  void verwaltungsname(std::string_view name) {
    verwaltungsnamen_.emplace_back(d_->ablage.ablegen(name), name.size());
  }
  void quelle(std::string wurzel, const Stand& stand, const timespec& gelesen) {
    d_->wurzel = std::move(wurzel);
    d_->verwaltungstext = d_->wurzel;
    d_->stand = stand;
    d_->unscharf = unscharf(stand, gelesen);
  }

  static bool laden(const std::string& datei, const std::string& wurzel, Paketdateien& index);
  static void speichern(const std::string& datei, const Paketdateien& index);

  Paketdateien fertig() {
    for (const Umleitung& u : umleitungen_) {
      // The diverted file is the original owner's; without one it stands for
      // the diverting package (or, local, for no package).
      uint32_t p = u.besitzer;
      if (p == UINT32_MAX) p = u.durch == ":" ? leererBesitzer() : paket(u.durch);
      roh_.push_back({d_->ablage.ablegen(u.nachName), static_cast<uint32_t>(u.nachName.size()), u.nachVerzeichnis, p});
    }
    // Each distinct directory to its real location, once; directories that
    // are one place under two names share a key.
    std::vector<Knoten> orte(rohVerzeichnisse_.size());
    std::vector<char> gibtEs(rohVerzeichnisse_.size(), 0);
    verteilt(orte.size(), [&](std::size_t i) {
      struct stat st {};
      if (::stat(rohVerzeichnisse_[i], &st) != 0 || !S_ISDIR(st.st_mode)) return;
      orte[i] = Knoten{st.st_dev, st.st_ino};
      gibtEs[i] = 1;
    });
    std::vector<uint32_t> schluessel(rohVerzeichnisse_.size(), Paketdateien::kKeinVerzeichnis);
    std::unordered_map<Knoten, uint32_t, KnotenHash> verzeichnisse;
    verzeichnisse.reserve(orte.size());
    for (std::size_t i = 0; i < orte.size(); ++i) {
      if (!gibtEs[i]) continue;
      const auto [it, neu] = verzeichnisse.try_emplace(orte[i], static_cast<uint32_t>(verzeichnisse.size()));
      schluessel[i] = it->second;
    }
    Paketdateien::Daten::Eigene& e = d_->eigene;
    for (const Knoten& k : verwaltungsorte_) {
      const auto [it, neu] = verzeichnisse.try_emplace(k, static_cast<uint32_t>(verzeichnisse.size()));
      if (e.verwaltung.size() <= it->second) e.verwaltung.resize(it->second + 1, 0);
      e.verwaltung[it->second] = 1;
      d_->mitVerwaltung = true;
    }
    e.orte.reserve(verzeichnisse.size());
    for (const auto& [k, v] : verzeichnisse)
      e.orte.push_back({static_cast<uint64_t>(k.geraet), static_cast<uint64_t>(k.inode), v, 0});
    std::sort(e.orte.begin(), e.orte.end());
    std::size_t groesse = 16;
    // At most three quarters full: a lookup rarely probes more than a few
    // slots, and the kept file stays small, so it loads fast.
    while (groesse < roh_.size() + roh_.size() / 3 + 1) groesse *= 2;
    e.tafel.assign(groesse, 0);
    d_->maske = groesse - 1;
    e.eintraege.reserve(roh_.size());
    std::size_t namenlaenge = 0;
    for (const Roh& r : roh_) namenlaenge += r.laenge;
    e.namen.reserve(namenlaenge);
    e.namenfilter.assign((std::size_t{1} << kFilterBits) / 64, 0);
    auto filtern = [&](std::size_t nh) {
      const std::size_t a = filterBit1(nh), b = filterBit2(nh);
      e.namenfilter[a >> 6] |= uint64_t{1} << (a & 63);
      e.namenfilter[b >> 6] |= uint64_t{1} << (b & 63);
    };
    for (const std::string_view name : verwaltungsnamen_) filtern(namensHash(name));
    for (const Roh& r : roh_) {
      const uint32_t v = schluessel[r.verzeichnis];
      if (v == Paketdateien::kKeinVerzeichnis) continue;
      const std::string_view name(r.name, r.laenge);
      const std::size_t nh = namensHash(name);
      filtern(nh);
      std::size_t i = eintragHash(v, nh) & d_->maske;
      bool doppelt = false;
      for (; e.tafel[i] != 0; i = (i + 1) & d_->maske) {
        if (d_->gleich(e.eintraege[e.tafel[i] - 1], v, name)) {
          doppelt = true;  // shared by several packages: the first one names it
          break;
        }
      }
      if (doppelt) continue;
      if (e.namen.size() + r.laenge > UINT32_MAX) throw std::length_error("paketdateien");  // as out of memory
      e.eintraege.push_back({static_cast<uint32_t>(e.namen.size()), r.laenge, v, r.paket});
      e.namen.insert(e.namen.end(), name.begin(), name.end());
      d_->namen = std::span<const char>(e.namen.data(), e.namen.size());
      e.tafel[i] = static_cast<uint32_t>(e.eintraege.size());
    }
    d_->eigeneZeigen();
    Paketdateien index;
    index.d_ = std::move(d_);
    return index;
  }

 private:
  struct Roh {
    const char* name;
    uint32_t laenge;
    uint32_t verzeichnis;  // raw
    uint32_t paket;
  };
  struct Umleitung {
    uint32_t vonVerzeichnis;
    std::string vonName;
    uint32_t nachVerzeichnis;
    std::string nachName;
    std::string durch;
    uint32_t besitzer;
  };

  // An absolute path of a database cut into its directory ("/" for the root)
  // and name; false for one that names no file ("/." heads every list, a
  // name ending in "/" is none).
  static bool zerlegen(std::string_view pfad, std::string_view& verzeichnis, std::string_view& name) {
    if (pfad.empty() || pfad.front() != '/' || pfad.find('\0') != std::string_view::npos) return false;
    const std::size_t schnitt = pfad.rfind('/');
    name = pfad.substr(schnitt + 1);
    verzeichnis = pfad.substr(0, schnitt == 0 ? 1 : schnitt);
    return !name.empty() && name != "." && name != "..";
  }

  uint32_t rohesVerzeichnis(std::string_view v) {
    // The lines of a list come directory by directory.
    if (letztes_ != UINT32_MAX && letzterText_ == v) return letztes_;
    auto it = rohIndex_.find(v);
    if (it == rohIndex_.end()) {
      const char* kopie = d_->ablage.ablegen(v);
      rohVerzeichnisse_.push_back(kopie);
      it = rohIndex_.emplace(std::string_view(kopie, v.size()), static_cast<uint32_t>(rohVerzeichnisse_.size() - 1)).first;
    }
    letztes_ = it->second;
    letzterText_ = it->first;
    return letztes_;
  }

  void umleitungPruefen(uint32_t paket, uint32_t verzeichnis, std::string_view name) {
    for (Umleitung& u : umleitungen_)
      if (u.besitzer == UINT32_MAX && u.vonVerzeichnis == verzeichnis && u.vonName == name &&
          d_->pakete[paket] != u.durch)
        u.besitzer = paket;
  }

  uint32_t leererBesitzer() {
    if (leer_ == UINT32_MAX) leer_ = paket({});
    return leer_;
  }

  std::unique_ptr<Paketdateien::Daten> d_;
  std::vector<const char*> rohVerzeichnisse_;
  std::unordered_map<std::string_view, uint32_t> rohIndex_;
  uint32_t letztes_ = UINT32_MAX;
  std::string_view letzterText_;
  std::vector<Roh> roh_;
  std::vector<bool> umleitungsverzeichnis_;
  std::vector<Umleitung> umleitungen_;
  uint32_t leer_ = UINT32_MAX;
  std::vector<Knoten> verwaltungsorte_;
  std::vector<std::string_view> verwaltungsnamen_;
};

namespace {

// Everything below the directory `fd` (not through links): each directory's
// place and every entry's name. info/ of the top level is left to the
// reading of the lists, which names its entries itself.
void verwaltungLaufen(int fd, int tiefe, Paketaufbau& aufbau) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
    ::close(fd);
    return;
  }
  aufbau.verwaltungsort(st.st_dev, st.st_ino);
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  std::vector<std::string> unter;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    if (tiefe == 0 && name == "info") continue;
    aufbau.verwaltungsname(name);
    bool verzeichnis = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat es {};
      verzeichnis = ::fstatat(::dirfd(dir), e->d_name, &es, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(es.st_mode);
    }
    if (verzeichnis) unter.emplace_back(name);
  }
  // dpkg keeps a flat tree (updates/, triggers/, alternatives/, parts/): the
  // depth bound only stops a hostile or looping one.
  if (tiefe < 16)
    for (const std::string& u : unter) {
      const int ufd = oeffnen(::dirfd(dir), u.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      if (ufd >= 0) verwaltungLaufen(ufd, tiefe + 1, aufbau);
    }
  ::closedir(dir);
}

// dpkg: the diversions first (so that the lists can name the owners of the
// diverted files), then info/<package>.list; and the admin directory as a
// whole.
void dpkgLesen(const std::string& wurzel, Paketaufbau& aufbau) {
  const int fd = oeffnen(AT_FDCWD, wurzel.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  {
    const int kopie = oeffnen(fd, ".", O_RDONLY | O_DIRECTORY);
    if (kopie >= 0) verwaltungLaufen(kopie, 0, aufbau);
  }
  std::vector<char> inhalt;
  if (dateiLesen(fd, "diversions", inhalt)) {
    std::string_view teile[3];
    int n = 0;
    zeilen(inhalt, [&](std::string_view z) {
      teile[n++] = z;
      if (n < 3) return;
      n = 0;
      aufbau.umleitung(teile[0], teile[1], teile[2]);
    });
  }
  const int infofd = oeffnen(fd, "info", O_RDONLY | O_DIRECTORY);
  ::close(fd);
  if (infofd < 0) return;
  struct stat st {};
  if (::fstat(infofd, &st) == 0) aufbau.verwaltungsort(st.st_dev, st.st_ino);
  DIR* dir = ::fdopendir(infofd);
  if (!dir) {
    ::close(infofd);
    return;
  }
  std::vector<std::string> listen;
  std::vector<std::string> unter;
  while (const dirent* e = ::readdir(dir)) {
    const std::size_t n = std::strlen(e->d_name);
    if (n > 5 && std::memcmp(e->d_name + n - 5, ".list", 5) == 0) listen.emplace_back(e->d_name, n);
    const std::string_view name(e->d_name, n);
    if (name == "." || name == "..") continue;
    aufbau.verwaltungsname(name);
    if (e->d_type == DT_DIR) unter.emplace_back(name);
  }
  // No dpkg puts a directory into info/; should one be there, it is walked as well.
  for (const std::string& u : unter) {
    const int ufd = oeffnen(::dirfd(dir), u.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (ufd >= 0) verwaltungLaufen(ufd, 1, aufbau);
  }
  // Name order: a path two packages share is named after the same one on every run.
  std::sort(listen.begin(), listen.end());
  std::vector<std::vector<char>> inhalte(listen.size());
  std::vector<char> gelesen(listen.size(), 0);
  verteilt(listen.size(), [&](std::size_t i) { gelesen[i] = dateiLesen(::dirfd(dir), listen[i].c_str(), inhalte[i]); });
  ::closedir(dir);
  for (std::size_t i = 0; i < listen.size(); ++i) {
    if (!gelesen[i]) continue;
    const uint32_t p = aufbau.paket(std::string_view(listen[i]).substr(0, listen[i].size() - 5));
    zeilen(inhalte[i], [&](std::string_view z) { aufbau.pfad(p, z); });
    std::vector<char>().swap(inhalte[i]);
  }
}

}  // namespace

namespace {

// The kept index: a header that names what it was built from, the index's
// arrays as they lie in memory, and a checksum over all of it. Everything is
// checked before it is used; whatever does not fit is a reason to read the
// database instead, never to trust the file.
constexpr char kKennung[8] = {'D', 'U', 'S', 'T', 'P', 'I', 'X', '1'};
constexpr uint64_t kFormat = 4;

// The machine's boot: device numbers (the keys of the directories) hold only
// within one.
std::string bootKennung() {
  std::vector<char> inhalt;
  if (!dateiLesen(AT_FDCWD, "/proc/sys/kernel/random/boot_id", inhalt)) return {};
  std::string s(inhalt.begin(), inhalt.end());
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Four independent lanes: the multiplications overlap, so the sum costs
// about what reading the bytes costs.
uint64_t pruefsumme(const char* p, std::size_t n) {
  uint64_t h[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull, 0x27D4EB2F165667C5ull};
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    uint64_t w[4];
    std::memcpy(w, p + i, 32);
    for (int k = 0; k < 4; ++k) h[k] = (h[k] ^ w[k]) * 0xFF51AFD7ED558CCDull;
  }
  for (; i < n; ++i) h[0] = (h[0] ^ static_cast<unsigned char>(p[i])) * 0x100000001B3ull;
  uint64_t a = h[0] ^ (h[1] >> 29) ^ (h[1] << 7);
  a = (a ^ (h[2] >> 31) ^ (h[2] << 11)) * 0x100000001B3ull;
  return a ^ (h[3] >> 23) ^ (h[3] << 19) ^ n;
}

class Schreiber {
 public:
  template <class T>
  void wert(const T& v) {
    const auto* p = reinterpret_cast<const char*>(&v);
    puffer_.insert(puffer_.end(), p, p + sizeof v);
  }
  void text(std::string_view s) {
    wert(static_cast<uint64_t>(s.size()));
    puffer_.insert(puffer_.end(), s.begin(), s.end());
  }
  // The count, then the elements at an offset of a multiple of 8, where a
  // reader can use them in place.
  template <class T>
  void feld(std::span<const T> v) {
    wert(static_cast<uint64_t>(v.size()));
    puffer_.resize((puffer_.size() + 7) & ~std::size_t{7}, 0);
    const auto* p = reinterpret_cast<const char*>(v.data());
    puffer_.insert(puffer_.end(), p, p + v.size() * sizeof(T));
  }
  std::vector<char>& puffer() { return puffer_; }

 private:
  std::vector<char> puffer_;
};

class Leser {
 public:
  Leser(const char* p, std::size_t n) : p_(p), n_(n) {}
  template <class T>
  bool wert(T& v) {
    if (n_ - pos_ < sizeof v) return false;
    std::memcpy(&v, p_ + pos_, sizeof v);
    pos_ += sizeof v;
    return true;
  }
  bool text(std::string& s) {
    uint64_t n = 0;
    if (!wert(n) || n > n_ - pos_) return false;
    s.assign(p_ + pos_, n);
    pos_ += n;
    return true;
  }
  // An array as Schreiber::feld() wrote it, seen where it lies; the bytes
  // must start at an address aligned as the file's offsets are.
  template <class T>
  bool feld(std::span<const T>& v, uint64_t hoechstens) {
    static_assert(alignof(T) <= 8);
    uint64_t n = 0;
    if (!wert(n)) return false;
    const std::size_t anfang = (pos_ + 7) & ~std::size_t{7};
    if (anfang > n_ || n > hoechstens || n > (n_ - anfang) / sizeof(T)) return false;
    pos_ = anfang;
    v = std::span<const T>(reinterpret_cast<const T*>(p_ + pos_), n);
    pos_ += n * sizeof(T);
    return true;
  }
  bool amEnde() const { return pos_ == n_; }
  std::size_t position() const { return pos_; }

 private:
  const char* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
};

void standSchreiben(Schreiber& s, const Stand& stand) {
  for (const Merkmal& m : stand) {
    s.wert(static_cast<int64_t>(m.da));
    for (int64_t v : {static_cast<int64_t>(m.geraet), static_cast<int64_t>(m.inode), static_cast<int64_t>(m.groesse),
                      static_cast<int64_t>(m.geaendert.tv_sec), static_cast<int64_t>(m.geaendert.tv_nsec),
                      static_cast<int64_t>(m.status.tv_sec), static_cast<int64_t>(m.status.tv_nsec)})
      s.wert(v);
  }
}

bool standLesenAus(Leser& l, Stand& stand) {
  for (Merkmal& m : stand) {
    int64_t v[8];
    for (int64_t& x : v)
      if (!l.wert(x)) return false;
    m.da = v[0] != 0;
    m.geraet = static_cast<dev_t>(v[1]);
    m.inode = static_cast<ino_t>(v[2]);
    m.groesse = static_cast<off_t>(v[3]);
    m.geaendert = timespec{static_cast<time_t>(v[4]), static_cast<long>(v[5])};
    m.status = timespec{static_cast<time_t>(v[6]), static_cast<long>(v[7])};
  }
  return true;
}

// The hash of the names, which the table and the filter are laid out by,
// must be the one this build computes.
uint64_t hashprobe() { return namensHash("dustbane/paketindex") ^ (uint64_t{kFilterBits} << 56); }

// The directory of the kept file, made when missing; false when it is not
// ours alone (another user could then place a file there that we would read).
bool eigenesVerzeichnis(const std::string& datei, bool anlegen) {
  const std::size_t schnitt = datei.rfind('/');
  if (schnitt == std::string::npos || schnitt == 0) return false;
  const std::string verzeichnis = datei.substr(0, schnitt);
  if (anlegen) {
    const std::size_t oben = verzeichnis.rfind('/');
    if (oben != std::string::npos && oben > 0) ::mkdir(verzeichnis.substr(0, oben).c_str(), 0700);
    ::mkdir(verzeichnis.c_str(), 0700);
  }
  struct stat st {};
  return ::lstat(verzeichnis.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 022) == 0;
}

// The kept file opened when it is ours alone: a regular file of this user
// that no one else may write, in a directory of ours; -1 else.
int eigeneDateiOeffnen(const std::string& datei, struct stat& st) {
  if (datei.empty() || !eigenesVerzeichnis(datei, false)) return -1;
  const int fd = ::open(datei.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0 &&
      st.st_size > static_cast<off_t>(sizeof kKennung + 8) && st.st_size < (off_t{1} << 32))
    return fd;
  ::close(fd);
  return -1;
}

// The first n bytes of the file, all of them, into a block of n bytes.
// Read, not mapped: a file cut short while in use must not fault the process.
bool anfangLesen(int fd, std::size_t n, Speicherblock& inhalt) {
  inhalt = Speicherblock(n);
  std::size_t gelesen = 0;
  while (inhalt.daten() && gelesen < n) {
    const ssize_t r = ::pread(fd, inhalt.daten() + gelesen, n - gelesen, static_cast<off_t>(gelesen));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    gelesen += static_cast<std::size_t>(r);
  }
  return inhalt.daten() && gelesen == n;
}

// The header of a kept file (`l` behind the tag at `anfang`): built by this
// format on this boot from `wurzel` as it is now; then the filter of names
// and the sum over everything up to it.
bool kopfLesen(const char* anfang, Leser& l, const std::string& wurzel, Stand& stand, std::span<const uint64_t>& filter) {
  if (std::memcmp(anfang, kKennung, sizeof kKennung) != 0) return false;
  uint64_t format = 0, probe = 0, summe = 0;
  std::string gespeicherteWurzel, boot;
  if (!l.wert(format) || format != kFormat || !l.wert(probe) || probe != hashprobe()) return false;
  if (!l.text(gespeicherteWurzel) || gespeicherteWurzel != wurzel) return false;
  if (!l.text(boot) || boot.empty() || boot != bootKennung()) return false;
  if (!standLesenAus(l, stand) || !(stand == standLesen(wurzel))) return false;
  constexpr std::size_t kFilterWoerter = (std::size_t{1} << kFilterBits) / 64;
  if (!l.feld(filter, kFilterWoerter) || filter.size() != kFilterWoerter) return false;
  const std::size_t bis = sizeof kKennung + l.position();
  return l.wert(summe) && summe == pruefsumme(anfang, bis);
}

}  // namespace

// Reads the kept index of `wurzel` from `datei`; false when there is none
// that is ours, whole, built by this format on this boot from the database
// as it is now.
bool Paketaufbau::laden(const std::string& datei, const std::string& wurzel, Paketdateien& index) {
  struct stat st {};
  const int fd = eigeneDateiOeffnen(datei, st);
  if (fd < 0) return false;
  Speicherblock inhalt;
  const bool gut = anfangLesen(fd, static_cast<std::size_t>(st.st_size), inhalt);
  ::close(fd);
  if (!gut) return false;
  const std::size_t nutz = inhalt.groesse() - 8;
  uint64_t summe = 0;
  std::memcpy(&summe, inhalt.daten() + nutz, 8);
  if (summe != pruefsumme(inhalt.daten(), nutz)) return false;
  Leser l(inhalt.daten() + sizeof kKennung, nutz - sizeof kKennung);
  Stand stand;
  std::span<const uint64_t> filter;
  if (!kopfLesen(inhalt.daten(), l, wurzel, stand, filter)) return false;
  uint64_t mitVerwaltung = 0;
  auto d = std::make_unique<Paketdateien::Daten>();
  uint64_t paketzahl = 0;
  if (!l.wert(mitVerwaltung) || !l.wert(paketzahl) || paketzahl > UINT32_MAX) return false;
  d->pakete.resize(paketzahl);
  for (std::string& p : d->pakete)
    if (!l.text(p)) return false;
  constexpr uint64_t kViel = uint64_t{1} << 31;
  if (!l.feld(d->namen, kViel) || !l.feld(d->eintraege, kViel) || !l.feld(d->orte, kViel) ||
      !l.feld(d->verwaltung, kViel) || !l.feld(d->tafel, kViel) || !l.amEnde())
    return false;
  d->namenfilter = filter;
  // Every index inside its array, the locations in order (they are searched
  // by halving), and the table with free slots to end every probe.
  const std::size_t schluesselzahl = d->orte.size();
  for (std::size_t i = 0; i < schluesselzahl; ++i)
    if (d->orte[i].schluessel >= schluesselzahl || (i > 0 && !(d->orte[i - 1] < d->orte[i]))) return false;
  if (d->verwaltung.size() > schluesselzahl) return false;
  const std::size_t t = d->tafel.size(), eintragzahl = d->eintraege.size();
  if (t < 16 || (t & (t - 1)) != 0 || t < eintragzahl + eintragzahl / 3) return false;
  std::size_t belegt = 0;
  for (const uint32_t e : d->tafel) {
    if (e > eintragzahl) return false;
    belegt += e != 0;
  }
  if (belegt > eintragzahl) return false;
  const std::size_t namenlaenge = d->namen.size();
  for (const Paketdateien::Daten::Eintrag& e : d->eintraege)
    if (e.name > namenlaenge || e.laenge > namenlaenge - e.name || e.verzeichnis >= schluesselzahl ||
        e.paket >= d->pakete.size())
      return false;
  d->maske = t - 1;
  d->mitVerwaltung = mitVerwaltung != 0;
  d->wurzel = wurzel;
  d->verwaltungstext = wurzel;
  d->stand = stand;
  d->unscharf = false;
  d->datei = std::move(inhalt);
  index.d_ = std::move(d);
  return true;
}

// Keeps `index` in `datei` for the next run: written beside it and renamed
// over it, so a reader sees the old file or the new one, never a part.
void Paketaufbau::speichern(const std::string& datei, const Paketdateien& index) {
  const Paketdateien::Daten* d = index.d_.get();
  if (datei.empty() || !d || d->unscharf || d->wurzel.empty()) return;
  const std::string boot = bootKennung();
  if (boot.empty() || !eigenesVerzeichnis(datei, true)) return;
  Schreiber s;
  s.puffer().insert(s.puffer().end(), kKennung, kKennung + sizeof kKennung);
  s.wert(kFormat);
  s.wert(hashprobe());
  s.text(d->wurzel);
  s.text(boot);
  standSchreiben(s, d->stand);
  // The filter with a sum of its own right behind the header: a search reads
  // this much before the rest (Namensfilter::vorab()).
  s.feld(d->namenfilter);
  s.wert(pruefsumme(s.puffer().data(), s.puffer().size()));
  s.wert(static_cast<uint64_t>(d->mitVerwaltung));
  s.wert(static_cast<uint64_t>(d->pakete.size()));
  for (const std::string& p : d->pakete) s.text(p);
  s.feld(d->namen);
  s.feld(d->eintraege);
  s.feld(d->orte);
  s.feld(d->verwaltung);
  s.feld(d->tafel);
  const uint64_t summe = pruefsumme(s.puffer().data(), s.puffer().size());
  s.wert(summe);
  std::string neu = datei + ".XXXXXX";
  const int fd = ::mkostemp(neu.data(), O_CLOEXEC);
  if (fd < 0) return;
  const std::vector<char>& p = s.puffer();
  // A crash after the rename must not leave a file whose blocks never came.
  const bool gut = allesSchreiben(fd, std::string_view(p.data(), p.size())) == 0 && ::fdatasync(fd) == 0;
  if (::close(fd) != 0 || !gut || ::rename(neu.c_str(), datei.c_str()) != 0) ::unlink(neu.c_str());
}

std::shared_ptr<const Namensfilter> Namensfilter::vorab(const Paketquellen& quellen) {
  if (quellen.dpkg.empty()) return nullptr;
  struct stat st {};
  const int fd = eigeneDateiOeffnen(quellen.zwischenspeicher, st);
  if (fd < 0) return nullptr;
  // The header (a path, the boot id, the stamps) and the filter lie in front.
  constexpr std::size_t kVorne = (std::size_t{1} << kFilterBits) / 8 + 16384;
  Speicherblock inhalt;
  const bool gut = anfangLesen(fd, std::min(static_cast<std::size_t>(st.st_size), kVorne), inhalt);
  ::close(fd);
  if (!gut) return nullptr;
  Leser l(inhalt.daten() + sizeof kKennung, inhalt.groesse() - sizeof kKennung);
  Stand stand;
  std::span<const uint64_t> filter;
  if (!kopfLesen(inhalt.daten(), l, quellen.dpkg, stand, filter)) return nullptr;
  auto f = std::make_shared<Namensfilter>();
  f->bits_.assign(filter.begin(), filter.end());
  return f;
}

bool Namensfilter::moeglich(std::string_view name) const { return imFilter(bits_, name); }

Paketdateien::Paketdateien() = default;
Paketdateien::~Paketdateien() = default;
Paketdateien::Paketdateien(Paketdateien&&) noexcept = default;
Paketdateien& Paketdateien::operator=(Paketdateien&&) noexcept = default;

Paketdateien Paketdateien::lesen(const Paketquellen& quellen) {
  if (!quellen.dpkg.empty() && !quellen.zwischenspeicher.empty()) {
    Paketdateien gespeichert;
    if (Paketaufbau::laden(quellen.zwischenspeicher, quellen.dpkg, gespeichert)) return gespeichert;
  }
  Paketaufbau aufbau;
  if (!quellen.dpkg.empty()) {
    // The state before the reading: a change during it shows at the next aktuell().
    const Stand stand = standLesen(quellen.dpkg);
    timespec jetzt{};
    ::clock_gettime(CLOCK_REALTIME, &jetzt);
    aufbau.quelle(quellen.dpkg, stand, jetzt);
    dpkgLesen(quellen.dpkg, aufbau);
  }
  Paketdateien index = aufbau.fertig();
  if (!quellen.dpkg.empty()) Paketaufbau::speichern(quellen.zwischenspeicher, index);
  return index;
}

Paketdateien Paketdateien::lesen() { return lesen(paketquellen()); }

bool Paketdateien::leer() const { return !d_ || (d_->eintraege.empty() && !d_->mitVerwaltung); }

bool Paketdateien::aktuell() const {
  if (!d_ || d_->wurzel.empty()) return true;
  return !d_->unscharf && standLesen(d_->wurzel) == d_->stand;
}

const std::string& Paketdateien::unaufgeloest() {
  static const std::string text;
  return text;
}
std::size_t Paketdateien::anzahl() const { return d_ ? d_->eintraege.size() : 0; }
std::size_t Paketdateien::paketanzahl() const { return d_ ? d_->pakete.size() : 0; }

uint32_t Paketdateien::verzeichnis(dev_t geraet, ino_t inode) const {
  if (leer()) return kKeinVerzeichnis;
  return d_->ort(geraet, inode);
}

uint32_t Paketdateien::verzeichnis(std::string_view pfad) const {
  if (leer()) return kKeinVerzeichnis;
  if (pfad.empty() || pfad.front() != '/' || pfad.find('\0') != std::string_view::npos) return kUnaufloesbar;
  const std::string text(pfad);
  struct stat st {};
  if (::stat(text.c_str(), &st) != 0) {
    // Too long for one lookup (a list names a deep place, a bind mount
    // lengthens it): one component at a time, links followed as stat does.
    if (errno != ENAMETOOLONG) return kUnaufloesbar;
    const int fd = schrittweiseOeffnen(pfad, [](int d, const char* teil) { return unterverzeichnisOeffnen(d, teil, true); });
    if (fd < 0) return kUnaufloesbar;
    const int r = ::fstat(fd, &st);
    ::close(fd);
    if (r != 0) return kUnaufloesbar;
  }
  if (!S_ISDIR(st.st_mode)) return kUnaufloesbar;
  return verzeichnis(st.st_dev, st.st_ino);
}

const std::string* Paketdateien::paket(uint32_t schluessel, std::string_view name) const {
  if (schluessel >= kUnaufloesbar || leer()) return nullptr;
  if (const Daten::Eintrag* e = d_->finden(schluessel, name)) return &d_->pakete[e->paket];
  if (schluessel < d_->verwaltung.size() && d_->verwaltung[schluessel]) return &d_->verwaltungstext;
  return nullptr;
}

const std::string* Paketdateien::paket(std::string_view verzeichnisPfad, std::string_view name) const {
  if (leer() || !d_->nameMoeglich(name)) return nullptr;
  return paket(verzeichnis(verzeichnisPfad), name);
}

bool Paketdateien::nameMoeglich(std::string_view name) const { return !leer() && d_->nameMoeglich(name); }

const std::string* Paketdateien::paketVon(std::string_view pfad) const {
  if (leer() || pfad.empty() || pfad.front() != '/') return nullptr;
  const std::size_t schnitt = pfad.rfind('/');
  return paket(pfad.substr(0, schnitt == 0 ? 1 : schnitt), pfad.substr(schnitt + 1));
}

const std::string* Paketpruefer::paket(std::string_view verzeichnis, std::string_view name) {
  if (!index_.nameMoeglich(name)) return nullptr;
  if (!gueltig_ || letztes_ != verzeichnis) {
    letztes_.assign(verzeichnis);
    schluessel_ = index_.verzeichnis(verzeichnis);
    gueltig_ = true;
  }
  if (schluessel_ == Paketdateien::kUnaufloesbar) return &Paketdateien::unaufgeloest();
  return index_.paket(schluessel_, name);
}

std::string standardZwischenspeicher() {
  std::string basis;
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && x[0] == '/') {
    basis = x;
  } else {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
      basis = std::string(home) + "/.cache";
    } else if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
      basis = std::string(pw->pw_dir) + "/.cache";
    }
  }
  return basis.empty() ? std::string() : basis + "/dustbane/paketindex";
}

Paketquellen paketquellen() {
  std::lock_guard<std::mutex> l(quellenSperre());
  if (testquellen()) return *testquellen();
  Paketquellen q;
  q.zwischenspeicher = standardZwischenspeicher();
  return q;
}

namespace {
struct Gehalten {
  std::mutex m;
  std::condition_variable fertig;
  std::shared_ptr<const Paketdateien> index;
  std::string wurzel;  // of the sources it was read from
  bool liest = false;
};
Gehalten& programmindex() {
  static Gehalten* g = new Gehalten;  // outlives a reading still going at exit
  return *g;
}

std::shared_ptr<const Paketdateien> neuLesen(const Paketquellen& q) {
  try {
    return std::make_shared<const Paketdateien>(Paketdateien::lesen(q));
  } catch (...) {
    return std::make_shared<const Paketdateien>();  // no memory for it: nothing is left out
  }
}

// Set by a test's thread, read by the reading's: under a lock of its own.
std::mutex& haltSperre() {
  static std::mutex m;
  return m;
}
std::function<void()>& indexhalt() {
  static std::function<void()> h;
  return h;
}

// Reads the index for `q` and holds it; the caller has set `liest`.
std::shared_ptr<const Paketdateien> lesenUndHalten(const Paketquellen& q) {
  Gehalten& g = programmindex();
  std::function<void()> halt;
  {
    std::lock_guard<std::mutex> l(haltSperre());
    halt = indexhalt();
  }
  if (halt) halt();
  auto neu = neuLesen(q);
  std::lock_guard<std::mutex> l(g.m);
  g.index = neu;
  g.wurzel = q.dpkg;
  g.liest = false;
  g.fertig.notify_all();
  return neu;
}
}  // namespace

void Paketindex::vorlesen() {
  Gehalten& g = programmindex();
  Paketquellen q = paketquellen();
  {
    std::lock_guard<std::mutex> l(g.m);
    if (g.liest || (g.index && g.wurzel == q.dpkg && g.index->aktuell())) return;
    g.liest = true;
  }
  try {
    std::thread([q = std::move(q)] { lesenUndHalten(q); }).detach();
  } catch (...) {
    std::lock_guard<std::mutex> l(g.m);
    g.liest = false;  // no thread to be had: the first search reads it
    g.fertig.notify_all();
  }
}

std::shared_ptr<const Paketdateien> Paketindex::aktuell() {
  Gehalten& g = programmindex();
  const Paketquellen q = paketquellen();
  {
    std::unique_lock<std::mutex> l(g.m);
    for (;;) {
      if (g.index && g.wurzel == q.dpkg && g.index->aktuell()) return g.index;
      if (!g.liest) break;
      // One reading at a time: the one going on may serve this call too.
      g.fertig.wait(l);
    }
    g.liest = true;
  }
  return lesenUndHalten(q);
}

std::shared_ptr<const Paketdateien> Paketindex::gehalten() {
  Gehalten& g = programmindex();
  const Paketquellen q = paketquellen();
  std::lock_guard<std::mutex> l(g.m);
  if (!g.liest && g.index && g.wurzel == q.dpkg && g.index->aktuell()) return g.index;
  return nullptr;
}

void Paketindex::vergessen() {
  Gehalten& g = programmindex();
  std::unique_lock<std::mutex> l(g.m);
  g.fertig.wait(l, [&] { return !g.liest; });
  g.index.reset();
}

void setzePaketindexHalt(std::function<void()> halt) {
  static const bool angemeldet = (detail::testhakenAnmelden([] {
                                    std::lock_guard<std::mutex> l(haltSperre());
                                    indexhalt() = {};
                                  }),
                                  true);
  (void)angemeldet;
  std::lock_guard<std::mutex> l(haltSperre());
  indexhalt() = std::move(halt);
}

uint64_t zwischenspeicherPruefsumme(const char* daten, std::size_t laenge) { return pruefsumme(daten, laenge); }

void setzePaketquellen(std::optional<Paketquellen> quellen) {
  static const bool angemeldet = (detail::testhakenAnmelden([] {
                                    std::lock_guard<std::mutex> l(quellenSperre());
                                    testquellen().reset();
                                  }),
                                  true);
  (void)angemeldet;
  std::lock_guard<std::mutex> l(quellenSperre());
  testquellen() = std::move(quellen);
}

}  // namespace dust
