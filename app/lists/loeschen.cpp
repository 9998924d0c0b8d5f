// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/loeschen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "app/lists/frmstatusloeschen.h"
#include "app/lists/frmtabelle.h"
#include "app/lists/loeschlogik.h"
#include "app/common/hauptfenster.h"
#include "app/common/meldung.h"
#include "app/common/programmzustand.h"

namespace dust {

namespace {

// Deleting is far faster than anyone can watch. The progress window and the
// grid follow the run at a rate a person can read (compacting the list once
// per file would also cost time quadratic in the number of selected rows);
// pending events run often enough for the cancel button and the animation
// to answer at once, but not after every file, where the event loop's own
// cost would be a good part of the run.
constexpr int kAnzeigeAbstandMs = 200;
constexpr int kEreignisAbstandMs = 10;
constexpr qint64 kBlockZielNs = 2'000'000;
constexpr std::size_t kBlockHoechstens = 1024;

QString anzeigename(const Dateisatz& satz) { return QFile::decodeName(QByteArray::fromStdString(satz.Name)); }

struct Laufklammer {
  ~Laufklammer() { LaufBeenden(); }
};

// The files of installed packages, read on a thread of its own while the
// windows go on being served (the cancel button included).
std::unique_ptr<Paketdateien> paketdateienLesen() {
  auto index = std::make_unique<Paketdateien>();
  QEventLoop schleife;
  std::atomic<bool> fertig{false};
  std::thread leser([&] {
    try {
      *index = Paketdateien::lesen();
    } catch (...) {
      // No memory for the index: the files themselves decide, as without it.
    }
    fertig = true;
    QMetaObject::invokeMethod(&schleife, &QEventLoop::quit, Qt::QueuedConnection);
  });
  if (!fertig) schleife.exec();
  leser.join();
  return index;
}

}  // namespace

void Loeschlauf(frmTabelle& fenster) {
  if (fenster.beschaeftigt() || !LaufBeginnen()) return;
  const Laufklammer klammer;
  AbbruchAngefordert = false;
  int Fehlerzahl = 0;

  const int modus = zustand().AskDelMode;
  // "In den Papierkorb löschen" as it is when the run begins: the questions say where the files go.
  const bool inDenKorb = zustand().Papierkorb;
  const std::vector<int> markiert = fenster.markierteZeilen();
  if (modus == 1 &&
      Meldung(frageVorLauf(!markiert.empty(), inDenKorb), MeldungSymbol::Frage, MeldungKnoepfe::JaNein) != Antwort::Ja)
    return;
  const std::vector<std::size_t> folge = loeschreihenfolge(markiert, fenster.Fundliste.size());

  // The list must not go away under the run; its own Cancel closes it below.
  QPointer<frmTabelle> wache(&fenster);
  fenster.setzeBeschaeftigt(true);
  auto* status = new frmStatusLoeschen(hauptfensterWidget());
  status->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<frmStatusLoeschen> statusWache(status);
  status->show();
  QCoreApplication::processEvents();

  auto statusSchliessen = [&] {
    if (statusWache) statusWache->schliessenDurchProgramm();
  };
  // "Dateien installierter Pakete schützen" as it was when the run began.
  std::unique_ptr<Paketdateien> schutz;
  if (zustand().Paketschutz) {
    schutz = paketdateienLesen();
    if (!wache) return statusSchliessen();
  }
  // Before each removal: a package installed or removed meanwhile (while a
  // question was open) is in the index. False when the list went away while
  // it was read again.
  auto schutzAktuell = [&] {
    if (schutz && !schutz->aktuell()) schutz = paketdateienLesen();
    return !wache.isNull();
  };

  Listenverdichter verdichter(fenster.Fundliste, fenster.Fundsumme, &fenster.Fundnummern);
  // Rows below the last processed position keep their records (and their selection).
  std::size_t unberuehrt = fenster.Fundliste.size();
  // The grid shows the list as it is now, so a question never stands beside
  // rows that have moved.
  auto abgleichen = [&] {
    if (!verdichter.ausstehend()) return;
    verdichter.abgleichen();
    fenster.listeGeaendert(unberuehrt);
  };
  int verarbeitet = 0, abgelehnt = 0;
  std::vector<std::size_t> behalten;  // indices into folge of refused rows, which stay listed
  Verzeichnisoeffner verzeichnisse;   // files of one directory share its descriptor
  std::unique_ptr<Papierkorb> korb;
  if (inDenKorb) korb = std::make_unique<Papierkorb>();
  QElapsedTimer uhr;
  uhr.start();
  qint64 letzteAnzeige = 0, letzteEreignisse = 0;
  // Without per-file questions the files are removed in blocks, each in
  // ascending list order (a file system removes entries in the order they
  // were listed, i.e. created, markedly faster than backwards) and shared
  // among a few threads. The rows are still processed, reported and counted
  // from the highest position down, and a cancel still takes effect between
  // two event passes. The block grows while blocks are quick and shrinks on
  // slow media, so that one block never holds the events up for long.
  std::size_t blockGroesse = 1;
  std::vector<Loeschergebnis> ergebnisse;  // of the block, in ascending list order
  std::vector<const Dateisatz*> saetze;
  Loeschtrupp trupp(modus == 2 || korb ? 0 : Loeschtrupp::helferFuerDieseMaschine());

  std::size_t naechste = 0;  // index into folge of the next record to process
  while (naechste < folge.size()) {
    if (AbbruchAngefordert) break;
    std::size_t ende = naechste + 1;
    if (modus != 2) {
      ende = std::min(folge.size(), naechste + blockGroesse);
      if (!schutzAktuell()) return statusSchliessen();
      const qint64 vorher = uhr.nsecsElapsed();
      if (korb) {
        // The trash finds its names one after the other.
        ergebnisse.resize(ende - naechste);
        for (std::size_t i = ende; i-- > naechste;)
          ergebnisse[ende - 1 - i] =
              satzLoeschen(fenster.Fundliste[folge[i]], verzeichnisse, korb.get(), schutz.get());
      } else {
        saetze.clear();
        for (std::size_t i = ende; i-- > naechste;) saetze.push_back(&fenster.Fundliste[folge[i]]);
        trupp.loeschen(saetze, ergebnisse, schutz.get());
      }
      const qint64 dauer = uhr.nsecsElapsed() - vorher;
      if (dauer < kBlockZielNs / 2 && blockGroesse < kBlockHoechstens) blockGroesse *= 2;
      else if (dauer > kBlockZielNs * 2 && blockGroesse > 1) blockGroesse /= 2;
    }
    for (; naechste < ende; ++naechste) {
      const std::size_t p = folge[naechste];
      // Processed records leave list and total together at the next display
      // update, and always before a question or message.
      const Dateisatz& satz = fenster.Fundliste[p];
      // Decoded only for what is shown: most names never are.
      QString name;
      auto gezeigterName = [&]() -> const QString& {
        if (name.isNull()) name = anzeigename(satz);
        return name;
      };
      bool geloescht = true;
      Loeschergebnis e;
      if (modus == 2 && !schutzAktuell()) return statusSchliessen();
      const std::string* paket = modus == 2 && schutz ? paketDesSatzes(satz, *schutz) : nullptr;
      if (paket) {
        // Nothing to ask about a file that is refused anyway.
        e = {Loeschfehler::Sonstiger, 0, true};
        e.paket = paket;
      } else if (modus == 2) {
        abgleichen();
        if (statusWache) statusWache->zeigeDatei(gezeigterName(), p);
        // The row asked about is the current one and in view: of several
        // files of one name, the user sees which is meant.
        fenster.zeileZeigen(static_cast<int>(p));
        const Antwort a = Meldung(frageJeDatei(gezeigterName(), inDenKorb), MeldungSymbol::Frage,
                                  MeldungKnoepfe::JaNeinAbbrechen);
        if (!wache) return statusSchliessen();
        if (a == Antwort::Abbrechen) {
          // The whole run ends and the list window goes; files deleted so far stay deleted.
          statusSchliessen();
          if (wache) {
            fenster.setzeBeschaeftigt(false);
            fenster.schliessen();
          }
          return;
        }
        if (a != Antwort::Ja) {
          geloescht = false;
          ++abgelehnt;
        } else {
          if (!schutzAktuell()) return statusSchliessen();
          e = satzLoeschen(satz, verzeichnisse, korb.get(), schutz.get());
        }
      } else {
        e = ergebnisse[ende - 1 - naechste];
      }
      if (geloescht && e.art != Loeschfehler::Keiner) {
        abgleichen();
        Meldung(loeschfehlerText(e, gezeigterName()), MeldungSymbol::Information, MeldungKnoepfe::Ok);
        if (!wache) return statusSchliessen();
        ++Fehlerzahl;
        if (e.bleibt) behalten.push_back(naechste);
      }
      ++verarbeitet;
      if (behalten.empty() || behalten.back() != naechste) verdichter.entfernen(p);
      unberuehrt = p;
      if (naechste + 1 == ende) {
        const qint64 jetzt = uhr.elapsed();
        const bool anzeigen = verarbeitet == 1 || modus == 2 || jetzt - letzteAnzeige >= kAnzeigeAbstandMs;
        if (anzeigen) {
          abgleichen();
          if (statusWache) statusWache->zeigeDatei(gezeigterName(), p);
          letzteAnzeige = jetzt;
        }
        if (anzeigen || jetzt - letzteEreignisse >= kEreignisAbstandMs) {
          QCoreApplication::processEvents();
          letzteEreignisse = uhr.elapsed();
          if (!wache) return statusSchliessen();
        }
      }
    }
  }
  verdichter.abgleichen();

  statusSchliessen();
  const int geloescht = verarbeitet - Fehlerzahl - abgelehnt;
  fenster.setzeBeschaeftigt(false);
  fenster.listeGeaendert();
  // The selected rows that are still listed stay selected: those not yet
  // processed after a cancel (below every processed position, so they did not
  // move) and the refused ones, which moved down by the removed rows below them.
  if (!markiert.empty()) {
    std::vector<int> rest;
    for (std::size_t i = naechste; i < folge.size(); ++i) rest.push_back(static_cast<int>(folge[i]));
    for (std::size_t k = 0; k < behalten.size(); ++k) {
      // Processed after it (so below it): naechste - 1 - j rows, of which the
      // refused ones stayed.
      const std::size_t j = behalten[k];
      const std::size_t entferntDarunter = (naechste - 1 - j) - (behalten.size() - 1 - k);
      rest.push_back(static_cast<int>(folge[j] - entferntDarunter));
    }
    fenster.markieren(rest);
  }
  fenster.statusSchreiben();
  QCoreApplication::processEvents();
  Meldung(loeschzahlMeldung(geloescht, korb != nullptr), MeldungSymbol::Keines, MeldungKnoepfe::Ok);
  if (wache && fenster.Fundliste.empty()) fenster.schliessen();
}

}  // namespace dust
