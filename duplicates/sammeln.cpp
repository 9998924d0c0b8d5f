// SPDX-License-Identifier: GPL-3.0-or-later
#include "duplicates/sammeln.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "walk/baumlauf.h"

namespace dust::doppelt {

namespace {

// One item of a listing: inode, size, seconds, name length, then the name.
constexpr std::size_t kKopf = 8 + 8 + 8 + 2;

// datei packs each file into a flat item using only its arguments, and nehmen later decodes that
// item into a Datei. betreten and verlassen keep a stack of directory indices between them, so the
// top of the stack is the directory an item is filed under.
class Sammler : public walk::Auswerter {
 public:
  Sammler(const Sammelauftrag& a, Kandidaten& k, uint64_t geraet) : a_(a), k_(k), geraet_(geraet) {}

  bool statusNoetig(const char*, std::size_t, unsigned char typ, std::size_t) override {
    return typ == DT_REG;  // links, sockets, FIFOs, devices are no candidates
  }

  bool datei(walk::Ablage& ablage, const char* name, std::size_t laenge, std::size_t, unsigned char,
             const walk::Befund& b) override {
    // Returning true without appending skips the file. The NAME_MAX check also bounds the copy
    // into the fixed buffer below.
    if (!S_ISREG(b.mode) || b.groesse <= 0 || laenge > NAME_MAX) return true;
    char item[kKopf + NAME_MAX];
    const uint64_t ino = b.ino, groesse = static_cast<uint64_t>(b.groesse);
    const int64_t mzeit = b.mzeit;
    const auto n = static_cast<uint16_t>(laenge);
    // Fields sit at offsets 0, 8, 16 and 24, the name at 26 without a terminating NUL; nehmen
    // reads the same offsets, so both must change together. memcpy is used because a char buffer
    // guarantees no alignment.
    std::memcpy(item, &ino, 8);
    std::memcpy(item + 8, &groesse, 8);
    std::memcpy(item + 16, &mzeit, 8);
    std::memcpy(item + 24, &n, 2);
    std::memcpy(item + kKopf, name, laenge);
    return ablage.anhaengen(item, kKopf + laenge);
  }

  void betreten(const char* pfad, std::size_t laenge) override {
    stapel_.push_back(k_.verzeichnisHinzufuegen(std::string(pfad, laenge)));
    melden();
  }

  void verlassen(walk::Ablage&) override {
    if (!stapel_.empty()) stapel_.pop_back();
  }

  void nehmen(const char* pfad, std::size_t pfadLaenge, const char* item, std::size_t) override {
    if (stapel_.empty()) return;
    uint16_t n;
    std::memcpy(&n, item + 24, 2);
    if (a_.auslassen && a_.auslassen(pfad, pfadLaenge, item + kKopf, n)) {
      ++bilanz.ausgelassen;
      return;
    }
    Datei d;
    d.verzeichnis = stapel_.back();
    d.name.assign(item + kKopf, n);
    std::memcpy(&d.inode, item, 8);
    std::memcpy(&d.groesse, item + 8, 8);
    std::memcpy(&d.mtimeSek, item + 16, 8);
    d.mtimeNsek = kNsekUnbekannt;
    // The device is read once, from the start directory, and given to every candidate.
    d.geraet = geraet_;
    k_.dateien.push_back(std::move(d));
    ++bilanz.dateien;
    // The low ten bits are zero at every 1024th candidate, so the clock is not read for each file.
    if ((bilanz.dateien & 1023) == 0) melden();
  }

  bool weiter() override { return !(a_.abbruch && a_.abbruch->load(std::memory_order_relaxed)); }
  void warten() override { melden(); }

  Sammelbilanz bilanz;

 private:
  void melden() {
    if (!a_.zwischendurch) return;
    const auto jetzt = std::chrono::steady_clock::now();
    // After a report, a call 30 ms later is dropped and one 60 ms later goes through.
    if (jetzt - zuletzt_ < std::chrono::milliseconds(50)) return;
    zuletzt_ = jetzt;
    a_.zwischendurch(bilanz.dateien);
  }

  const Sammelauftrag& a_;
  Kandidaten& k_;
  const uint64_t geraet_;
  std::vector<uint32_t> stapel_;
  std::chrono::steady_clock::time_point zuletzt_{};
};

}  // namespace

Sammelbilanz kandidatenSammeln(const Sammelauftrag& auftrag, Kandidaten& k) {
  std::string start = auftrag.start.empty() ? std::string("/") : auftrag.start;
  // Paths are built by plain concatenation, so "/home" must become "/home/".
  if (start.back() != '/') start.push_back('/');
  // Stands in for a missing cancel flag, since the call below needs an object to refer to.
  static const std::atomic<bool> nie{false};
  const int fd = walk::startOeffnen(start.c_str(), auftrag.abbruch ? *auftrag.abbruch : nie, nullptr, nullptr);
  if (fd < 0) return {};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return {};
  }
  Sammler s(auftrag, k, static_cast<uint64_t>(st.st_dev));
  walk::Auftrag w;
  w.pfad = start.c_str();
  w.pfadLaenge = start.size();
  w.fd = fd;
  w.pfadGrenze = PATH_MAX - 1;
  w.dateienEinmal = false;  // every name of a file with several links
  walk::leserNachKernen(w.leser, w.hoechstens);
  w.abbruch = auftrag.abbruch;
  // After a cancelled walk, the candidates already added stay in k and the counts still cover
  // them.
  s.bilanz.vollstaendig = walk::laufen(w, s);
  ::close(fd);
  return s.bilanz;
}

}  // namespace dust::doppelt
