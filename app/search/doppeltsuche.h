// SPDX-License-Identifier: GPL-3.0-or-later
// The search for duplicate files: the candidates of one or several drives
// collected through the walk core, compared by content, and the groups made
// into records of a result list (one row per name, the rows of a group
// together, the group that frees most first). The run is plain C++ and may
// run on a job's thread; DoppeltLauf drives it from a list window.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/lists/dateisatz.h"
#include "duplicates/doppelte.h"

namespace dust {

class frmTabelle;
struct Suchanfrage;

// What a running duplicate search has done so far; read from any thread.
struct Doppeltstand {
  std::atomic<bool> vergleicht{false};  // false: still collecting
  std::atomic<uint64_t> gesammelt{0};   // candidates collected
  std::atomic<uint64_t> gruppen{0};     // groups confirmed
  std::atomic<uint64_t> dateien{0};     // files (members) in them
  doppelt::Fortschritt vergleich;
};

class Doppeltauftrag {
 public:
  explicit Doppeltauftrag(std::vector<std::string> startverzeichnisse);

  // Leaves out the files of installed packages (read on the run's thread).
  void paketdateienAuslassen(bool an) { schutz_ = an; }
  // Collects below each start in order, then compares all candidates at once
  // (a copy on another drive is a duplicate too). A cancel during the
  // collection compares nothing; during the comparison it keeps every group
  // confirmed before.
  void ausfuehren();
  void abbrechen() { abbruch_ = true; }
  bool abgebrochen() const { return abbruch_.load(); }

  const Doppeltstand& stand() const { return stand_; }
  // The records, taken once, and the sum of their sizes.
  std::vector<Dateisatz> saetzeNehmen() { return std::move(saetze_); }
  uint64_t summe() const { return summe_; }
  uint64_t ausgelassen() const { return ausgelassen_; }
  // Files dropped from the comparison: changed while compared, or unreadable.
  uint64_t veraendert() const { return veraendert_; }
  uint64_t unlesbar() const { return unlesbar_; }

 private:
  std::vector<std::string> starts_;
  bool schutz_ = false;
  std::atomic<bool> abbruch_{false};
  Doppeltstand stand_;
  std::vector<Dateisatz> saetze_;
  uint64_t summe_ = 0, ausgelassen_ = 0, veraendert_ = 0, unlesbar_ = 0;
};

// The rows of the groups: groups ordered by the space deleting all but one
// of their files frees, largest first (then larger files, then by the first
// path), numbered from 1 in that order; within a group the files in the
// comparison's order, each file's names one after the other. Every name
// carries its file's device, inode and modification time to the nanosecond.
std::vector<Dateisatz> DoppeltSaetze(const doppelt::Kandidaten& kandidaten, std::vector<doppelt::Gruppe> gruppen);

// The progress line of a run as the progress window shows it
// ("Vergleiche 12.345 von 67.890 Dateien").
QString DoppeltFortschrittstext(const Doppeltstand& stand);

// The note after a duplicate search; "" when there is nothing to say.
QString DoppeltAbschlusstext(uint64_t gruppen, uint64_t dateien, uint64_t frei, uint64_t veraendert,
                             uint64_t unlesbar, bool abgebrochen);

// Runs the duplicate search of `anfrage` into `fenster` as Suchlauf does.
void DoppeltLauf(frmTabelle& fenster, const Suchanfrage& anfrage);

}  // namespace dust
