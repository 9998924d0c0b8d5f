// SPDX-License-Identifier: GPL-3.0-or-later
// The host side of the directory-size collector: the record array, the
// analysed path and the two displays GetDirs writes. Plain C++; it runs on a
// worker thread while the window thread mirrors the displays.
#pragma once

#include <atomic>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "app/analysis/analyselogik.h"
#include "app/analysis/baumempfang.h"
#include "app/lists/dateisatz.h"
#include "app/common/anzeige.h"
#include "platform/dustlib.h"

namespace dust {

class Analyseauftrag {
 public:
  // What the walk keeps besides the totals.
  enum Umfang {
    kNurSummen,   // the totals of the immediate subdirectories alone
    kBaum,        // and the tree with the largest files (baumNehmen)
    kAlleDateien  // and every file below the path as a record (dateienNehmen)
  };
  Analyseauftrag(const DustdirFunktionen& funktionen, std::string pfad, Anzeige& pfadAnzeige, Anzeige& zahlAnzeige,
                 Umfang umfang = kNurSummen);
  ~Analyseauftrag();

  // GetDirs once, unless the run is cancelled already.
  void ausfuehren();
  // Cancels the run (any thread): the collector's own cancel.
  void abbrechen();
  bool abgebrochen() const { return abgebrochen_.load(); }

  // The records GetDirs wrote, in its order; taken once.
  std::vector<Verzeichnisgroesse> eintraegeNehmen() { return std::move(feld_); }
  // Everything below the analysed path, its own files too.
  uint64_t gesamt() const { return gesamt_; }
  // kBaum: the tree and the largest files of the walk; taken once.
  std::unique_ptr<Analysebaum> baumNehmen() { return std::move(baum_); }
  // kAlleDateien: the files, in the walk's order, at most `kHoechstDateien`;
  // taken once. voll(): more were there.
  std::vector<Dateisatz> dateienNehmen() { return std::move(dateien_); }
  bool voll() const { return voll_; }
  static constexpr std::size_t kHoechstDateien = 32767;  // what a result list holds

  static const DustDirHostServices& dienste(Umfang umfang);

 private:
  static const char* stringText(void* host, const void* hostString);
  static int32_t arrayReserve(void* host, void* hostArray, int32_t gewuenscht);
  static void storeEntry(void* host, void* hostArray, int32_t k, const DustDirEntry* entry);
  static void setText(void* host, void* control, const char* text);
  static void storeTreeStep(void* host, const DustDirTreeStep* step);
  static uint64_t fileSizeWanted(void* host);
  static uint32_t largestFilesWanted(void* host);
  void aufbauen(const std::string& block);

  const DustdirFunktionen& fn_;
  std::string pfad_;
  Anzeige& pfadAnzeige_;
  Anzeige& zahlAnzeige_;
  Umfang umfang_;
  std::vector<Verzeichnisgroesse> feld_;
  uint64_t gesamt_ = 0;
  std::unique_ptr<Baumempfang> empfang_;
  // The tree is built on a thread of its own: the walk's thread only packs
  // each step into a block and hands full blocks on.
  struct Aufbau;
  std::unique_ptr<Aufbau> aufbau_;
  bool empfangFehlt_ = false;  // the builder ran out of memory
  std::unique_ptr<Analysebaum> baum_;
  // kAlleDateien: the open directories' paths (each ending with '/').
  std::vector<std::string> offen_;
  std::vector<Dateisatz> dateien_;
  bool voll_ = false;
  std::atomic<bool> abgebrochen_{false};
};

}  // namespace dust
