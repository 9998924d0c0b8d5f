// SPDX-License-Identifier: GPL-3.0-or-later
// The directory-size collector: the size of every immediate subdirectory of
// one directory, added up over the walk core.
//
// The walk's readers add up the sizes of each directory's entries that are
// not directories as they list it, and keep the sum for the walk; the walk
// (the calling thread) adds each directory's sum to its immediate
// subdirectory and serves the displays. What the walk may open and enter
// (no link, no mount point, descriptors waited for, never a directory twice)
// is the core's.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "abi/dustdir.h"
#include "walk/baumlauf.h"

namespace {

std::atomic<bool> gAbbruch{false};

constexpr std::size_t kHoechstePfadanzeige = 4095;
// The mark of a subdirectory that is no record (beyond the most a count holds).
constexpr uint32_t kKeinSatz = UINT32_MAX;
// The tags of the walk's items.
constexpr char kVerzeichnisItem = 'D', kDateiItem = 'F';

// One immediate subdirectory: its name in the analysed directory's listing
// and its total.
struct Oben {
  std::size_t nameAnfang = 0, nameLaenge = 0;
  uint64_t summe = 0;
};

class Summierer final : public dust::walk::Auswerter {
 public:
  Summierer(const DustDirHostServices* s, void* host, void* pfadAnzeige, void* zahlAnzeige)
      : s_(s), host_(host), pfadAnzeige_(pfadAnzeige), zahlAnzeige_(zahlAnzeige), baum_(s->StoreTreeStep),
        dateiWunsch_(s->StoreTreeStep ? s->FileSizeWanted : nullptr) {
    if (dateiWunsch_) schwelle_.store(dateiWunsch_(host_), std::memory_order_relaxed);
    if (dateiWunsch_ && s->LargestFilesWanted) besteAnzahl_ = s->LargestFilesWanted(host_);
  }

  std::string wurzelPfad;  // without trailing '/', "" for the root
  std::vector<char> namen;
  std::vector<Oben> oben;  // the walk's alone: grown while it reads the analysed directory
  uint64_t eigene = 0;     // the analysed directory's own files
  uint64_t verzeichnisse = 0;

  // Every entry counts with its size: its status is needed.
  bool statusNoetig(const char*, std::size_t, unsigned char, std::size_t) override { return true; }

  // A file with several links counts once per immediate subdirectory.
  bool datei(dust::walk::Ablage& a, const char* name, std::size_t laenge, std::size_t, unsigned char,
             const dust::walk::Befund& b) override {
    const auto groesse = static_cast<uint64_t>(b.groesse);
    if (a.tiefe() > 0 && b.links > 1 && !links_.neu(a.marke(), b.ino)) return true;
    a.zaehler() += groesse;
    // A file large enough for the host goes to the walk as an item: tag,
    // size, time, name (at most 255 bytes).
    if (dateiWunsch_ && groesse >= schwelle_.load(std::memory_order_relaxed) && laenge <= 255 && unterDenBesten(groesse)) {
      char item[1 + 16 + 255];
      item[0] = kDateiItem;
      std::memcpy(item + 1, &groesse, 8);
      std::memcpy(item + 9, &b.mzeit, 8);
      std::memcpy(item + 17, name, laenge);
      return a.anhaengen(item, 17 + laenge);
    }
    return true;
  }

  // The analysed directory's subdirectories, entered or not (a mount point,
  // another file system, one that cannot be read), are its records; below
  // them everything belongs to the one it lies in. The analysed directory is
  // read by the walk itself, the records are the walk's alone.
  uint32_t marke(dust::walk::Ablage& eltern, const char* name, std::size_t laenge, bool betreten) override {
    // A directory not entered reaches the tree as an item of its parent, in
    // the parent's listing order (without memory it is left out of the tree).
    if (baum_ && !betreten && laenge <= 255) {
      char item[1 + 255];
      item[0] = kVerzeichnisItem;
      std::memcpy(item + 1, name, laenge);
      eltern.anhaengen(item, 1 + laenge);
    }
    if (eltern.tiefe() > 0) return eltern.marke();
    if (oben.size() >= INT32_MAX) return kKeinSatz;
    oben.push_back(Oben{namen.size(), laenge, 0});
    namen.insert(namen.end(), name, name + laenge);
    return static_cast<uint32_t>(oben.size() - 1);
  }

  void betreten(const char* pfad, std::size_t laenge) override {
    const uint32_t tiefe = naechsteTiefe_++;
    if (baum_) baumBetreten(pfad, laenge, tiefe);
    ++verzeichnisse;
    if ((verzeichnisse & 15) != 1 && verzeichnisse > 1) return;
    const auto jetzt = std::chrono::steady_clock::now();
    if (verzeichnisse > 1 && jetzt - gezeigtUm_ < std::chrono::milliseconds(100)) return;
    gezeigtUm_ = jetzt;
    // The directory without its final '/' (the root stays "/").
    const std::size_t ende = laenge > 1 ? laenge - 1 : laenge;
    pfadText_.assign(pfad, std::min(ende, kHoechstePfadanzeige));
    if (pfadAnzeige_) s_->SetText(host_, pfadAnzeige_, pfadText_.c_str());
    zahlZeigen();
  }

  // The items: directories not entered and files for the host.
  void nehmen(const char* pfad, std::size_t pfadLaenge, const char* item, std::size_t n) override {
    (void)pfad, (void)pfadLaenge;
    if (!baum_ || n < 1) return;
    // The items' directory is the deepest one open: its subdirectories
    // before them are left, and an entry that had become a file is not entered.
    const auto tiefe = static_cast<int16_t>(std::min<uint32_t>(naechsteTiefe_ > 0 ? naechsteTiefe_ - 1 : 0, INT16_MAX - 1));
    if (item[0] == kVerzeichnisItem) {
      const DustDirTreeStep schritt{DUSTDIR_NOT_ENTERED, static_cast<int16_t>(tiefe + 1), item + 1,
                                    static_cast<uint32_t>(n - 1), 0, 0};
      baum_(host_, &schritt);
    } else if (item[0] == kDateiItem && n >= 17) {
      DustDirTreeStep schritt{DUSTDIR_FILE, tiefe, item + 17, static_cast<uint32_t>(n - 17), 0, 0};
      std::memcpy(&schritt.own_size, item + 1, 8);
      std::memcpy(&schritt.mtime, item + 9, 8);
      baum_(host_, &schritt);
      const uint64_t neu = dateiWunsch_(host_);
      if (neu > schwelle_.load(std::memory_order_relaxed)) schwelle_.store(neu, std::memory_order_relaxed);
    }
  }

  // A directory's own bytes go to the immediate subdirectory it lies in.
  void verlassen(dust::walk::Ablage& a) override {
    naechsteTiefe_ = a.tiefe();  // its parent is the deepest open again
    if (baum_) {
      const DustDirTreeStep schritt{DUSTDIR_LEAVE, static_cast<int16_t>(a.tiefe()), nullptr, 0, a.zaehler(), 0};
      baum_(host_, &schritt);
    }
    if (a.tiefe() == 0)
      eigene += a.zaehler();
    else if (a.marke() < oben.size())
      oben[a.marke()].summe += a.zaehler();
  }

  // The count now and then, also unchanged: each display lets the host run its events.
  void warten() override {
    const auto jetzt = std::chrono::steady_clock::now();
    if (jetzt - gezeigtUm_ < std::chrono::milliseconds(100)) return;
    gezeigtUm_ = jetzt;
    zahlZeigen(true);
  }

  void zahlZeigen(bool immer = false) {
    if ((verzeichnisse == gezeigt_ && !immer) || !zahlAnzeige_) return;
    gezeigt_ = verzeichnisse;
    const std::string text = std::to_string(verzeichnisse);
    s_->SetText(host_, zahlAnzeige_, text.c_str());
  }

  // The path of immediate subdirectory i, into p.
  void obenPfad(std::size_t i, std::string& p) const {
    p.assign(wurzelPfad);
    p += '/';
    p.append(namen.data() + oben[i].nameAnfang, oben[i].nameLaenge);
  }

 private:
  // Whether a file of this size may be among the host's largest, by the
  // sizes the readers saw so far: the K-th largest of them is a bound no
  // smaller file can pass any more (equal ones still can).
  bool unterDenBesten(uint64_t groesse) {
    if (besteAnzahl_ == 0) return true;
    const std::lock_guard<std::mutex> l(besteM_);
    const auto kleiner = std::greater<uint64_t>();
    if (beste_.size() < besteAnzahl_) {
      beste_.push_back(groesse);
      std::push_heap(beste_.begin(), beste_.end(), kleiner);
    } else if (groesse < beste_.front()) {
      return false;
    } else if (groesse > beste_.front()) {
      std::pop_heap(beste_.begin(), beste_.end(), kleiner);
      beste_.back() = groesse;
      std::push_heap(beste_.begin(), beste_.end(), kleiner);
    }
    if (beste_.size() == besteAnzahl_ && beste_.front() > schwelle_.load(std::memory_order_relaxed))
      schwelle_.store(beste_.front(), std::memory_order_relaxed);
    return true;
  }

  void baumBetreten(const char* pfad, std::size_t laenge, uint32_t tiefe) {
    if (tiefe == 0) return;  // the analysed directory is the tree's root
    // The last component: between the last two '/'.
    const char* ende = pfad + laenge - 1;
    const char* anfang = ende;
    while (anfang > pfad && anfang[-1] != '/') --anfang;
    const DustDirTreeStep schritt{DUSTDIR_ENTER, static_cast<int16_t>(std::min<uint32_t>(tiefe, INT16_MAX)), anfang,
                                  static_cast<uint32_t>(ende - anfang), 0, 0};
    baum_(host_, &schritt);
  }

  const DustDirHostServices* s_;
  void* host_;
  void* pfadAnzeige_;
  void* zahlAnzeige_;
  void (*baum_)(void*, const DustDirTreeStep*);
  uint64_t (*dateiWunsch_)(void*);
  // The host's smallest wanted file, as the readers see it.
  std::atomic<uint64_t> schwelle_{0};
  // The largest sizes the readers saw (a min-heap of besteAnzahl_), when
  // the host keeps only that many.
  uint32_t besteAnzahl_ = 0;
  std::mutex besteM_;
  std::vector<uint64_t> beste_;
  // Inodes with several links, per immediate subdirectory.
  dust::walk::Paarmenge links_;
  // The depth the next directory the walk enters has (depth first: one
  // below the deepest open one), kept by entering and leaving rather than
  // counted in each path.
  uint32_t naechsteTiefe_ = 0;
  std::chrono::steady_clock::time_point gezeigtUm_{};
  uint64_t gezeigt_ = 0;
  std::string pfadText_;
};

}  // namespace

extern "C" int32_t GETDIRS(const DustDirHostServices* services, void* host, const void* Path, void* Entries,
                           void* PathDisplay, void* CountDisplay, uint64_t* Total) {
  gAbbruch.store(false);
  if (Total) *Total = 0;
  if (services == nullptr) return 0;
  const char* text = services->StringText(host, Path);
  Summierer summierer(services, host, PathDisplay, CountDisplay);
  std::string& wurzelPfad = summierer.wurzelPfad;
  wurzelPfad = text ? text : "";
  while (wurzelPfad.size() > 1 && wurzelPfad.back() == '/') wurzelPfad.pop_back();
  if (wurzelPfad.empty()) return 0;
  const std::string oeffnen = wurzelPfad;
  if (wurzelPfad == "/") wurzelPfad.clear();

  // Without a free descriptor, wait for one; the host's events (its cancel
  // among them) run meanwhile.
  struct Warten {
    const DustDirHostServices* s;
    void* host;
    void* anzeige;
    const char* text;
  } warten{services, host, PathDisplay, oeffnen.c_str()};
  const int fd = dust::walk::startOeffnen(
      oeffnen.c_str(), gAbbruch,
      [](void* k) {
        const Warten& w = *static_cast<Warten*>(k);
        if (w.anzeige) w.s->SetText(w.host, w.anzeige, w.text);
      },
      &warten);
  if (fd < 0) return 0;
  struct FdEnde {
    int fd;
    ~FdEnde() { close(fd); }
  } fdEnde{fd};
  if (PathDisplay) services->SetText(host, PathDisplay, oeffnen.c_str());

  const std::string start = wurzelPfad + "/";
  dust::walk::Auftrag auftrag;
  auftrag.pfad = start.c_str();
  auftrag.pfadLaenge = start.size();
  auftrag.fd = fd;
  auftrag.dateienEinmal = true;  // a file counts once anyway, whatever its names
  auftrag.abbruch = &gAbbruch;
  // One reader per core, more while the reads wait for the disk (the walk
  // tells its own waits for shared status rounds from the disk's).
  dust::walk::leserNachKernen(auftrag.leser, auftrag.hoechstens);
  // The sums need no order: the walk may fall far behind its readers (a
  // directory costs it some 200 bytes), bounded by the bytes alone. Read
  // ahead by few directories, it would read most of the tree itself.
  auftrag.voraus = std::size_t{1} << 30;
  try {
    dust::walk::laufen(auftrag, summierer);
  } catch (const std::bad_alloc&) {
    return 0;  // no memory for the walk
  }
  // Cancelled: the records with what was added up so far.
  summierer.zahlZeigen();
  const auto anzahl = static_cast<int32_t>(summierer.oben.size());
  const int32_t platz = services->ArrayReserve(host, Entries, anzahl);
  const int32_t n = std::clamp<int32_t>(platz, 0, anzahl);
  std::string pfad;
  for (int32_t k = 0; k < n; ++k) {
    summierer.obenPfad(static_cast<std::size_t>(k), pfad);
    const DustDirEntry e{pfad.data(), static_cast<uint32_t>(pfad.size()), 1,
                         summierer.oben[static_cast<std::size_t>(k)].summe};
    services->StoreEntry(host, Entries, k + 1, &e);
  }
  uint64_t gesamt = summierer.eigene;
  for (const Oben& o : summierer.oben) gesamt += o.summe;
  if (Total) *Total = gesamt;
  return n;
}

extern "C" void CANCELGETDIRS(void) { gAbbruch.store(true); }
