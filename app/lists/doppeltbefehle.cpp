// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/doppeltbefehle.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "app/common/frmstatussuchen.h"
#include "app/common/hauptfenster.h"
#include "app/common/hilfsmittel.h"
#include "app/common/meldung.h"
#include "app/common/programmzustand.h"
#include "app/common/zahltext.h"
#include "app/jobs/auftrag.h"
#include "app/lists/ersetzen.h"
#include "app/lists/frmtabelle.h"
#include "app/lists/fundlistenmodell.h"
#include "app/lists/gruppen.h"
#include "app/lists/laufsteuerung.h"
#include "app/lists/loeschlogik.h"
#include "platform/paketdateien.h"
#include "platform/testhaken.h"

namespace dust {

namespace {

// Marks and replaces duplicate files in a list window and builds the menu entries for both.
// Replacing pairs each marked row with an unmarked file of its group, asks separately about shared
// copies and hard links, and hands the accepted orders to an Ersatzsteuerung. Its job works
// through them on its own thread while a timer shows the count; beendet() then updates the rows
// and reports. Both threads share Ersatzdaten: the order list keeps its size during the run, and
// the results are read once the work has ended.
Testhaken<VerzeichnisWaehler>& waehler() {
  static Testhaken<VerzeichnisWaehler> w;
  return w;
}

// A null window counts as not free, so callers can pass the active list unchecked. Both commands
// and the menu use this one test.
bool frei(const frmTabelle* f) { return f && f->modell().doppeltliste() && !f->beschaeftigt() && !f->lauf(); }

// Without a Kennung, device, inode and time keep the defaults of Aufzeichnung.
doppelt::Aufzeichnung aufzeichnung(const Dateisatz& s) {
  doppelt::Aufzeichnung a;
  a.verzeichnis = s.Pfad;
  a.name = s.Name;
  a.groesse = s.Groesse;
  if (s.Kennung) {
    a.geraet = s.Kennung->Geraet;
    a.inode = s.Kennung->Inode;
    int64_t sek = s.Kennung->AenderungNs / 1000000000LL, nsek = s.Kennung->AenderungNs % 1000000000LL;
    // Division truncates toward zero, so a time before the epoch leaves a negative rest. For -1
    // ns, sek is 0 and nsek -1; the correction gives -1 s and 999999999 ns, which fits the
    // unsigned field.
    if (nsek < 0) nsek += 1000000000LL, --sek;
    a.mtimeSek = sek;
    a.mtimeNsek = uint32_t(nsek);
  }
  return a;
}

// One file to replace: its row when the run started, the duplicate and the kept file.
struct Ersatzauftrag {
  std::size_t zeile = 0;
  doppelt::Aufzeichnung duplikat, behalten;
  Ersatzart art = Ersatzart::Teilen;
  Ersatzergebnis ergebnis;
};

// Held through a shared_ptr by the controller, the work and the cancel action, so it stays alive
// until the last of them is gone.
struct Ersatzdaten {
  std::vector<Ersatzauftrag> auftraege;
  // A package's file is never replaced: a loaded list may name one.
  bool paketschutz = true;
  // Raised on whichever thread cancels; the work reads it before each file and hands it to
  // ersetzen() for the file in progress.
  std::atomic<bool> abbruch{false};
  // Counts files dealt with, including refused package files, but not those skipped after a
  // cancel.
  std::atomic<uint64_t> erledigt{0};
  // Guards aktuell only; the counter and the cancel flag are atomic.
  std::mutex m;
  std::string aktuell;
};

// The replacing run of one list window.
class Ersatzsteuerung : public Laufsteuerung {
 public:
  Ersatzsteuerung(frmTabelle& fenster, std::shared_ptr<Ersatzdaten> daten)
      : Laufsteuerung(fenster, new frmStatusSuchen(hauptfensterWidget())), daten_(std::move(daten)) {
    status_->setWindowTitle(QStringLiteral("Doppelte ersetzen"));
    status_->SSText()->setText(QStringLiteral("Ersetzte Dateien: "));
    uhr_ = new QTimer(this);
    // The display polls ten times a second, so the work need not queue a report for each file.
    uhr_->setInterval(100);
    connect(uhr_, &QTimer::timeout, this, [this] { zeigen(); });
  }

  bool starten() override {
    std::shared_ptr<Ersatzdaten> d = daten_;
    // Set before the start, so a cancel finds it from the first file on. It captures the data, not
    // the controller.
    job_->beimAbbruch([d] { d->abbruch = true; });
    const bool ok = job_->starten([d](Auftrag&) {
      // Fetched once, so the whole run is checked against the same package index; null means no
      // protection.
      const std::shared_ptr<const Paketdateien> schutz = d->paketschutz ? Paketindex::aktuell() : nullptr;
      for (Ersatzauftrag& a : d->auftraege) {
        if (d->abbruch) {
          a.ergebnis.befund = Ersatzbefund::Abgebrochen;
          // The loop goes on after a cancel to give each remaining order its Abgebrochen result,
          // which beendet() counts.
          continue;
        }
        if (schutz) {
          Dateisatz satz;
          satz.Pfad = a.duplikat.verzeichnis;
          satz.Name = a.duplikat.name;
          if (paketDesSatzes(satz, *schutz)) {
            a.ergebnis.befund = Ersatzbefund::Paketdatei;
            d->erledigt.fetch_add(1);
            continue;
          }
        }
        {
          // Held just for the copy of the path; held across ersetzen(), it would stall zeigen() on
          // the window thread.
          std::lock_guard<std::mutex> l(d->m);
          d->aktuell = a.duplikat.verzeichnis + a.duplikat.name;
        }
        a.ergebnis = ersetzen(a.duplikat, a.behalten, a.art, &d->abbruch);
        d->erledigt.fetch_add(1);
      }
    });
    if (!ok) return false;
    zeigen();
    uhr_->start();
    status_->show();
    status_->raise();
    return true;
  }

 private:
  void zeigen() {
    if (!status_) return;
    std::string jetzt;
    {
      std::lock_guard<std::mutex> l(daten_->m);
      jetzt = daten_->aktuell;
    }
    QLabel* p = status_->SSPfad();
    p->setText(p->fontMetrics().elidedText(QFile::decodeName(QByteArray::fromStdString(jetzt)), Qt::ElideMiddle,
                                           p->width()));
    status_->SSCount()->setText(Zahltext(daten_->erledigt.load()) + QStringLiteral(" von ") +
                                Zahltext(daten_->auftraege.size()));
  }

  // Sums up the orders and brings the linked rows up to date first, then frees the window, and
  // leaves the message for last.
  void beendet() override {
    uhr_->stop();
    statusSchliessen();
    uint64_t geteilt = 0, verlinkt = 0, bytes = 0;
    QStringList nicht;
    uint64_t abgebrochen = 0;
    for (const Ersatzauftrag& a : daten_->auftraege) {
      const Ersatzergebnis& e = a.ergebnis;
      if (e.befund == Ersatzbefund::Ersetzt) {
        // Added for hard links too, so the reported total covers both kinds.
        bytes += e.geteilt;
        if (a.art == Ersatzart::Teilen) {
          ++geteilt;
        } else {
          ++verlinkt;
          // The name now names the kept file: a further name of it in the group.
          if (a.zeile < fenster_.Fundliste().size()) {
            Dateisatz s = fenster_.Fundliste()[a.zeile];
            // The row's old inode no longer belongs to this name. Left in place, it would make a
            // later delete, which compares the Kennung, find a different file.
            s.Kennung = Dateikennung{e.geraet, e.inode, e.aenderungNs};
            fenster_.modell().ersetzen(a.zeile, std::move(s));
          }
        }
        continue;
      }
      if (e.befund == Ersatzbefund::Abgebrochen) {
        ++abgebrochen;
        continue;
      }
      QString grund = QString::fromUtf8(Ersatzgrund(e.befund));
      // The system's text is added only for a general failure that carries an error number; the
      // other results explain themselves.
      if (e.befund == Ersatzbefund::Fehler && e.fehler != 0) grund += QStringLiteral(": ") + systemFehlertext(e.fehler);
      nicht << QFile::decodeName(QByteArray::fromStdString(a.duplikat.verzeichnis + a.duplikat.name)) +
                   QStringLiteral(" (") + grund + QLatin1Char(')');
    }
    // The window must be released before the message, or frei() would still refuse commands on it.
    fenster_.setzeLauf(nullptr);
    fenster_.statusSchreiben();
    QString text = QStringLiteral("%1 Dateien durch gemeinsam genutzte Kopien ersetzt, %2 durch harte Links. "
                                  "Frei geworden: %3.")
                       .arg(Zahltext(geteilt), Zahltext(verlinkt), Groessentext(bytes));
    if (abgebrochen > 0) text += QStringLiteral("\n%1 Dateien wurden nach dem Abbruch nicht mehr ersetzt.").arg(Zahltext(abgebrochen));
    if (!nicht.isEmpty()) {
      // Keeps the message box to a readable height: with 15 files not replaced, 12 are named and
      // the last line says 3 more.
      constexpr int kZeilen = 12;
      text += QStringLiteral("\n\nNicht ersetzt:\n");
      text += QStringList(nicht.mid(0, kZeilen)).join(QLatin1Char('\n'));
      if (nicht.size() > kZeilen) text += QStringLiteral("\n… und %1 weitere").arg(Zahltext(uint64_t(nicht.size() - kZeilen)));
    }
    // Shown from the event loop, after this method has returned. The text is copied because the
    // controller is gone by then, and with the window as context the message is dropped if the
    // window closes first.
    QTimer::singleShot(0, &fenster_, [text] { Meldung(text, MeldungSymbol::Information, MeldungKnoepfe::Ok); });
    deleteLater();
  }

  std::shared_ptr<Ersatzdaten> daten_;
  QTimer* uhr_ = nullptr;
};

}  // namespace

// While a chooser is set, DoppelteMarkierenBefehl() calls it in place of the directory dialog.
void setzeVerzeichnisWaehler(VerzeichnisWaehler w) { waehler().setzen(std::move(w)); }

void DoppelteMarkierenBefehl(frmTabelle& fenster, Behaltwahl behalten) {
  if (!frei(&fenster)) return;
  std::string verzeichnis;
  if (behalten == Behaltwahl::UnterVerzeichnis) {
    const QString titel = QStringLiteral("Verzeichnis der Dateien, die bleiben sollen");
    const QString v = waehler() ? (*waehler())(titel)
                                : QFileDialog::getExistingDirectory(Dialogeltern(), titel, QString(),
                                                                    QFileDialog::ShowDirsOnly);
    // No directory chosen: the existing marks stay as they are.
    if (v.isEmpty()) return;
    // Back to the file name bytes, the form in which the records hold their directories.
    verzeichnis = QFile::encodeName(v).toStdString();
  }
  const Markierung m = DoppelteMarkieren(fenster.Fundliste(), behalten, verzeichnis);
  // Also called with an empty result, before the message that nothing was marked.
  fenster.markieren(m.zeilen);
  if (!m.zeilen.empty()) fenster.zeileZeigen(m.zeilen.front());
  if (m.zeilen.empty()) {
    Meldung(behalten == Behaltwahl::UnterVerzeichnis
                ? QStringLiteral("In keiner Gruppe liegt eine Datei unter %1. Es wurde nichts markiert.")
                      .arg(QFile::decodeName(QByteArray::fromStdString(verzeichnis)))
                : QStringLiteral("Keine Gruppe der Liste hat noch zwei Dateien. Es wurde nichts markiert."),
            MeldungSymbol::Information, MeldungKnoepfe::Ok);
  } else if (m.ohneTreffer > 0) {
    const QString v = QFile::decodeName(QByteArray::fromStdString(verzeichnis));
    Meldung(m.ohneTreffer == 1
                ? QStringLiteral("In 1 Gruppe liegt keine Datei unter %1; sie bleibt unmarkiert.").arg(v)
                : QStringLiteral("In %1 Gruppen liegt keine Datei unter %2; sie bleiben unmarkiert.")
                      .arg(Zahltext(m.ohneTreffer), v),
            MeldungSymbol::Information, MeldungKnoepfe::Ok);
  }
}

// Builds the orders from the marks, settles the kind of each, asks, and only then starts.
// Returning at any point before the start leaves files and list unchanged.
void DoppelteErsetzenBefehl(frmTabelle& fenster) {
  if (!frei(&fenster) || EinLaufAktiv()) return;
  const std::vector<Dateisatz>& liste = fenster.Fundliste();
  const std::vector<int> markiert = fenster.markierteZeilen();
  // One flag per row, so the group loops below test a mark directly instead of searching the
  // marked rows.
  std::vector<char> istMarkiert(liste.size(), 0);
  for (const int z : markiert) istMarkiert[size_t(z)] = 1;
  auto daten = std::make_shared<Ersatzdaten>();
  daten->paketschutz = zustand().Paketschutz;
  uint64_t ohneBehalten = 0;
  for (const Gruppendateien& g : DateienJeGruppe(liste)) {
    // Kept files: those of the group none of whose names is marked.
    std::vector<const std::vector<int>*> behalten, ersetzen;
    for (const std::vector<int>& d : g.dateien) {
      // A file without a Kennung is neither kept nor replaced; the device comparison below depends
      // on one.
      if (!liste[size_t(d.front())].Kennung) continue;
      // One marked name takes the whole file out of the kept ones. If rows 3 and 4 name one file,
      // row 7 another, and only row 4 is marked, the first file goes to ersetzen and the second to
      // behalten; row 4 alone gets an order.
      const bool markiertIrgendwo = std::any_of(d.begin(), d.end(), [&](int z) { return istMarkiert[size_t(z)] != 0; });
      (markiertIrgendwo ? ersetzen : behalten).push_back(&d);
    }
    for (const std::vector<int>* d : ersetzen)
      for (const int z : *d) {
        if (!istMarkiert[size_t(z)]) continue;
        const Dateisatz& s = liste[size_t(z)];
        if (behalten.empty()) {
          // Only counted: such a group gets no orders, while the other groups go ahead.
          ++ohneBehalten;
          continue;
        }
        // The first kept file, one on the same device when there is one.
        const Dateisatz* k = &liste[size_t(behalten.front()->front())];
        // A hard link cannot cross file systems, so the device decides whether one is possible.
        // With kept files on devices 5 and 8 and a duplicate on 8, the second is taken; with no
        // match the first one stays.
        for (const std::vector<int>* b : behalten)
          if (liste[size_t(b->front())].Kennung->Geraet == s.Kennung->Geraet) {
            k = &liste[size_t(b->front())];
            break;
          }
        Ersatzauftrag a;
        a.zeile = size_t(z);
        // Orders hold copies of the records, so the job's thread never reads the window's list.
        a.duplikat = aufzeichnung(s);
        a.behalten = aufzeichnung(*k);
        daten->auftraege.push_back(std::move(a));
      }
  }
  if (daten->auftraege.empty()) {
    Meldung(ohneBehalten > 0
                ? QStringLiteral("Von jeder Gruppe der markierten Dateien ist jede Datei markiert. Eine Datei je "
                                 "Gruppe muss unmarkiert bleiben: durch sie werden die anderen ersetzt.")
                : QStringLiteral("Markieren Sie zuerst die Dateien, die ersetzt werden sollen, zum Beispiel mit "
                                 "'Doppelte markieren'."),
            MeldungSymbol::Information, MeldungKnoepfe::Ok);
    return;
  }
  std::size_t teilbar = 0;
  {
    // The block ends the wait cursor before the questions below open.
    Sanduhr sanduhr;
    for (Ersatzauftrag& a : daten->auftraege)
      if (teilenMoeglich(a.duplikat, a.behalten)) {
        a.art = Ersatzart::Teilen;
        ++teilbar;
      } else {
        a.art = Ersatzart::HarterLink;
      }
  }
  // Taken before any order is erased. Of 10 orders with 7 shareable this is 3, and it stays right
  // when the 7 are declined.
  const std::size_t ohne = daten->auftraege.size() - teilbar;
  // Shared copies first: nothing changes for the user but the space.
  if (teilbar > 0) {
    const Antwort a = Meldung(
        QStringLiteral("%1 der markierten Dateien können durch gemeinsam genutzte Kopien ersetzt werden: das "
                       "Dateisystem speichert den gleichen Inhalt dann nur einmal, und jeder Name behält seine "
                       "eigene Datei. Vorher wird jede Datei noch einmal Byte für Byte mit der behaltenen Datei "
                       "ihrer Gruppe verglichen.\n\nSollen sie ersetzt werden?")
            .arg(Zahltext(teilbar)),
        MeldungSymbol::Frage, MeldungKnoepfe::JaNeinAbbrechen);
    // Abbrechen ends the whole command, while Nein drops just the shareable files and still lets
    // the question about hard links follow.
    if (a == Antwort::Abbrechen) return;
    if (a == Antwort::Nein)
      std::erase_if(daten->auftraege, [](const Ersatzauftrag& e) { return e.art == Ersatzart::Teilen; });
  }
  if (ohne > 0) {
    const Antwort a = Meldung(
        QStringLiteral("%1 der markierten Dateien liegen auf einem Dateisystem, das gleiche Inhalte nicht teilen "
                       "kann. Sollen sie durch harte Links auf die behaltene Datei ihrer Gruppe ersetzt werden?\n\n"
                       "Ein harter Link ist ein weiterer Name derselben Datei: eine Änderung unter dem einen Namen "
                       "zeigt sich auch unter dem anderen, und beide Namen haben denselben Besitzer und dieselben "
                       "Zugriffsrechte. Dateien auf einem anderen Dateisystem als die behaltene Datei und Dateien "
                       "mit anderem Besitzer oder anderen Zugriffsrechten werden nicht ersetzt.")
            .arg(Zahltext(ohne)),
        MeldungSymbol::Frage, MeldungKnoepfe::JaNein);
    // Any answer but Ja drops the links; shared copies accepted before still go ahead.
    if (a != Antwort::Ja)
      std::erase_if(daten->auftraege, [](const Ersatzauftrag& e) { return e.art == Ersatzart::HarterLink; });
  }
  if (daten->auftraege.empty()) return;
  auto* steuerung = new Ersatzsteuerung(fenster, daten);
  // The check at the top lies before the questions, so the start can still be refused here;
  // starten() is what actually claims the slot.
  if (!steuerung->starten()) {
    // Deleted directly, as the window does not know this controller yet.
    delete steuerung;
    return;
  }
  // Early enough after the start: the job's end arrives as a queued call on this thread, so
  // beendet() cannot run before this line.
  fenster.setzeLauf(steuerung);
}

// Each handler keeps its own copy of aktiveListe and calls it when triggered, so the entries act
// on the list active at that moment, not on the one at menu creation.
void DoppeltEintraegeAnlegen(QMenu* menu, std::function<frmTabelle*()> aktiveListe) {
  if (!menu) return;
  QAction* trenner = menu->addSeparator();
  trenner->setObjectName(QStringLiteral("MnuTrennerDoppelte"));
  QMenu* markieren = menu->addMenu(QStringLiteral("Doppelte &markieren"));
  // Qt does not pass a style set on one widget to its children, so the submenu needs it set again.
  markieren->setStyle(menu->style());
  markieren->setObjectName(QStringLiteral("MnuDoppelteMarkieren"));
  markieren->menuAction()->setObjectName(QStringLiteral("MnuDoppelteMarkieren"));
  markieren->menuAction()->setStatusTip(
      QStringLiteral("Markiert in jeder Gruppe doppelter Dateien alle Dateien bis auf eine"));
  struct Eintrag {
    const char* name;
    QString titel, hilfe;
    Behaltwahl behalten;
  };
  const Eintrag eintraege[] = {
      {"MnuDoppeltAelteste", QStringLiteral("Alle bis auf die ä&lteste"),
       QStringLiteral("Markiert alle Dateien jeder Gruppe bis auf die älteste"), Behaltwahl::Aelteste},
      {"MnuDoppeltNeueste", QStringLiteral("Alle bis auf die &neueste"),
       QStringLiteral("Markiert alle Dateien jeder Gruppe bis auf die neueste"), Behaltwahl::Neueste},
      {"MnuDoppeltVerzeichnis", QStringLiteral("Alle bis auf die unter einem &Verzeichnis …"),
       QStringLiteral("Markiert alle Dateien jeder Gruppe bis auf die unter einem Verzeichnis, das Sie wählen"),
       Behaltwahl::UnterVerzeichnis},
  };
  QList<QAction*> alle;
  for (const Eintrag& e : eintraege) {
    QAction* a = markieren->addAction(e.titel);
    a->setObjectName(QLatin1String(e.name));
    a->setStatusTip(e.hilfe);
    // The kind is copied into the handler because the table is gone once this function returns.
    QObject::connect(a, &QAction::triggered, a, [aktiveListe, b = e.behalten] {
      if (frmTabelle* f = aktiveListe()) DoppelteMarkierenBefehl(*f, b);
    });
    alle << a;
  }
  QAction* ersetzen = menu->addAction(QStringLiteral("Doppelte &ersetzen …"));
  ersetzen->setObjectName(QStringLiteral("MnuDoppeltErsetzen"));
  ersetzen->setStatusTip(
      QStringLiteral("Ersetzt die markierten doppelten Dateien durch gemeinsam genutzte Kopien oder harte Links"));
  QObject::connect(ersetzen, &QAction::triggered, ersetzen, [aktiveListe] {
    if (frmTabelle* f = aktiveListe()) DoppelteErsetzenBefehl(*f);
  });
  // Disabling the submenu's own action closes off the submenu as a whole.
  alle << markieren->menuAction() << ersetzen;
  // Only a duplicate list that no run holds has groups to act on.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [aktiveListe, alle] {
    // Worked out afresh at each opening. A job running elsewhere does not grey the entries;
    // DoppelteErsetzenBefehl() checks that itself and returns.
    const bool an = frei(aktiveListe());
    for (QAction* a : alle) a->setEnabled(an);
  });
}

}  // namespace dust
