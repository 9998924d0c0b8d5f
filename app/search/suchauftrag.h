// SPDX-License-Identifier: GPL-3.0-or-later
// The host side of the collector boundary: the record array, the strings and
// the two displays the collector writes, and the walk over one or several
// drives. Plain C++; it may run on a worker thread while the window thread
// mirrors the displays.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "app/common/anzeige.h"
#include "app/lists/dateisatz.h"
#include "platform/dustlib.h"
#include "platform/paketdateien.h"

namespace dust {

class Suchauftrag {
 public:
  // Records one search keeps over all drives: the most a 16-bit count of the
  // collector (and of the classic list file) can hold.
  static constexpr int kKapazitaet = 32767;

  Suchauftrag(const DustfileFunktionen& funktionen, std::vector<std::string> startverzeichnisse,
              std::string kriterium, Anzeige& pfad, Anzeige& anzahl);
  ~Suchauftrag();

  // GetFiles for each start directory in order into one array; no further
  // directory is walked once the run is cancelled.
  void ausfuehren();

  // The records found (positions 0 .. n-1) and their total; taken once.
  std::vector<Dateisatz> saetzeNehmen();
  uint64_t summe() const { return summe_; }
  int anzahl() const { return anzahl_; }
  // The array filled up: the walk ended there and later drives stored nothing.
  bool voll() const { return anzahl_ >= kKapazitaet; }

  // Leaves out the files of installed packages: they take no place in the
  // array and add nothing to the total or the count shown. The program's
  // index when it is at hand; else it is read beside the walk, and a record
  // waits for it unless the filter of names read ahead of it (a few hundred
  // KB of the kept index) rules its name out. The collector's readers go on
  // reading ahead meanwhile.
  void paketdateienAuslassen(bool an) { schutz_ = an; }
  // Files left out by the last run.
  int ausgelassen() const { return ausgelassen_; }
  // Leaves out every record below the directory `pfad` (ending with '/'):
  // the program's own files in the cache. They count nowhere.
  void auslassenUnter(std::string pfad) { ausgenommen_ = std::move(pfad); }
  // Leaves out the directories with these full paths (no final '/'), such
  // as the mount points of /etc/fstab while nothing is mounted there. The
  // directories above them are then not empty either.
  void verzeichnisseAuslassen(const std::vector<std::string>& pfade) {
    ausgenommeneVerzeichnisse_.clear();
    ausgenommeneVerzeichnisse_.insert(pfade.begin(), pfade.end());
  }
  // Cancels the run (any thread): the collector's own cancel, no further
  // drive, and a record waiting for the index stops waiting.
  void abbrechen();
  bool abgebrochen() const { return abgebrochen_.load(); }

  // The services handed to the collector.
  static const DustHostServices& dienste();

 private:
  static const char* stringText(void* host, const void* hostString);
  static void arrayBounds(void* host, const void* hostArray, int dim, int16_t* lower, int16_t* upper);
  static int32_t storeRecord(void* host, void* hostArray, int32_t k, const DustRecord* record);
  static void setText(void* host, void* control, const char* text);

  const DustfileFunktionen& fn_;
  std::vector<std::string> starts_;
  std::string kriterium_;
  Anzeige& pfad_;
  Anzeige& anzahl_anzeige_;
  // Waits until the index has been read and takes it into use; false when
  // the run was cancelled meanwhile.
  bool indexBereit();
  // True while the index is still being read when the names read ahead of
  // it rule this one out.
  bool vorabFrei(std::string_view name) const;

  std::vector<Dateisatz> feld_;
  uint64_t summe_ = 0;
  int anzahl_ = 0;
  bool schutz_ = false;
  std::thread leser_;
  // What the index thread hands over, shared with it: a run that needed no
  // more than the names lets it finish on its own.
  struct Uebergabe {
    std::mutex m;
    std::condition_variable bereit;
    bool gelesen = false;
    std::shared_ptr<const Paketdateien> index;
  };
  std::mutex sperre_;  // uebergabe_ against abbrechen()
  std::shared_ptr<Uebergabe> uebergabe_;
  std::atomic<bool> abgebrochen_{false};
  std::shared_ptr<const Paketdateien> index_;
  std::optional<Paketpruefer> pruefer_;
  std::shared_ptr<const Namensfilter> vorab_;
  int ausgelassen_ = 0;
  std::string ausgenommen_;
  std::unordered_set<std::string> ausgenommeneVerzeichnisse_;
  // The collector fills kind and identity (version 2 and later).
  bool mitKennung_ = false;
};

// --- for tests ---------------------------------------------------------
// Called on the collector's thread after a display took a text (outside any
// lock). A test may hold the walk there to act at a known point.
using AnzeigeBeobachter = std::function<void(const Anzeige& anzeige, const char* text)>;
void setzeAnzeigeBeobachter(AnzeigeBeobachter beobachter);
// Reads the package index in place of Paketdateien::lesen() (on the index
// thread); a test may hold it there while the walk goes on. {} = the normal way.
using Paketindexleser = std::function<Paketdateien()>;
void setzePaketindexLeser(Paketindexleser leser);
// Called on the walk's thread when its first record has to wait for the
// package index (it was not read yet).
void setzeIndexwarteBeobachter(std::function<void()> beobachter);

}  // namespace dust
