// SPDX-License-Identifier: GPL-3.0-or-later
// The host side of the directory-size collector: the record array, the
// analysed path and the two displays GetDirs writes. Plain C++; it runs on a
// worker thread while the window thread mirrors the displays.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/analysis/analyselogik.h"
#include "app/common/anzeige.h"
#include "platform/dustlib.h"

namespace dust {

class Analyseauftrag {
 public:
  Analyseauftrag(const DustdirFunktionen& funktionen, std::string pfad, Anzeige& pfadAnzeige, Anzeige& zahlAnzeige);

  // GetDirs once, unless the run is cancelled already.
  void ausfuehren();
  // Cancels the run (any thread): the collector's own cancel.
  void abbrechen();
  bool abgebrochen() const { return abgebrochen_.load(); }

  // The records GetDirs wrote, in its order; taken once.
  std::vector<Verzeichnisgroesse> eintraegeNehmen() { return std::move(feld_); }
  // Everything below the analysed path, its own files too.
  uint64_t gesamt() const { return gesamt_; }

  static const DustDirHostServices& dienste();

 private:
  static const char* stringText(void* host, const void* hostString);
  static int32_t arrayReserve(void* host, void* hostArray, int32_t gewuenscht);
  static void storeEntry(void* host, void* hostArray, int32_t k, const DustDirEntry* entry);
  static void setText(void* host, void* control, const char* text);

  const DustdirFunktionen& fn_;
  std::string pfad_;
  Anzeige& pfadAnzeige_;
  Anzeige& zahlAnzeige_;
  std::vector<Verzeichnisgroesse> feld_;
  uint64_t gesamt_ = 0;
  std::atomic<bool> abgebrochen_{false};
};

}  // namespace dust
