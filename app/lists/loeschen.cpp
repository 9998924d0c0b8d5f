// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/loeschen.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <algorithm>
#include <cstdint>
#include <memory>

#include "app/lists/frmstatusloeschen.h"
#include "app/lists/frmtabelle.h"
#include "app/lists/fundlistenmodell.h"
#include "app/lists/loeschlogik.h"
#include "app/common/hauptfenster.h"
#include "app/common/meldung.h"
#include "app/common/hilfsmittel.h"
#include "app/common/programmzustand.h"
#include "app/common/zahltext.h"

namespace dust {

namespace {

// Deleting is far faster than anyone can watch. The progress window and the
// grid follow the run at a rate a person can read (compacting the list once
// per file would also cost time quadratic in the number of selected rows).
constexpr int kAnzeigeAbstandMs = 200;
// A block of removals aims at this time: long enough that the run's own
// steps between blocks (the cancel point, the look at the package index, the
// threads' hand-over) cost nothing next to the files, short enough that a
// cancel never waits noticeably.
constexpr qint64 kBlockZielNs = 16'000'000;
constexpr qint64 kIndexAbstandMs = 50;
constexpr std::size_t kBlockHoechstens = 4096;
// The answer of a question that was cancelled (its window went).
constexpr int kKeineAntwort = -1;

QString anzeigename(const Dateisatz& satz) { return QFile::decodeName(QByteArray::fromStdString(satz.Name)); }

}  // namespace

// What a run works on, copied when it starts, and what it counted: the job's
// own data, read by the window thread once the job has ended.
struct Loeschdaten {
  int modus = 1;
  bool inDenKorb = false;
  bool paketschutz = false;
  std::vector<std::size_t> folge;  // positions in the order they are processed (descending)
  std::vector<Dateisatz> saetze;   // the record at folge[i]
  // The other copies of the duplicate groups among them (none: no group).
  std::unique_ptr<Kopienpruefung> kopien;
  int verarbeitet = 0, fehler = 0, abgelehnt = 0;
  Behaltenzahlen behalten{};       // kept rows, by reason
  bool fensterSchliessen = false;  // Cancel in the per-file question: the list window goes
  // Into the trash: the trashes of the run and what went into them, for
  // putting it back.
  std::unique_ptr<Papierkorb> korb;
  std::vector<Korbeintrag> korbeintraege;
  std::vector<Dateisatz> korbsaetze;  // the record of korbeintraege[i]
  std::vector<std::size_t> korbstellen;  // and its position in the list then
};

namespace {

// The files of installed packages: the program's index, read again when
// the database changed since.
std::shared_ptr<const Paketdateien> paketdateienLesen() { return Paketindex::aktuell(); }

// Lists of empty directories name those that are empty only once their
// empty subdirectories go, deepest first; a run goes from the last row up,
// so a parent comes before its children and still holds them. Once every
// other row is done, such directories are tried again, deepest first, as
// long as one more goes. Their rows leave the list as it is then: each
// position counts down by the rows above it that went before.
template <class Entfernen>
void verzeichnisseNachholen(Loeschauftrag& job, Loeschdaten& d, std::vector<std::size_t> offen,
                            std::vector<std::size_t> alleWeg, Entfernen& entfernen) {
  std::sort(alleWeg.begin(), alleWeg.end());
  std::stable_sort(offen.begin(), offen.end(),
                   [&](std::size_t a, std::size_t b) { return d.saetze[a].Pfad.size() > d.saetze[b].Pfad.size(); });
  std::vector<std::size_t> jetztWeg;
  for (bool weiter = true; weiter && !job.abgebrochen();) {
    weiter = false;
    for (std::size_t& i : offen) {
      if (i == SIZE_MAX) continue;
      const Loeschergebnis e = entfernen(i);
      if (e.art != Loeschfehler::Keiner || e.behalten != Behalten::Nein) continue;
      --d.behalten[std::size_t(Behalten::NichtLeer)];
      const std::size_t p = d.folge[i];
      jetztWeg.push_back(p - std::size_t(std::lower_bound(alleWeg.begin(), alleWeg.end(), p) - alleWeg.begin()));
      i = SIZE_MAX;
      weiter = true;
    }
  }
  if (!jetztWeg.empty()) job.zeilenMelden(std::move(jetztWeg));
}

// The run itself, on the job's thread.
void loeschen(Loeschauftrag& job, Loeschdaten& d) {
  // "Dateien installierter Pakete schützen" as it was when the run began.
  std::shared_ptr<const Paketdateien> schutz;
  if (d.paketschutz) schutz = paketdateienLesen();
  // Before each removal: a package installed or removed meanwhile (while a
  // question was open) is in the index.
  auto schutzAktuell = [&] {
    if (schutz && !schutz->aktuell()) schutz = paketdateienLesen();
  };
  // Processed positions, descending; they leave the list together at the next
  // display update and always before a question or message. Positions below
  // the last processed one do not move meanwhile.
  std::vector<std::size_t> weg;
  auto abgleichen = [&] {
    if (weg.empty()) return;
    job.zeilenMelden(weg);
    weg.clear();
  };
  Verzeichnisoeffner verzeichnisse;  // files of one directory share its descriptor
  if (d.inDenKorb) d.korb = std::make_unique<Papierkorb>();
  Papierkorb* const korb = d.korb.get();
  Kopienpruefung* const kopien = d.kopien.get();
  // One record through the checks and the removal; what went into the trash
  // is remembered.
  auto entfernen = [&](std::size_t i) {
    const Dateisatz& satz = d.saetze[i];
    Korbeintrag eintrag;
    Loeschergebnis e = satzLoeschen(satz, verzeichnisse, korb, schutz.get(), kopien, korb ? &eintrag : nullptr);
    if (korb && e.art == Loeschfehler::Keiner && e.behalten == Behalten::Nein && !eintrag.datei.empty()) {
      d.korbeintraege.push_back(std::move(eintrag));
      d.korbsaetze.push_back(satz);
      d.korbstellen.push_back(d.folge[i]);
    }
    return e;
  };
  QElapsedTimer uhr;
  uhr.start();
  qint64 letzteAnzeige = 0;
  // Without per-file questions the files are removed in blocks, each in
  // ascending list order (a file system removes entries in the order they
  // were listed, i.e. created, markedly faster than backwards) and shared
  // among a few threads. The rows are still processed, reported and counted
  // from the highest position down, and a cancel takes effect between two
  // blocks. The block grows while blocks are quick and shrinks on slow media,
  // so that a cancel never waits long.
  std::size_t blockGroesse = 1;
  // Directories that still held an entry (a listed empty subdirectory not
  // yet removed, when the list runs from the deepest down), and every
  // position that left the list: for a second try once the rest is done.
  std::vector<std::size_t> nichtLeer, alleWeg;
  std::string geprueftesVerzeichnis;  // the directory of the last look at the index
  qint64 letzteIndexpruefung = -kIndexAbstandMs;
  std::vector<Loeschergebnis> ergebnisse;  // of the block, in ascending list order
  std::vector<const Dateisatz*> saetze;
  // Files of a duplicate group go one after the other: each needs the
  // others of its group as they are after the removals before it.
  Loeschtrupp trupp(d.modus == 2 || korb || kopien ? 0 : Loeschtrupp::helferFuerDieseMaschine());

  const std::size_t n = d.folge.size();
  std::size_t naechste = 0;  // index into folge of the next record to process
  while (naechste < n) {
    job.haltepunkt();
    if (job.abgebrochen()) break;
    std::size_t ende = naechste + 1;
    if (d.modus != 2) {
      ende = std::min(n, naechste + blockGroesse);
      // The index is looked at once per directory (and at least every few
      // hundredths of a second within a large one), not per file: a file that
      // a package put in place since the search is another file, which the
      // check against its record refuses anyway.
      if (schutz) {
        const qint64 jetzt = uhr.elapsed();
        bool neu = jetzt - letzteIndexpruefung >= kIndexAbstandMs;
        for (std::size_t i = naechste; i < ende && !neu; ++i) neu = d.saetze[i].Pfad != geprueftesVerzeichnis;
        if (neu) {
          schutzAktuell();
          geprueftesVerzeichnis = d.saetze[ende - 1].Pfad;
          letzteIndexpruefung = jetzt;
        }
      }
      const qint64 vorher = uhr.nsecsElapsed();
      if (korb || kopien) {
        // The trash finds its names one after the other.
        ergebnisse.resize(ende - naechste);
        for (std::size_t i = ende; i-- > naechste;) ergebnisse[ende - 1 - i] = entfernen(i);
      } else {
        saetze.clear();
        for (std::size_t i = ende; i-- > naechste;) saetze.push_back(&d.saetze[i]);
        trupp.loeschen(saetze, ergebnisse, schutz.get());
      }
      const qint64 dauer = uhr.nsecsElapsed() - vorher;
      if (dauer < kBlockZielNs / 2 && blockGroesse < kBlockHoechstens) blockGroesse *= 2;
      else if (dauer > kBlockZielNs * 2 && blockGroesse > 1) blockGroesse /= 2;
    }
    for (; naechste < ende; ++naechste) {
      const std::size_t p = d.folge[naechste];
      const Dateisatz& satz = d.saetze[naechste];
      // Decoded only for what is shown: most names never are.
      QString name;
      auto gezeigterName = [&]() -> const QString& {
        if (name.isNull()) name = anzeigename(satz);
        return name;
      };
      bool geloescht = true, bleibt = false;
      Loeschergebnis e;
      if (d.modus == 2) schutzAktuell();
      const std::string* paket = d.modus == 2 && schutz ? paketDesSatzes(satz, *schutz) : nullptr;
      const Behalten vorab = d.modus == 2 && !paket ? satzVorpruefen(satz, verzeichnisse) : Behalten::Nein;
      if (paket) {
        // Nothing to ask about a file that is refused anyway.
        e = {Loeschfehler::Sonstiger, 0, true};
        e.paket = paket;
      } else if (vorab != Behalten::Nein) {
        // Nor about one that changed since it was listed: it stays, as after a Ja.
        e.behalten = vorab;
        e.bleibt = true;
      } else if (d.modus == 2) {
        abgleichen();
        job.melden(gezeigterName(), qint64(p));
        // The row asked about becomes the current one and comes into view: of
        // several files of one name, the user sees which is meant.
        const int a = job.fragen({frageJeDatei(gezeigterName(), d.inDenKorb), int(MeldungSymbol::Frage),
                                  int(MeldungKnoepfe::JaNeinAbbrechen), qint64(p)},
                                 kKeineAntwort);
        if (a == kKeineAntwort) return;
        if (a == int(Antwort::Abbrechen)) {
          // The whole run ends and the list window goes; files deleted so far stay deleted.
          d.fensterSchliessen = true;
          return;
        }
        if (a != int(Antwort::Ja)) {
          geloescht = false;
          ++d.abgelehnt;
        } else {
          schutzAktuell();
          e = entfernen(naechste);
        }
      } else {
        e = ergebnisse[ende - 1 - naechste];
      }
      if (geloescht && e.behalten != Behalten::Nein) {
        // Kept as it is listed; the run's end says why.
        ++d.behalten[std::size_t(behaltenGezaehlt(e.behalten, satz.Art))];
        bleibt = true;
        if (e.behalten == Behalten::NichtLeer && satz.Art == Satzart::Verzeichnis) nichtLeer.push_back(naechste);
      } else if (geloescht && e.art != Loeschfehler::Keiner) {
        abgleichen();
        if (job.fragen({loeschfehlerText(e, gezeigterName()), int(MeldungSymbol::Information),
                        int(MeldungKnoepfe::Ok)},
                       kKeineAntwort) == kKeineAntwort)
          return;
        ++d.fehler;
        bleibt = e.bleibt;
      }
      ++d.verarbeitet;
      if (!bleibt) {
        weg.push_back(p);
        alleWeg.push_back(p);
      }
      if (naechste + 1 == ende) {
        const qint64 jetzt = uhr.elapsed();
        if (d.verarbeitet == 1 || d.modus == 2 || jetzt - letzteAnzeige >= kAnzeigeAbstandMs) {
          abgleichen();
          // The window shows it and serves its input before the run goes on.
          job.meldenUndAbwarten(gezeigterName(), qint64(p));
          letzteAnzeige = uhr.elapsed();
        }
      }
    }
  }
  abgleichen();
  if (!nichtLeer.empty() && !job.abgebrochen()) verzeichnisseNachholen(job, d, nichtLeer, alleWeg, entfernen);
}

}  // namespace

namespace {

// The last delete run that moved files to the trash: its trashes (their
// descriptors stay open), the entries it made and their records.
struct Papierkorblauf {
  QPointer<frmTabelle> fenster;
  QString titel;
  std::unique_ptr<Papierkorb> korb;
  std::vector<Korbeintrag> eintraege;
  std::vector<Dateisatz> saetze;
  std::vector<std::size_t> stellen;  // positions in the list, for the order they come back in
};

std::unique_ptr<Papierkorblauf>& letzterKorblauf() {
  static std::unique_ptr<Papierkorblauf> lauf;
  return lauf;
}

// Every run replaces the last one; a run that moved nothing leaves nothing to put back.
void papierkorblaufMerken(frmTabelle& fenster, Loeschdaten& d) {
  std::unique_ptr<Papierkorblauf>& lauf = letzterKorblauf();
  lauf.reset();
  if (!d.korb || d.korbeintraege.empty()) return;
  lauf = std::make_unique<Papierkorblauf>();
  lauf->fenster = &fenster;
  lauf->titel = fenster.windowTitle();
  lauf->korb = std::move(d.korb);
  lauf->eintraege = std::move(d.korbeintraege);
  lauf->saetze = std::move(d.korbsaetze);
  lauf->stellen = std::move(d.korbstellen);
}

QString pfadText(const Korbeintrag& e) {
  std::string pfad = e.verzeichnis;
  if (pfad.empty() || pfad.back() != '/') pfad += '/';
  return QFile::decodeName(QByteArray::fromStdString(pfad + e.name));
}

// " <n> ..." lines of paths, at most a screenful of them.
QString pfadliste(const QStringList& pfade) {
  constexpr int kHoechstens = 15;
  QString text;
  for (int i = 0; i < pfade.size() && i < kHoechstens; ++i) text += u'\n' + pfade[i];
  if (pfade.size() > kHoechstens)
    text += QStringLiteral("\n... und") + mitVorzeichen(pfade.size() - kHoechstens) + QStringLiteral(" weitere");
  return text;
}

}  // namespace

bool PapierkorbRueckgaengigMoeglich() { return letzterKorblauf() != nullptr; }

void PapierkorbRueckgaengig() {
  if (!letzterKorblauf() || EinLaufAktiv()) return;
  std::unique_ptr<Papierkorblauf> lauf = std::move(letzterKorblauf());
  if (lauf->fenster && (lauf->fenster->lauf() || lauf->fenster->beschaeftigt())) {
    letzterKorblauf() = std::move(lauf);
    return;
  }
  std::vector<Dateisatz> zurueck;
  QStringList belegt, nichtImKorb, ortFehlt, fehler;
  // What could not go back now stays for another try (a path freed meanwhile).
  auto rest = std::make_unique<Papierkorblauf>();
  {
    Sanduhr sanduhr;
    // In the order they were listed in.
    std::vector<std::size_t> folge(lauf->eintraege.size());
    for (std::size_t i = 0; i < folge.size(); ++i) folge[i] = i;
    std::stable_sort(folge.begin(), folge.end(),
                     [&](std::size_t a, std::size_t b) { return lauf->stellen[a] < lauf->stellen[b]; });
    for (const std::size_t i : folge) {
      const Korbeintrag& e = lauf->eintraege[i];
      int nummer = 0;
      const Rueckgabe r = lauf->korb->zuruecklegen(e, &nummer);
      if (r == Rueckgabe::Zurueck) {
        zurueck.push_back(lauf->saetze[i]);
        continue;
      }
      if (r == Rueckgabe::NichtImKorb) {
        nichtImKorb << pfadText(e);
        continue;
      }
      (r == Rueckgabe::PfadBelegt ? belegt : r == Rueckgabe::OrtFehlt ? ortFehlt : fehler)
          << (r == Rueckgabe::Fehler ? pfadText(e) + QStringLiteral(" (") + systemFehlertext(nummer) + u')'
                                     : pfadText(e));
      rest->eintraege.push_back(e);
      rest->saetze.push_back(lauf->saetze[i]);
      rest->stellen.push_back(lauf->stellen[i]);
    }
  }
  // The rows come back into their list, or into a new one when it is gone.
  if (!zurueck.empty()) {
    if (lauf->fenster) {
      lauf->fenster->modell().anhaengen(std::move(zurueck));
      lauf->fenster->statusSchreiben();
    } else {
      const QString titel = lauf->titel;
      lauf->fenster = NeueListeMit(3, [&](frmTabelle& f) {
        f.setWindowTitle(titel);
        f.modell().anhaengen(std::move(zurueck));
      });
    }
  }
  const int n = int(lauf->eintraege.size() - rest->eintraege.size() - std::size_t(nichtImKorb.size()));
  QString text = n == 1 ? QStringLiteral("1 Datei aus dem Papierkorb zurückgelegt!")
                        : mitVorzeichen(n) + QStringLiteral(" Dateien aus dem Papierkorb zurückgelegt!");
  if (!belegt.isEmpty())
    text += QStringLiteral("\n\nIm Papierkorb geblieben, weil ihr Pfad inzwischen belegt ist:") + pfadliste(belegt);
  if (!ortFehlt.isEmpty())
    text += QStringLiteral("\n\nIm Papierkorb geblieben, weil ihr Verzeichnis fehlt oder über eine Verknüpfung führt:") + pfadliste(ortFehlt);
  if (!fehler.isEmpty()) text += QStringLiteral("\n\nIm Papierkorb geblieben:") + pfadliste(fehler);
  if (!nichtImKorb.isEmpty())
    text += QStringLiteral("\n\nNicht mehr im Papierkorb:") + pfadliste(nichtImKorb);
  if (!rest->eintraege.empty()) {
    rest->fenster = lauf->fenster;
    rest->titel = lauf->titel;
    rest->korb = std::move(lauf->korb);
    letzterKorblauf() = std::move(rest);
  }
  Meldung(text, MeldungSymbol::Keines, MeldungKnoepfe::Ok);
}

Loeschsteuerung::Loeschsteuerung(frmTabelle& fenster, std::shared_ptr<Loeschdaten> daten)
    : QObject(&fenster), fenster_(fenster), daten_(std::move(daten)) {
  // Not a child: it may have to outlive this (see below).
  auftrag_ = new Loeschauftrag();
}

Loeschsteuerung::~Loeschsteuerung() {
  // The window goes during the run: the job stops before the next file and
  // goes by itself; nothing of it comes back.
  if (auftrag_) auftrag_->besitzerWeg();
  if (status_) status_->schliessenDurchProgramm();
}

bool Loeschsteuerung::starten() {
  Loeschauftrag* job = auftrag_;
  FundlistenModell& modell = fenster_.modell();
  connect(job, &Loeschauftrag::entfernt, this, [&modell](const std::vector<std::size_t>& weg) { modell.entfernen(weg); });
  connect(job, &Auftrag::frage, this, [this, job](const Frage& f) {
    if (f.bezug >= 0) fenster_.zeileZeigen(int(f.bezug));
    const Antwort a = Meldung(f.text, MeldungSymbol(f.symbol), MeldungKnoepfe(f.knoepfe));
    job->beantworten(int(a));
  });
  connect(job, &Auftrag::fertig, this, &Loeschsteuerung::beendet);
  auto* status = new frmStatusLoeschen(hauptfensterWidget());
  status->setAttribute(Qt::WA_DeleteOnClose);
  status_ = status;
  connect(job, &Auftrag::fortschritt, status, [status](const QString& name, qint64 p) {
    status->zeigeDatei(name, std::size_t(p));
  });
  std::shared_ptr<Loeschdaten> daten = daten_;
  if (!job->starten([daten](Auftrag& a) { loeschen(static_cast<Loeschauftrag&>(a), *daten); })) {
    status->schliessenDurchProgramm();
    return false;
  }
  status->show();
  return true;
}

void Loeschsteuerung::beendet() {
  if (status_) status_->schliessenDurchProgramm();
  fenster_.setzeLauf(nullptr);
  deleteLater();
  // The last run decides what "Rückgängig: Papierkorb" puts back.
  papierkorblaufMerken(fenster_, *daten_);
  if (daten_->fensterSchliessen) {
    fenster_.schliessen();
    return;
  }
  Loeschdaten& d = *daten_;
  int behalten = 0;
  for (const int n : d.behalten) behalten += n;
  const int geloescht = d.verarbeitet - d.fehler - d.abgelehnt - behalten;
  // The selected rows still listed (not yet processed after a cancel, or
  // refused) kept their selection through the removals.
  fenster_.statusSchreiben();
  QPointer<frmTabelle> wache(&fenster_);
  Meldung(loeschzahlMeldung(geloescht, d.inDenKorb) + behaltenMeldung(d.behalten, d.inDenKorb), MeldungSymbol::Keines,
          MeldungKnoepfe::Ok);
  // Closed while the message was up (the window's own slot may be gone then).
  if (wache && wache->modell().anzahl() == 0) wache->schliessen();
}

void Loeschlauf(frmTabelle& fenster) {
  if (fenster.beschaeftigt() || fenster.lauf() || EinLaufAktiv()) return;
  auto daten = std::make_shared<Loeschdaten>();
  daten->modus = zustand().AskDelMode;
  // "In den Papierkorb löschen" as it is when the run begins: the questions say where the files go.
  daten->inDenKorb = zustand().Papierkorb;
  daten->paketschutz = zustand().Paketschutz;
  const std::vector<int> markiert = fenster.markierteZeilen();
  if (daten->modus == 1 && Meldung(frageVorLauf(!markiert.empty(), daten->inDenKorb), MeldungSymbol::Frage,
                                   MeldungKnoepfe::JaNein) != Antwort::Ja)
    return;
  const FundlistenModell& modell = fenster.modell();
  daten->folge = loeschreihenfolge(markiert, modell.anzahl());
  daten->saetze.reserve(daten->folge.size());
  bool gruppen = false;
  for (const std::size_t p : daten->folge) {
    daten->saetze.push_back(modell.satz(p));
    gruppen = gruppen || modell.satz(p).Gruppe != 0;
  }
  // The other copies are the rows of the whole list, marked or not.
  if (gruppen) daten->kopien = std::make_unique<Kopienpruefung>(modell.saetze());

  auto* steuerung = new Loeschsteuerung(fenster, std::move(daten));
  fenster.setzeLauf(steuerung);
  if (!steuerung->starten()) {
    fenster.setzeLauf(nullptr);
    delete steuerung;
  }
}

}  // namespace dust
