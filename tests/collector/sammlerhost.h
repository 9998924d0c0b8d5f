// SPDX-License-Identifier: GPL-3.0-or-later
// Test host of the collector: implements the host services over plain test
// objects and calls the real libdustfile.so, loaded by name like the program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "abi/dustfile.h"
#include "app/lists/dateisatz.h"
#include "tests/support/baum.h"

namespace dust::test {

struct HostString {
  std::string text;
};

struct Anzeige {
  std::vector<std::string> texte;
};

class SammlerHost {
 public:
  int16_t unten = 0;
  int16_t oben = 1000;
  Anzeige pfadAnzeige, zahlAnzeige;
  // Records by element number k (from 1 at the lower bound), as stored.
  std::map<int32_t, Dateisatz> elemente;
  std::vector<int32_t> reihenfolge;  // the k of each store, in order
  // Everything the collector did, in order: "P:<path text>", "S:<k>", "Z:<count text>".
  std::vector<std::string> ereignisse;
  // When set, a record it refuses is left out (StoreRecord answers 0); the
  // names of those left out, in order.
  std::function<bool(const DustRecord&)> nehmen;
  std::vector<std::string> abgelehnt;
  // Called after the host has taken a display text (the host's own pending work).
  std::function<void(Anzeige&, const std::string&)> beimText;

  // Runs GETFILES; returns its result.
  int16_t lauf(const std::string& start, const std::string& muster, int16_t startCount = 0, uint64_t* summe = nullptr);

  // The stored records in element order.
  std::vector<Dateisatz> saetze() const;
  std::vector<std::string> namen() const;

  static const DustHostServices dienste;
  static DustGetFilesFn getFiles();
  static DustCancelGetFilesFn cancelGetFiles();
};

// Sets an environment variable (the collector's DUSTFILE_* settings) while
// it lives; then the earlier value is back, also when an assertion returns early.
class Umgebungswert {
 public:
  Umgebungswert(const char* name, const char* wert) : name_(name) {
    if (const char* alt = std::getenv(name)) alt_ = alt;
    setenv(name, wert, 1);
  }
  ~Umgebungswert() {
    if (alt_)
      setenv(name_, alt_->c_str(), 1);
    else
      unsetenv(name_);
  }
  Umgebungswert(const Umgebungswert&) = delete;
  Umgebungswert& operator=(const Umgebungswert&) = delete;

 private:
  const char* name_;
  std::optional<std::string> alt_;
};

}  // namespace dust::test
