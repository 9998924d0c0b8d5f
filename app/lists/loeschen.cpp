#include "app/lists/loeschen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>

#include "app/lists/frmstatusloeschen.h"
#include "app/lists/frmtabelle.h"
#include "app/lists/loeschlogik.h"
#include "app/shell/frmmain.h"
#include "app/shell/meldung.h"
#include "app/shell/programmzustand.h"

namespace dust {

namespace {

// Pending events run after every file (cheap when there are none), so the
// cancel button acts before the next one. The displays and the list are
// brought up to date at most this often: deleting is far faster than anyone
// can watch, and compacting the list once per file would cost time
// quadratic in the number of selected rows.
constexpr int kAnzeigeAbstandMs = 30;

QString anzeigename(const Dateisatz& satz) { return QFile::decodeName(QByteArray::fromStdString(satz.Name)); }

struct Laufklammer {
  ~Laufklammer() { LaufBeenden(); }
};

}  // namespace

void Loeschlauf(frmTabelle& fenster) {
  if (fenster.beschaeftigt() || !LaufBeginnen()) return;
  const Laufklammer klammer;
  AbbruchAngefordert = false;
  int Fehlerzahl = 0;

  const int modus = zustand().AskDelMode;
  const std::vector<int> markiert = fenster.markierteZeilen();
  if (modus == 1 && Meldung(frageVorLauf(!markiert.empty()), MeldungSymbol::Frage, MeldungKnoepfe::JaNein) !=
                        Antwort::Ja)
    return;
  const std::vector<std::size_t> folge = loeschreihenfolge(markiert, fenster.Fundliste.size());

  // The list must not go away under the run; its own Cancel closes it below.
  QPointer<frmTabelle> wache(&fenster);
  fenster.setzeBeschaeftigt(true);
  auto* status = new frmStatusLoeschen(frmMain::instanz());
  status->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<frmStatusLoeschen> statusWache(status);
  status->show();
  QCoreApplication::processEvents();

  auto statusSchliessen = [&] {
    if (statusWache) statusWache->schliessenDurchProgramm();
  };

  Listenverdichter verdichter(fenster.Fundliste, fenster.Fundsumme);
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
  QElapsedTimer seitAnzeige;
  seitAnzeige.start();

  std::size_t naechste = 0;  // index into folge of the next record to process
  for (; naechste < folge.size(); ++naechste) {
    const std::size_t p = folge[naechste];
    if (AbbruchAngefordert) break;
    // Processed records leave list and total together at the next display
    // update, and always before a question or message.
    const Dateisatz& satz = fenster.Fundliste[p];
    const QString name = anzeigename(satz);
    bool loeschen = true;
    if (modus == 2) {
      abgleichen();
      if (statusWache) statusWache->zeigeDatei(name, p);
      const Antwort a = Meldung(frageJeDatei(name), MeldungSymbol::Frage, MeldungKnoepfe::JaNeinAbbrechen);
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
        loeschen = false;
        ++abgelehnt;
      }
    }
    if (loeschen) {
      const Loeschergebnis e = dateiLoeschen(satz.vollerPfad());
      if (e.art != Loeschfehler::Keiner) {
        abgleichen();
        Meldung(loeschfehlerText(e, name), MeldungSymbol::Information, MeldungKnoepfe::Ok);
        if (!wache) return statusSchliessen();
        ++Fehlerzahl;
      }
    }
    ++verarbeitet;
    verdichter.entfernen(p);
    unberuehrt = p;
    if (verarbeitet == 1 || modus == 2 || seitAnzeige.elapsed() >= kAnzeigeAbstandMs) {
      abgleichen();
      if (statusWache) statusWache->zeigeDatei(name, p);
      seitAnzeige.restart();
    }
    QCoreApplication::processEvents();
    if (!wache) return statusSchliessen();
  }
  verdichter.abgleichen();

  statusSchliessen();
  const int geloescht = verarbeitet - Fehlerzahl - abgelehnt;
  fenster.setzeBeschaeftigt(false);
  fenster.listeGeaendert();
  // After a cancel the selected rows not yet processed stay selected: they
  // lie below every processed position, so their positions did not move.
  if (!markiert.empty()) {
    std::vector<int> rest;
    for (std::size_t i = naechste; i < folge.size(); ++i) rest.push_back(static_cast<int>(folge[i]));
    fenster.markieren(rest);
  }
  fenster.statusSchreiben();
  QCoreApplication::processEvents();
  Meldung(loeschzahlMeldung(geloescht), MeldungSymbol::Keines, MeldungKnoepfe::Ok);
  if (wache && fenster.Fundliste.empty()) fenster.schliessen();
}

}  // namespace dust
