// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/search/doppeltsuche.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <numeric>

#include "app/common/frmstatussuchen.h"
#include "app/common/hauptfenster.h"
#include "app/common/meldung.h"
#include "app/common/programmzustand.h"
#include "app/common/zahltext.h"
#include "app/jobs/auftrag.h"
#include "app/lists/frmtabelle.h"
#include "app/lists/gruppen.h"
#include "app/lists/laufsteuerung.h"
#include "app/search/frmsuchunbenutztedateien.h"
#include "app/search/suchlauf.h"
#include "app/search/suchlogik.h"
#include "duplicates/sammeln.h"
#include "platform/paketdateien.h"
#include "platform/zeitstempel.h"

namespace dust {

// Finds files of equal content and shows them as numbered groups in a list window. DoppeltLauf()
// prepares list and progress window and passes a Doppeltauftrag to a Doppeltsteuerung, whose job
// runs ausfuehren(): it collects candidates from each start directory, compares them and has
// DoppeltSaetze() turn the groups into rows. Meanwhile a timer shows the counters in stand_, which
// the run keeps updating. Rows and totals are fetched only in beendet(), after the run.
Doppeltauftrag::Doppeltauftrag(std::vector<std::string> startverzeichnisse) : starts_(std::move(startverzeichnisse)) {}

// A cancel while collecting leaves the list of rows empty. A cancel during the comparison still
// turns the groups delivered so far into rows.
void Doppeltauftrag::ausfuehren() {
  saetze_.clear();
  summe_ = ausgelassen_ = veraendert_ = unlesbar_ = 0;
  // Declared before `pruefer`, which is built from *index: locals are destroyed in reverse order,
  // so the index outlives its user.
  std::shared_ptr<const Paketdateien> index;
  std::optional<Paketpruefer> pruefer;
  if (schutz_) {
    try {
      index = Paketindex::aktuell();
    } catch (...) {
      index = std::make_shared<const Paketdateien>();  // no memory for it: nothing is left out
    }
    pruefer.emplace(*index);
  }
  // One collection for all start directories, so that equal files in different directories can
  // meet in one group.
  doppelt::Kandidaten k;
  for (const std::string& start : starts_) {
    if (abgebrochen()) break;
    doppelt::Sammelauftrag a;
    a.start = start;
    a.abbruch = &abbruch_;
    // The progress callback counts within the current directory only. With 1200 files from earlier
    // directories and n = 300 the display shows 1500.
    const uint64_t vorher = k.dateien.size();
    if (pruefer)
      a.auslassen = [&pruefer](const char* v, std::size_t vl, const char* n, std::size_t nl) {
        return pruefer->paket(std::string_view(v, vl), std::string_view(n, nl)) != nullptr;
      };
    a.zwischendurch = [this, vorher](uint64_t n) { stand_.gesammelt = vorher + n; };
    const doppelt::Sammelbilanz b = doppelt::kandidatenSammeln(a, k);
    ausgelassen_ += b.ausgelassen;
    stand_.gesammelt = k.dateien.size();
  }
  // Nothing is confirmed while the candidates are still being collected.
  if (abgebrochen()) return;

  // Guards `gruppen` in the callback below, which stores each group while the comparison is
  // running.
  std::mutex m;
  std::vector<doppelt::Gruppe> gruppen;
  doppelt::Optionen o;
  o.abbruch = &abbruch_;
  o.fortschritt = &stand_.vergleich;
  // Switches DoppeltFortschrittstext() from the collecting text to the phases of the comparison.
  stand_.vergleicht = true;
  const doppelt::Bilanz bilanz = doppelt::vergleichen(k, o, [&](doppelt::Gruppe&& g) {
    // Taken before the move, after which g's members can no longer be counted.
    const std::size_t n = g.mitglieder.size();
    {
      std::lock_guard<std::mutex> l(m);
      gruppen.push_back(std::move(g));
    }
    stand_.gruppen.fetch_add(1);
    stand_.dateien.fetch_add(n);
  });
  veraendert_ = bilanz.veraendert;
  unlesbar_ = bilanz.unlesbar;
  saetze_ = DoppeltSaetze(k, std::move(gruppen));
  // Adds the size of each row, so a file listed under two names counts twice. This is the list's
  // total, not the space that deleting would free.
  for (const Dateisatz& s : saetze_) summe_ += s.Groesse;
}

// Orders the groups and writes one row for each name. Groups that free the most come first, then
// those with larger files, then by first path: of two groups freeing 20 MB each, the one with 20
// MB files precedes the one with 10 MB files.
std::vector<Dateisatz> DoppeltSaetze(const doppelt::Kandidaten& k, std::vector<doppelt::Gruppe> gruppen) {
  // The first path of each group, for the order of groups that free as much.
  std::vector<std::size_t> folge(gruppen.size());
  // Positions are sorted instead of the groups, so that erste[i] keeps belonging to gruppen[i].
  std::iota(folge.begin(), folge.end(), std::size_t(0));
  std::vector<std::string> erste(gruppen.size());
  for (std::size_t i = 0; i < gruppen.size(); ++i)
    if (!gruppen[i].mitglieder.empty() && !gruppen[i].mitglieder.front().namen.empty())
      erste[i] = k.pfad(gruppen[i].mitglieder.front().namen.front());
  std::stable_sort(folge.begin(), folge.end(), [&](std::size_t a, std::size_t b) {
    const doppelt::Gruppe &ga = gruppen[a], &gb = gruppen[b];
    if (ga.frei() != gb.frei()) return ga.frei() > gb.frei();
    if (ga.groesse != gb.groesse) return ga.groesse > gb.groesse;
    return erste[a] < erste[b];
  });
  std::vector<Dateisatz> saetze;
  uint32_t nummer = 0;
  for (const std::size_t gi : folge) {
    const doppelt::Gruppe& g = gruppen[gi];
    // Numbers start at 1 and follow the sorted order; all rows of a group carry the same number
    // and stand together.
    ++nummer;
    for (const doppelt::Mitglied& m : g.mitglieder) {
      uint32_t nsek = m.mtimeNsek;
      if (nsek == doppelt::kNsekUnbekannt && !m.namen.empty()) {
        // The comparison saw no status of its own (a file read whole before
        // its time was taken): the first name's, when it is still this file.
        struct stat st {};
        const std::string p = k.pfad(m.namen.front());
        // A symbolic link now at this path is examined itself, not its target. The nanoseconds are
        // taken over only when inode, device and whole seconds all still match.
        if (::fstatat(AT_FDCWD, p.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && uint64_t(st.st_ino) == m.inode &&
            uint64_t(st.st_dev) == m.geraet && st.st_mtim.tv_sec == m.mtimeSek)
          nsek = uint32_t(st.st_mtim.tv_nsec);
        else
          nsek = 0;  // the delete run will find it changed and refuse it
      }
      // Exactly 8 and 5 characters, copied below by sizeof and not up to a terminating zero.
      char datum[8], uhrzeit[5];
      zeitstempelTexte(static_cast<std::time_t>(m.mtimeSek), datum, uhrzeit);
      // Several names of one member share its inode and device; each gets its own row with the
      // same Kennung.
      for (const uint32_t n : m.namen) {
        const doppelt::Datei& d = k.dateien[n];
        Dateisatz s;
        s.Name = d.name;
        s.Pfad = k.verzeichnisse[d.verzeichnis].pfad;
        s.Groesse = g.groesse;
        s.Datum.assign(datum, sizeof datum);
        s.Uhrzeit.assign(uhrzeit, sizeof uhrzeit);
        s.Art = Satzart::Datei;
        // The time is one count of nanoseconds: 2 s and 5 ns give 2000000005.
        s.Kennung = Dateikennung{m.geraet, m.inode, m.mtimeSek * 1000000000LL + int64_t(nsek)};
        s.Gruppe = nummer;
        saetze.push_back(std::move(s));
      }
    }
  }
  return saetze;
}

// The counters are read one after another while the run goes on, so they may differ by a moment;
// that is enough for a display.
QString DoppeltFortschrittstext(const Doppeltstand& s) {
  if (!s.vergleicht.load()) return QStringLiteral("Sammle Dateien: ") + Zahltext(s.gesammelt.load());
  const auto phase = static_cast<doppelt::Phase>(s.vergleich.phase.load());
  const uint64_t erledigt = s.vergleich.erledigt.load(), gesamt = s.vergleich.gesamt.load();
  switch (phase) {
    case doppelt::Phase::Gruppieren:
      return QStringLiteral("Ordne ") + Zahltext(s.gesammelt.load()) + QStringLiteral(" Dateien nach Größe");
    case doppelt::Phase::Ordnen:
      return QStringLiteral("Bereite das Lesen von ") + Zahltext(gesamt) + QStringLiteral(" Dateien vor");
    case doppelt::Phase::AnfangUndEnde:
      return QStringLiteral("Vergleiche Anfang und Ende: ") + Zahltext(erledigt) + QStringLiteral(" von ") + Zahltext(gesamt) +
             QStringLiteral(" Dateien");
    case doppelt::Phase::Inhalt:
      return QStringLiteral("Vergleiche ") + Zahltext(erledigt) + QStringLiteral(" von ") + Zahltext(gesamt) +
             QStringLiteral(" Dateien");
    // Fertig, like a value without a case, ends at the return below the switch.
    case doppelt::Phase::Fertig: break;
  }
  return QStringLiteral("Vergleich beendet");
}

// Each sentence appears only when it applies, one per line. An uncancelled run without groups,
// changed or unreadable files gives an empty text, which beendet() leaves out of the notes.
QString DoppeltAbschlusstext(uint64_t gruppen, uint64_t dateien, uint64_t frei, uint64_t veraendert,
                             uint64_t unlesbar, bool abgebrochen) {
  QStringList t;
  if (abgebrochen)
    t << QStringLiteral("Der Vergleich wurde abgebrochen. Die Liste zeigt die Gruppen, die bis dahin bestätigt waren.");
  if (gruppen > 0)
    t << QStringLiteral("%1 Dateien in %2 mit gleichem Inhalt. Löschen bis auf eine Datei je Gruppe gibt %3 frei.")
             .arg(Zahltext(dateien), gruppen == 1 ? QStringLiteral("1 Gruppe") : Zahltext(gruppen) + QStringLiteral(" Gruppen"),
                  Groessentext(frei));
  if (veraendert > 0)
    t << (veraendert == 1 ? QStringLiteral("1 Datei wurde während des Vergleichs verändert und nicht aufgenommen.")
                          : QStringLiteral("%1 Dateien wurden während des Vergleichs verändert und nicht aufgenommen.")
                                .arg(Zahltext(veraendert)));
  if (unlesbar > 0)
    t << (unlesbar == 1 ? QStringLiteral("1 Datei konnte nicht gelesen werden und wurde nicht aufgenommen.")
                        : QStringLiteral("%1 Dateien konnten nicht gelesen werden und wurden nicht aufgenommen.")
                              .arg(Zahltext(unlesbar)));
  return t.join(QLatin1Char('\n'));
}

namespace {

// The duplicate search of one list window: its job, its progress window and
// what it does with the result on the window thread.
class Doppeltsteuerung : public Laufsteuerung {
 public:
  Doppeltsteuerung(frmTabelle& fenster, std::shared_ptr<Doppeltauftrag> auftrag, QPointer<frmStatusSuchen> status)
      : Laufsteuerung(fenster, std::move(status)), auftrag_(auftrag) {
    // Belongs to this object and is deleted with it. It starts ticking only when starten() has
    // succeeded.
    anzeige_ = new QTimer(this);
    anzeige_->setInterval(100);
    connect(anzeige_, &QTimer::timeout, this, [this] { zeigen(); });
  }

  bool starten() override {
    // The lambdas hold their own shared pointer, so the job's data stays alive even if this object
    // goes first.
    std::shared_ptr<Doppeltauftrag> a = auftrag_;
    // Registered before the start, so that a cancel arriving right away already reaches the
    // search.
    job_->beimAbbruch([a] { a->abbrechen(); });
    if (!job_->starten([a](Auftrag&) { a->ausfuehren(); })) return false;
    zeigen();
    anzeige_->start();
    return true;
  }

 private:
  void zeigen() {
    // The progress window may already be gone.
    if (!status_) return;
    const Doppeltstand& s = auftrag_->stand();
    QLabel* pfad = status_->SSPfad();
    // Shortens the text in the middle to the label's present width, measured in the label's own
    // font.
    pfad->setText(pfad->fontMetrics().elidedText(DoppeltFortschrittstext(s), Qt::ElideMiddle, pfad->width()));
    status_->SSCount()->setText(Zahltext(s.dateien.load()));
  }

  void beendet() override {
    anzeige_->stop();
    statusSchliessen();
    Doppeltauftrag& a = *auftrag_;
    const bool abgebrochen = a.abgebrochen();
    std::vector<Dateisatz> saetze = a.saetzeNehmen();
    // Counted before the rows are moved into the model; afterwards the vector has nothing left to
    // count.
    const Gruppenbilanz bilanz = GruppenBilanz(saetze);
    fenster_.modell().anhaengen(std::move(saetze), a.summe());
    QStringList hinweise;
    const QString abschluss = DoppeltAbschlusstext(bilanz.gruppen, bilanz.dateien, bilanz.frei, a.veraendert(),
                                                   a.unlesbar(), abgebrochen);
    if (!abschluss.isEmpty()) hinweise << abschluss;
    // AusgelassenText() is given an int, so a larger count is capped at 2147483647.
    if (a.ausgelassen() > 0)
      hinweise << AusgelassenText(int(std::min<uint64_t>(a.ausgelassen(), uint64_t(INT32_MAX))));
    ListenlaufBeendet(fenster_, hinweise);
    // Deletion waits for the event loop, because this method is still running on the object.
    deleteLater();
  }

  std::shared_ptr<Doppeltauftrag> auftrag_;
  QTimer* anzeige_ = nullptr;
};

}  // namespace

void DoppeltLauf(frmTabelle& fenster, const Suchanfrage& anfrage) {
  const Fenstertitel titel = Fensterzeile(anfrage.kategorie, anfrage.drive);
  fenster.setWindowTitle(titel.liste);
  fenster.modell().leeren();
  // While another run is active no search begins; the window already has its new title and an
  // empty list, and only the hourglass is ended.
  if (EinLaufAktiv()) {
    frmSuchUnbenutzteDateien::sanduhrBeenden();
    return;
  }
  // A QPointer becomes null when the window is destroyed, which zeigen() checks for.
  QPointer<frmStatusSuchen> status = new frmStatusSuchen(hauptfensterWidget());
  status->setWindowTitle(titel.fortschritt);
  status->SSText()->setText(QStringLiteral("Doppelte Dateien: "));
  auto auftrag = std::make_shared<Doppeltauftrag>(Startverzeichnisse(anfrage.drive));
  // Set before the start, because the run decides about package files at its beginning.
  auftrag->paketdateienAuslassen(zustand().Paketschutz);
  // The controller is not kept here; it deletes itself at the end of beendet().
  ListenlaufStarten(fenster, new Doppeltsteuerung(fenster, std::move(auftrag), status), status);
}

}  // namespace dust
