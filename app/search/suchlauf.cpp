// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/testhaken.h"
#include "app/search/suchlauf.h"

#include <QFile>
#include <QPointer>
#include <algorithm>
#include <memory>
#include <QStringList>
#include <QTimer>

#include "app/jobs/auftrag.h"
#include "app/lists/frmtabelle.h"
#include "app/lists/laufsteuerung.h"
#include "app/common/frmstatussuchen.h"
#include "app/search/doppeltsuche.h"
#include "app/search/frmsuchunbenutztedateien.h"
#include "app/search/suchauftrag.h"
#include "app/search/suchlogik.h"
#include "app/common/hauptfenster.h"
#include "app/common/meldung.h"
#include "app/common/programmzustand.h"
#include "app/common/zahltext.h"
#include "platform/paketdateien.h"

namespace dust {

namespace {
Testhaken<DustfileLader>& lader() {
  static Testhaken<DustfileLader> l;
  return l;
}
}  // namespace

std::vector<std::string> Startverzeichnisse(const QString& drive) {
  if (!drive.isEmpty()) return {LaufwerksBytes(drive)};
  std::vector<std::string> r;
  for (const Laufwerk& l : SuchLaufwerke()) r.push_back(l.einhaengepunkt);
  return r;
}

void ListenlaufStarten(frmTabelle& fenster, Laufsteuerung* steuerung, frmStatusSuchen* status) {
  if (!steuerung->starten()) {
    frmSuchUnbenutzteDateien::sanduhrBeenden();
    delete steuerung;
    return;
  }
  // The list is being filled: it keeps its order and cannot be closed.
  fenster.setzeBeschaeftigt(true);
  fenster.setzeLauf(steuerung);
  status->show();
  status->raise();
  frmSuchUnbenutzteDateien::sanduhrBeenden();
}

void ListenlaufBeendet(frmTabelle& fenster, const QStringList& hinweise) {
  fenster.setzeLauf(nullptr);
  fenster.setzeBeschaeftigt(false);
  emit fenster.geladen();
  // Told once, after the window that holds the list has come up; a list
  // closed meanwhile says nothing.
  if (!hinweise.isEmpty())
    QTimer::singleShot(0, &fenster, [text = hinweise.join(QStringLiteral("\n\n"))] {
      Meldung(text, MeldungSymbol::Information, MeldungKnoepfe::Ok);
    });
}

void setzeDustfileLader(DustfileLader l) { lader().setzen(std::move(l)); }

QString ListeVollText() {
  return QStringLiteral("Die Liste ist voll: es werden nur die ersten %1 gefundenen Dateien angezeigt.")
      .arg(Suchauftrag::kKapazitaet);
}

QString AusgelassenText(int anzahl, bool verzeichnisse) {
  const QString wie = QStringLiteral(
      "\nSie werden geschützt, solange 'Dateien installierter Pakete schützen' im Menü 'Ansicht' gewählt ist.");
  if (verzeichnisse) {
    if (anzahl == 1) return QStringLiteral("1 Verzeichnis eines installierten Pakets wurde nicht aufgenommen.") + wie;
    return mitVorzeichen(anzahl) + QStringLiteral(" Verzeichnisse installierter Pakete wurden nicht aufgenommen.") + wie;
  }
  if (anzahl == 1) return QStringLiteral("1 Datei eines installierten Pakets wurde nicht aufgenommen.") + wie;
  return mitVorzeichen(anzahl) + QStringLiteral(" Dateien installierter Pakete wurden nicht aufgenommen.") + wie;
}

QString BibliothekZuAltText() {
  return QStringLiteral("Die Bibliothek libdustfile.so ist zu alt für diese Suche. Bitte installieren Sie das "
                        "Programm vollständig neu.");
}

namespace {

// The search of one list window: its job, its progress window, and what it
// does with the result on the window thread.
class Suchsteuerung : public Laufsteuerung {
 public:
  Suchsteuerung(frmTabelle& fenster, std::unique_ptr<Suchauftrag> auftrag, QPointer<frmStatusSuchen> status,
                std::shared_ptr<Anzeige> pfad, std::shared_ptr<Anzeige> anzahl, int kategorie)
      : Laufsteuerung(fenster, std::move(status)), kategorie_(kategorie) {
    // The job owns what its work touches: the run and the displays it writes.
    daten_ = std::make_shared<Daten>(Daten{std::move(auftrag), std::move(pfad), std::move(anzahl)});
  }

  bool starten() override {
    std::shared_ptr<Daten> daten = daten_;
    // The progress window's cancel reaches the walk (and its index wait).
    job_->beimAbbruch([daten] { daten->auftrag->abbrechen(); });
    return job_->starten([daten](Auftrag&) { daten->auftrag->ausfuehren(); });
  }

 private:
  struct Daten {
    std::unique_ptr<Suchauftrag> auftrag;
    std::shared_ptr<Anzeige> pfad, anzahl;
  };

  void beendet() override {
    if (status_) status_->spiegeln();
    statusSchliessen();
    Suchauftrag& auftrag = *daten_->auftrag;
    std::vector<Dateisatz> saetze = auftrag.saetzeNehmen();
    // Large files come largest first; equal sizes keep the walk's order.
    if (kategorie_ == kKategorieGross)
      std::stable_sort(saetze.begin(), saetze.end(),
                       [](const Dateisatz& a, const Dateisatz& b) { return a.Groesse > b.Groesse; });
    fenster_.modell().anhaengen(std::move(saetze), auftrag.summe());
    // A full list and left-out package files make one note.
    QStringList hinweise;
    if (auftrag.voll()) hinweise << ListeVollText();
    if (auftrag.ausgelassen() > 0)
      hinweise << AusgelassenText(auftrag.ausgelassen(), kategorie_ == kKategorieLeereVerzeichnisse);
    ListenlaufBeendet(fenster_, hinweise);
    deleteLater();
  }

  std::shared_ptr<Daten> daten_;
  int kategorie_;
};

}  // namespace

void Suchlauf(frmTabelle& fenster, const Suchanfrage& anfrage) {
  // Duplicates are compared by content, not selected by the collector.
  if (IstDoppeltsuche(anfrage.kategorie)) {
    DoppeltLauf(fenster, anfrage);
    return;
  }
  // The index, unless held and current, is read from here on beside the
  // preparations: the first record waits for it.
  if (zustand().Paketschutz) Paketindex::vorlesen();
  const QString& kategorie = anfrage.kategorie;
  const QString& drive = anfrage.drive;
  const QString muster = anfrage.muster.isEmpty() ? anfrage.kriterium : anfrage.muster;
  // The cache is one directory, whatever drive was chosen.
  const bool zwischenspeicher = anfrage.index == kKategorieZwischenspeicher;
  const QString cache = zwischenspeicher ? Zwischenspeicherverzeichnis() : QString();
  const Fenstertitel titel = zwischenspeicher ? FensterzeileIn(kategorie, cache) : Fensterzeile(kategorie, drive);
  fenster.setWindowTitle(titel.liste);
  fenster.modell().leeren();

  std::string fehler;
  const DustfileFunktionen* fn = lader() ? (*lader())(fehler) : dustfileLaden(fehler);
  if (!fn || !fn->GetFiles) {
    frmSuchUnbenutzteDateien::sanduhrBeenden();
    if (fehler.empty()) fehler = "Die Bibliothek libdustfile.so konnte nicht geladen werden.";
    Fehlermeldung(QString::fromStdString(fehler));
    return;
  }
  if (EinLaufAktiv()) {
    frmSuchUnbenutzteDateien::sanduhrBeenden();
    return;
  }
  // The categories behind the classic ones need the collector's "::" patterns.
  if (muster.startsWith(QStringLiteral("::")) && fn->version() < 2) {
    frmSuchUnbenutzteDateien::sanduhrBeenden();
    Fehlermeldung(BibliothekZuAltText());
    return;
  }
  std::vector<std::string> starts;
  if (zwischenspeicher) {
    if (!cache.isEmpty()) starts.push_back(QFile::encodeName(cache).toStdString());
  } else {
    starts = Startverzeichnisse(drive);
  }

  QPointer<frmStatusSuchen> status = new frmStatusSuchen(hauptfensterWidget());
  std::shared_ptr<Anzeige> pfad = status->EDPfadTeilen(), anzahl = status->EDCountTeilen();
  status->setWindowTitle(titel.fortschritt);
  auto auftrag = std::make_unique<Suchauftrag>(*fn, std::move(starts), muster.toLocal8Bit().toStdString(),
                                               *pfad, *anzahl);
  auftrag->paketdateienAuslassen(zustand().Paketschutz);
  // The program's own files there (its index, the copies of files it saves in place).
  if (zwischenspeicher && !cache.isEmpty()) auftrag->auslassenUnter(QFile::encodeName(cache).toStdString() + "/dustbane/");
  // An empty directory may still be needed: a mount point that nothing is
  // mounted on now, a user's home, the desktop's own folders.
  if (anfrage.index == kKategorieLeereVerzeichnisse) auftrag->verzeichnisseAuslassen(GeschuetzteVerzeichnisse());
  ListenlaufStarten(fenster,
                    new Suchsteuerung(fenster, std::move(auftrag), status, std::move(pfad), std::move(anzahl),
                                      anfrage.index),
                    status);
}

}  // namespace dust
