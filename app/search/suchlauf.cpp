// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/search/suchlauf.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "app/lists/frmtabelle.h"
#include "app/search/frmstatussuchen.h"
#include "app/search/frmsuchunbenutztedateien.h"
#include "app/search/suchauftrag.h"
#include "app/search/suchlogik.h"
#include "app/common/hauptfenster.h"
#include "app/common/meldung.h"
#include "app/common/programmzustand.h"
#include "app/common/zahltext.h"

namespace dust {

namespace {
DustfileLader& lader() {
  static DustfileLader l;
  return l;
}

std::vector<std::string> startverzeichnisse(const QString& drive) {
  if (!drive.isEmpty()) return {LaufwerksBytes(drive)};
  std::vector<std::string> r;
  for (const Laufwerk& l : SuchLaufwerke()) r.push_back(l.einhaengepunkt);
  return r;
}
}  // namespace

void setzeDustfileLader(DustfileLader l) { lader() = std::move(l); }

QString ListeVollText() {
  return QStringLiteral("Die Liste ist voll: es werden nur die ersten %1 gefundenen Dateien angezeigt.")
      .arg(Suchauftrag::kKapazitaet);
}

QString AusgelassenText(int anzahl) {
  const QString wie = QStringLiteral(
      "\nSie werden geschützt, solange 'Dateien installierter Pakete schützen' im Menü 'Ansicht' gewählt ist.");
  if (anzahl == 1) return QStringLiteral("1 Datei eines installierten Pakets wurde nicht aufgenommen.") + wie;
  return mitVorzeichen(anzahl) + QStringLiteral(" Dateien installierter Pakete wurden nicht aufgenommen.") + wie;
}

void Suchlauf(frmTabelle& fenster) {
  QPointer<frmTabelle> liste(&fenster);
  frmSuchUnbenutzteDateien* dialog = Suchdialog();
  if (!dialog) return;  // nothing was asked for
  const QString kategorie = dialog->kategorie();
  const QString kriterium = dialog->kriterium();
  const QString drive = zustand().Drive;
  const Fenstertitel titel = Fensterzeile(kategorie, drive);
  fenster.setWindowTitle(titel.liste);
  fenster.Fundliste.clear();
  fenster.Fundsumme = 0;

  std::string fehler;
  const DustfileFunktionen* fn = lader() ? lader()(fehler) : dustfileLaden(fehler);
  if (!fn || !fn->GetFiles) {
    frmSuchUnbenutzteDateien::sanduhrBeenden();
    if (fehler.empty()) fehler = "Die Bibliothek libdustfile.so konnte nicht geladen werden.";
    Fehlermeldung(QString::fromStdString(fehler));
    fenster.listeGeaendert();
    return;
  }
  if (!LaufBeginnen([fn] {
        if (fn->CancelGetFiles) fn->CancelGetFiles();
      })) {
    frmSuchUnbenutzteDateien::sanduhrBeenden();
    fenster.listeGeaendert();
    return;
  }
  fenster.setzeBeschaeftigt(true);

  QPointer<frmStatusSuchen> status = new frmStatusSuchen(hauptfensterWidget());
  const std::shared_ptr<Anzeige> pfad = status->EDPfadTeilen(), anzahl = status->EDCountTeilen();
  status->setWindowTitle(titel.fortschritt);
  status->show();
  frmSuchUnbenutzteDateien::sanduhrBeenden();
  AbbruchAngefordert = false;

  Suchauftrag auftrag(*fn, startverzeichnisse(drive), kriterium.toLocal8Bit().toStdString(), *pfad, *anzahl);
  auftrag.paketdateienAuslassen(zustand().Paketschutz);
  // The collector walks on its own thread; this one serves the windows until it is done.
  MitSuchfortschritt(status, [&] { auftrag.ausfuehren(); });

  if (liste) {
    liste->Fundliste = auftrag.saetzeNehmen();
    liste->Fundsumme = auftrag.summe();
    liste->setzeBeschaeftigt(false);
    liste->listeGeaendert();
    // Told once, after the window that holds the list has come up (it is
    // shown when this load step returns); a list closed meanwhile says
    // nothing. A full list and left-out package files make one note.
    QStringList hinweise;
    if (auftrag.voll()) hinweise << ListeVollText();
    if (auftrag.ausgelassen() > 0) hinweise << AusgelassenText(auftrag.ausgelassen());
    if (!hinweise.isEmpty())
      QTimer::singleShot(0, liste.data(), [text = hinweise.join(QStringLiteral("\n\n"))] {
        Meldung(text, MeldungSymbol::Information, MeldungKnoepfe::Ok);
      });
  }
  LaufBeenden();
}

}  // namespace dust
