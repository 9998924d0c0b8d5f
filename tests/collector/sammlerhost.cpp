// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/bibliotheken.h"
#include "tests/collector/sammlerhost.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/dustlib.h"

namespace dust::test {
namespace {

// Supplies the callbacks of the host service table and starts a collector run against them. lauf
// hands over the table together with the SammlerHost itself as an opaque pointer; the callbacks
// that need state turn it back with als and write what they receive into the host's containers.
// Nothing here clears those containers, so a second run on the same object meets the elements of
// the first, and storeRecord reports a repeated k. saetze and namen are read after the run.
SammlerHost& als(void* host) { return *static_cast<SammlerHost*>(host); }

const char* stringText(void*, const void* s) { return static_cast<const HostString*>(s)->text.c_str(); }

void arrayBounds(void* host, const void*, int dim, int16_t* unten, int16_t* oben) {
  EXPECT_EQ(dim, 1);
  *unten = als(host).unten;
  *oben = als(host).oben;
}

int32_t storeRecord(void* host, void*, int32_t k, const DustRecord* r) {
  SammlerHost& h = als(host);
  // A refused record returns before the range check and the logs, so it uses up no element and
  // appears only in abgelehnt.
  if (h.nehmen && !h.nehmen(*r)) {
    h.abgelehnt.emplace_back(r->name, r->name_len);
    return 0;
  }
  // Both bounds count: 0 and 1000 give 1001 elements, so k may run from 1 to 1001.
  const int kapazitaet = h.oben - h.unten + 1;
  EXPECT_GE(k, 1);
  EXPECT_LE(k, kapazitaet);
  Dateisatz d;
  d.Name.assign(r->name, r->name_len);
  d.Pfad.assign(r->dir, r->dir_len);
  d.Groesse = r->size;
  // Date and time are taken by fixed length, 8 and 5 characters, not up to a terminator.
  d.Datum.assign(r->datum, 8);
  d.Uhrzeit.assign(r->uhrzeit, 5);
  d.Art = static_cast<Satzart>(r->kind);
  d.Kennung = Dateikennung{r->dev, r->ino, r->mtime_ns};
  EXPECT_EQ(h.elemente.count(k), 0u) << "element written twice: " << k;
  h.elemente[k] = d;
  h.reihenfolge.push_back(k);
  h.ereignisse.push_back("S:" + std::to_string(k));
  return 1;
}

void setText(void* host, void* control, const char* text) {
  SammlerHost& h = als(host);
  auto* anzeige = static_cast<Anzeige*>(control);
  anzeige->texte.emplace_back(text);
  // The control is told apart by its address; one that is not pfadAnzeige is logged as "Z:".
  h.ereignisse.push_back((anzeige == &h.pfadAnzeige ? "P:" : "Z:") + std::string(text));
  if (h.beimText) h.beimText(*anzeige, text);
}

}  // namespace

const DustHostServices SammlerHost::dienste{stringText, arrayBounds, storeRecord, setText};

DustGetFilesFn SammlerHost::getFiles() { return geladeneDustfile().GetFiles; }
DustCancelGetFilesFn SammlerHost::cancelGetFiles() { return geladeneDustfile().CancelGetFiles; }

int16_t SammlerHost::lauf(const std::string& start, const std::string& muster, int16_t startCount, uint64_t* summe) {
  HostString s{start}, m{muster};
  uint64_t eigeneSumme = 0;
  int feld = 0;  // the host array itself is only an address to the collector
  return getFiles()(&dienste, this, &s, &feld, &m, &pfadAnzeige, &zahlAnzeige, startCount,
                    summe ? summe : &eigeneSumme);
}

std::vector<Dateisatz> SammlerHost::saetze() const {
  std::vector<Dateisatz> v;
  for (const auto& [k, d] : elemente) v.push_back(d);
  return v;
}

std::vector<std::string> SammlerHost::namen() const {
  std::vector<std::string> v;
  for (const auto& [k, d] : elemente) v.push_back(d.Name);
  return v;
}

}  // namespace dust::test
