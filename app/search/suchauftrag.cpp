// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/search/suchauftrag.h"

#include "platform/testhaken.h"

namespace dust {

namespace {
Testhaken<AnzeigeBeobachter>& beobachter() {
  static Testhaken<AnzeigeBeobachter> h;
  return h;
}
Testhaken<Paketindexleser>& indexleser() {
  static Testhaken<Paketindexleser> h;
  return h;
}
Testhaken<std::function<void()>>& indexwarten() {
  static Testhaken<std::function<void()>> h;
  return h;
}
}  // namespace

void setzeAnzeigeBeobachter(AnzeigeBeobachter b) { beobachter().setzen(std::move(b)); }
void setzePaketindexLeser(Paketindexleser l) { indexleser().setzen(std::move(l)); }
void setzeIndexwarteBeobachter(std::function<void()> b) { indexwarten().setzen(std::move(b)); }

Suchauftrag::Suchauftrag(const DustfileFunktionen& funktionen, std::vector<std::string> startverzeichnisse,
                         std::string kriterium, Anzeige& pfad, Anzeige& anzahl)
    : fn_(funktionen),
      starts_(std::move(startverzeichnisse)),
      kriterium_(std::move(kriterium)),
      pfad_(pfad),
      anzahl_anzeige_(anzahl) {}

Suchauftrag::~Suchauftrag() {
  if (leser_.joinable()) leser_.join();
}

const DustHostServices& Suchauftrag::dienste() {
  static const DustHostServices d{&Suchauftrag::stringText, &Suchauftrag::arrayBounds, &Suchauftrag::storeRecord,
                                  &Suchauftrag::setText};
  return d;
}

void Suchauftrag::ausfuehren() {
  feld_.assign(kKapazitaet, Dateisatz{});
  anzahl_ = 0;
  summe_ = 0;
  ausgelassen_ = 0;
  mitKennung_ = fn_.version() >= 2;
  pruefer_.reset();
  index_.reset();
  vorab_.reset();
  if (leser_.joinable()) leser_.join();
  auto u = std::make_shared<Uebergabe>();
  {
    std::lock_guard<std::mutex> l(sperre_);
    uebergabe_ = u;
  }
  const Paketindexleser lesen = *indexleser();
  if (schutz_) {
    // The program's index, read when it started: current, it costs a few
    // stat calls. Else read beside the walk.
    std::shared_ptr<const Paketdateien> gehalten = lesen ? nullptr : Paketindex::gehalten();
    if (gehalten) {
      index_ = std::move(gehalten);
      pruefer_.emplace(*index_);
    } else {
      // The names first, here: half a millisecond, where a thread of its
      // own beside the reading and the collector's readers came later.
      try {
        if (!lesen) vorab_ = Namensfilter::vorab(paketquellen());
      } catch (...) {
        // no memory for it: the records wait for the index
      }
      leser_ = std::thread([u, lesen] {
        std::shared_ptr<const Paketdateien> index;
        try {
          index = lesen ? std::make_shared<const Paketdateien>(lesen()) : Paketindex::aktuell();
        } catch (...) {
          index = std::make_shared<const Paketdateien>();  // no memory for it: nothing is left out
        }
        {
          std::lock_guard<std::mutex> l(u->m);
          u->index = std::move(index);
          u->gelesen = true;
        }
        u->bereit.notify_all();
      });
    }
  }
  int16_t n = 0;
  for (const std::string& start : starts_) {
    // A cancel that came before this call would be erased by GetFiles itself.
    if (abgebrochen()) break;
    // Each drive starts behind the records kept so far; what was left out
    // took no place and is in neither the count nor the total.
    int gezaehlt =
        fn_.GetFiles(&dienste(), this, &start, &feld_, &kriterium_, &pfad_, &anzahl_anzeige_, n, &summe_);
    if (gezaehlt < 0) gezaehlt = 0;
    if (gezaehlt > kKapazitaet) gezaehlt = kKapazitaet;
    n = static_cast<int16_t>(gezaehlt);
    if (abgebrochen() || n >= kKapazitaet) break;
  }
  // The program's own reading, which every record that needed the index
  // waited for, goes on alone; a test's reader may hold what the test owns.
  if (leser_.joinable()) {
    if (lesen) {
      leser_.join();
    } else {
      leser_.detach();
    }
  }
  anzahl_ = n;
  feld_.resize(static_cast<std::size_t>(anzahl_));
}

void Suchauftrag::abbrechen() {
  abgebrochen_ = true;
  std::shared_ptr<Uebergabe> u;
  {
    std::lock_guard<std::mutex> l(sperre_);
    u = uebergabe_;
  }
  if (u) {
    // Under the lock: a waiter between its test and its sleep still wakes.
    { std::lock_guard<std::mutex> l(u->m); }
    u->bereit.notify_all();
  }
  if (fn_.CancelGetFiles) fn_.CancelGetFiles();
}

bool Suchauftrag::indexBereit() {
  if (pruefer_) return true;
  Uebergabe& u = *uebergabe_;
  {
    std::unique_lock<std::mutex> l(u.m);
    const auto fertig = [&] { return u.gelesen || abgebrochen_.load(); };
    if (!fertig()) {
      if (indexwarten()) (*indexwarten())();
      u.bereit.wait(l, fertig);
    }
    if (!u.gelesen) return false;
    index_ = u.index;
  }
  pruefer_.emplace(*index_);
  return true;
}

bool Suchauftrag::vorabFrei(std::string_view name) const { return vorab_ && !vorab_->moeglich(name); }

std::vector<Dateisatz> Suchauftrag::saetzeNehmen() { return std::move(feld_); }

const char* Suchauftrag::stringText(void*, const void* hostString) {
  return static_cast<const std::string*>(hostString)->c_str();
}

void Suchauftrag::arrayBounds(void*, const void* hostArray, int, int16_t* lower, int16_t* upper) {
  const auto* feld = static_cast<const std::vector<Dateisatz>*>(hostArray);
  *lower = 0;
  *upper = static_cast<int16_t>(static_cast<int>(feld->size()) - 1);
}

int32_t Suchauftrag::storeRecord(void* host, void* hostArray, int32_t k, const DustRecord* r) {
  auto* self = static_cast<Suchauftrag*>(host);
  auto* feld = static_cast<std::vector<Dateisatz>*>(hostArray);
  if (!r || k < 1 || static_cast<std::size_t>(k) > feld->size()) return 0;
  const std::string_view verzeichnis(r->dir, r->dir_len);
  if (!self->ausgenommen_.empty() && verzeichnis.substr(0, self->ausgenommen_.size()) == self->ausgenommen_) return 0;
  if (r->kind == DUST_KIND_DIRECTORY && self->mitKennung_ && !self->ausgenommeneVerzeichnisse_.empty()) {
    std::string voll(verzeichnis);
    voll.append(r->name, r->name_len);
    if (self->ausgenommeneVerzeichnisse_.count(voll) != 0) return 0;
  }
  const std::string_view name(r->name, r->name_len);
  if (self->schutz_ && (self->pruefer_ || !self->vorabFrei(name))) {
    // Cancelled while the index was still being read: nothing more is kept.
    if (!self->indexBereit()) return 0;
    if (self->pruefer_->paket(verzeichnis, name)) {
      ++self->ausgelassen_;
      return 0;
    }
  }
  Dateisatz& s = (*feld)[static_cast<std::size_t>(k - 1)];
  s.Name.assign(r->name, r->name_len);
  s.Pfad.assign(r->dir, r->dir_len);
  s.Groesse = r->size;
  s.Datum.assign(r->datum, sizeof r->datum);
  s.Uhrzeit.assign(r->uhrzeit, sizeof r->uhrzeit);
  s.Art = Satzart::Datei;
  s.Kennung.reset();
  if (self->mitKennung_) {
    if (r->kind == DUST_KIND_LINK) s.Art = Satzart::Verknuepfung;
    if (r->kind == DUST_KIND_DIRECTORY) s.Art = Satzart::Verzeichnis;
    s.Kennung = Dateikennung{r->dev, r->ino, r->mtime_ns};
  }
  return 1;
}

void Suchauftrag::setText(void* host, void* control, const char* text) {
  auto* self = static_cast<Suchauftrag*>(host);
  auto* anzeige = static_cast<Anzeige*>(control);
  anzeige->setzen(text);
  if (beobachter()) (*beobachter())(*anzeige, text);
  // Cancel reaches the collector here as well: a request made between two
  // drives, or before the walk began, must still stop this walk.
  if (self->abgebrochen() && self->fn_.CancelGetFiles) self->fn_.CancelGetFiles();
}

}  // namespace dust
