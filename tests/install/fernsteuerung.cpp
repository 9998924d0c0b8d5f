// SPDX-License-Identifier: GPL-3.0-or-later
// Remote control of an unmodified dustbane, for the package test and the
// screenshots. Preloaded into the program (LD_PRELOAD), it links nothing of it:
// it finds the real windows by their object names, acts on them as a user
// would and answers the message boxes. Two things are set from outside:
//
//   DUST_FERNSTEUERUNG  "paket" (search, help, quit; a report of each step),
//                       "dateien" (the lists of the command line, quit)
//                       or "bilder" (every window into a PNG file)
//   DUST_FS_LISTEN      "dateien": how many list windows the command line opens
//   DUST_FS_LAUFWERK    a directory that the program's drive table shows as
//                       the only fixed drive (the program reads its mount
//                       table through fopen, which is redirected here)
//   DUST_FS_KATEGORIE   the search category, as the search dialog names it
//   DUST_FS_BERICHT     the report file ("paket")
//   DUST_FS_BILDER      the directory of the pictures ("bilder")
//   DUST_FS_RAHMEN      set: pictures from the screen, with the window frame
//   DUST_FS_ANZEIGEN    the end of the path of the list row to mark and view
//   DUST_FS_BREMSE      milliseconds each directory read of the walk waits
//
// Any step that fails writes "FEHLER ..." and ends the process with code 3.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// ------------------------------------------------------------ mount table

namespace {

// The mount table shown to the program: the one drive of DUST_FS_LAUFWERK.
const std::string& ersatzMounttabelle() {
  static const std::string datei = [] {
    const char* laufwerk = std::getenv("DUST_FS_LAUFWERK");
    if (laufwerk == nullptr || *laufwerk == '\0') return std::string();
    std::string punkt;  // mountinfo escapes blank, tab, newline and backslash
    for (const char* c = laufwerk; *c != '\0'; ++c) {
      if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\\') {
        char oktal[8];
        std::snprintf(oktal, sizeof oktal, "\\%03o", static_cast<unsigned char>(*c));
        punkt += oktal;
      } else {
        punkt += *c;
      }
    }
    char vorlage[] = "/tmp/dust-mountinfo-XXXXXX";
    const int fd = mkstemp(vorlage);
    if (fd < 0) return std::string();
    // A device number no disk has, so that no removable flag is found.
    const std::string zeile = "900 1 259:65535 / " + punkt + " rw,relatime - ext4 /dev/dust-test rw\n";
    const bool ok = write(fd, zeile.data(), zeile.size()) == static_cast<ssize_t>(zeile.size());
    close(fd);
    if (!ok) return std::string();
    std::atexit([] { unlink(ersatzMounttabelle().c_str()); });
    return std::string(vorlage);
  }();
  return datei;
}

const char* umgeleitet(const char* pfad) {
  if (pfad != nullptr && std::strcmp(pfad, "/proc/self/mountinfo") == 0 && !ersatzMounttabelle().empty())
    return ersatzMounttabelle().c_str();
  return pfad;
}

using FopenFn = FILE* (*)(const char*, const char*);

}  // namespace

extern "C" {

FILE* fopen(const char* pfad, const char* modus) {
  static const auto echt = reinterpret_cast<FopenFn>(dlsym(RTLD_NEXT, "fopen"));
  return echt(umgeleitet(pfad), modus);
}

FILE* fopen64(const char* pfad, const char* modus) {
  static const auto echt = reinterpret_cast<FopenFn>(dlsym(RTLD_NEXT, "fopen64"));
  return echt(umgeleitet(pfad), modus);
}

// A brake for the pictures: each directory read of the walk waits
// DUST_FS_BREMSE milliseconds, so that its progress window can be seen.
ssize_t getdents64(int fd, void* puffer, size_t groesse) {
  using GetdentsFn = ssize_t (*)(int, void*, size_t);
  static const auto echt = reinterpret_cast<GetdentsFn>(dlsym(RTLD_NEXT, "getdents64"));
  static const int bremse = [] {
    const char* b = std::getenv("DUST_FS_BREMSE");
    return b != nullptr ? std::atoi(b) : 0;
  }();
  if (bremse > 0) usleep(static_cast<useconds_t>(bremse) * 1000);
  return echt(fd, puffer, groesse);
}

}  // extern "C"

// ------------------------------------------------------------ the driver

namespace {

QString umgebung(const char* name) { return qEnvironmentVariable(name); }

void bericht(const QString& zeile) {
  static QFile* datei = [] {
    auto* f = new QFile(umgebung("DUST_FS_BERICHT"));
    if (!f->fileName().isEmpty() && f->open(QIODevice::WriteOnly | QIODevice::Append)) return f;
    delete f;
    return static_cast<QFile*>(nullptr);
  }();
  const QByteArray text = zeile.toUtf8() + '\n';
  if (datei != nullptr) {
    datei->write(text);
    datei->flush();
  }
  std::fputs(("fernsteuerung: " + text).constData(), stderr);
}

[[noreturn]] void scheitern(const QString& grund) {
  bericht(QStringLiteral("FEHLER ") + grund);
  std::fflush(stderr);
  std::_Exit(3);
}

bool passt(const QObject* o, const QString& name) {
  if (o->objectName() == name) return true;
  const QString klasse = QString::fromLatin1(o->metaObject()->className());
  return klasse == name || klasse.endsWith(QStringLiteral("::") + name);
}

QWidget* sichtbar(const QString& name) {
  for (QWidget* w : QApplication::allWidgets())
    if (w->isVisible() && passt(w, name)) return w;
  return nullptr;
}

// Lets events run for `ms` milliseconds.
void ruhe(int ms) {
  QEventLoop schleife;
  QTimer::singleShot(ms, &schleife, &QEventLoop::quit);
  schleife.exec();
}

QWidget* warteAuf(const QString& name, int ms = 15000) {
  QElapsedTimer uhr;
  uhr.start();
  for (;;) {
    if (QWidget* w = sichtbar(name)) return w;
    if (uhr.elapsed() > ms) return nullptr;
    ruhe(10);
  }
}

QWidget* brauche(const QString& name, int ms = 15000) {
  QWidget* w = warteAuf(name, ms);
  if (w == nullptr) scheitern(QStringLiteral("kein sichtbares Fenster ") + name);
  return w;
}

template <class T>
T* kind(QWidget* w, const char* name) {
  T* k = w->findChild<T*>(QLatin1String(name));
  if (k == nullptr) scheitern(QStringLiteral("%1 hat kein %2").arg(w->objectName(), QLatin1String(name)));
  return k;
}

QAction* aktion(QWidget* haupt, const char* name) {
  auto* a = haupt->findChild<QAction*>(QLatin1String(name));
  if (a == nullptr) scheitern(QStringLiteral("kein Menüeintrag ") + QLatin1String(name));
  return a;
}

void waehle(QComboBox* box, const QString& text) {
  const int i = box->findText(text);
  if (i < 0) {
    QStringList da;
    for (int j = 0; j < box->count(); ++j) da << box->itemText(j);
    scheitern(QStringLiteral("%1 bietet '%2' nicht an, nur: %3").arg(box->objectName(), text, da.join(u'|')));
  }
  box->setCurrentIndex(i);
}

// Runs `schritt` as soon as the event loop (of the next modal dialog) runs.
void sobald(std::function<void()> schritt) { QTimer::singleShot(0, qApp, std::move(schritt)); }

// ---- pictures

QString bilderVerzeichnis() { return umgebung("DUST_FS_BILDER"); }

// The window as the screen shows it, with the window manager's frame when
// DUST_FS_RAHMEN is set (a window manager runs), else as the widget draws it.
// The frame is drawn by another process: the picture is taken once two in a
// row agree (or after a few tries) and the title bar is no longer bare.
QPixmap aufnahme(QWidget* fenster) {
  if (umgebung("DUST_FS_RAHMEN").isEmpty() || fenster->screen() == nullptr) return fenster->grab();
  const QRect r = fenster->frameGeometry();
  return fenster->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
}

void bild(QWidget* w, const QString& name) {
  if (bilderVerzeichnis().isEmpty()) return;
  const QString datei = bilderVerzeichnis() + u'/' + name + QStringLiteral(".png");
  QWidget* fenster = w->window();
  QImage vorher = aufnahme(fenster).toImage(), jetzt;
  for (int versuch = 0; versuch < 30; ++versuch) {
    ruhe(150);
    jetzt = aufnahme(fenster).toImage();
    const bool titelGemalt = jetzt.isNull() || jetzt.pixelColor(jetzt.width() / 2, 2) != QColor(Qt::black);
    // A window with an animation never agrees with itself: a few tries do.
    if (titelGemalt && (jetzt == vorher || versuch >= 3)) break;
    vorher = jetzt;
  }
  if (!jetzt.save(datei)) scheitern(QStringLiteral("Bild nicht geschrieben: ") + datei);
  bericht(QStringLiteral("BILD ") + name);
}

// ---- message boxes: every box is reported; the answer is Ja where offered,
// else Ok. A next answer set beforehand (with a picture of the box) is a
// refusal: that button, else Abbrechen, else Nein.
struct Meldungsantwort {
  QMessageBox::StandardButton knopf = QMessageBox::NoButton;
  QString bildname;
} naechsteMeldung;

void meldungenBeantworten() {
  auto* uhr = new QTimer(qApp);
  uhr->setInterval(20);
  QObject::connect(uhr, &QTimer::timeout, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || box->property("dustBeantwortet").toBool()) return;
    box->setProperty("dustBeantwortet", true);
    bericht(QStringLiteral("MELDUNG ") + box->text());
    const Meldungsantwort a = std::exchange(naechsteMeldung, {});
    if (!a.bildname.isEmpty()) bild(box, a.bildname);
    QAbstractButton* knopf = nullptr;
    const std::vector<QMessageBox::StandardButton> reihe =
        a.knopf != QMessageBox::NoButton
            ? std::vector<QMessageBox::StandardButton>{a.knopf, QMessageBox::Cancel, QMessageBox::No}
            : std::vector<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::Ok};
    for (auto k : reihe)
      if (knopf == nullptr) knopf = box->button(k);
    if (knopf == nullptr) scheitern(QStringLiteral("keine Antwort auf: ") + box->text());
    knopf->click();
  });
  uhr->start();
}

// ---- steps shared by both runs

// The search dialog, answered with the drive and the category of the
// environment; `vorher` acts on the open dialog before "&Ok".
void suchen(QWidget* haupt, const std::function<void(QWidget*)>& vorher = {}) {
  sobald([vorher] {
    QWidget* dialog = brauche(QStringLiteral("frmSuchUnbenutzteDateien"));
    waehle(kind<QComboBox>(dialog, "lstDrive"), umgebung("DUST_FS_LAUFWERK"));
    waehle(kind<QComboBox>(dialog, "CBSuchennach"), umgebung("DUST_FS_KATEGORIE"));
    if (vorher) vorher(dialog);
    kind<QAbstractButton>(dialog, "BtnOk")->click();
  });
  aktion(haupt, "MnuSicherungskopien")->trigger();
}

void beenden(QWidget* haupt) {
  aktion(haupt, "MnuBeenden")->trigger();
  bericht(QStringLiteral("ENDE"));
}

QTableView* listentabelle(QWidget* liste) { return kind<QTableView>(liste, "Liste"); }

// A list window into the report: its caption, then one line per row.
void listeBerichten(QWidget* liste) {
  bericht(QStringLiteral("LISTE ") + liste->windowTitle());
  const QAbstractItemModel* m = listentabelle(liste)->model();
  for (int z = 0; z < m->rowCount(); ++z) {
    QStringList zellen;
    for (int s = 0; s < m->columnCount(); ++s) zellen << m->index(z, s).data().toString();
    bericht(QStringLiteral("ZEILE ") + zellen.join(u'\t'));
  }
}

// ---- "paket": the installed program finds its library (the search) and
// its help file, and quits.
void paketlauf() {
  QWidget* haupt = brauche(QStringLiteral("frmMain"));
  bericht(QStringLiteral("HAUPTFENSTER ") + haupt->windowTitle());

  suchen(haupt);
  listeBerichten(brauche(QStringLiteral("frmTabelle")));

  aktion(haupt, "MnuUebersicht")->trigger();
  QWidget* fenster = brauche(QStringLiteral("Hilfe"));
  auto* text = kind<QTextBrowser>(fenster, "HilfeText");
  bericht(QStringLiteral("HILFE ") + text->documentTitle() + QStringLiteral(" | ") + text->source().toLocalFile());
  fenster->close();

  beenden(haupt);
}

// ---- "dateien": the list files named on the command line are open, each in
// a window of its own; every window is reported with its rows, then quit.
QList<QWidget*> listenfenster() {
  QList<QWidget*> fenster;
  for (QWidget* w : QApplication::allWidgets())
    if (w->isVisible() && passt(w, QStringLiteral("frmTabelle"))) fenster.append(w);
  std::sort(fenster.begin(), fenster.end(),
            [](const QWidget* a, const QWidget* b) { return a->windowTitle() < b->windowTitle(); });
  return fenster;
}

void dateienlauf() {
  QWidget* haupt = brauche(QStringLiteral("frmMain"));
  for (QWidget* liste : listenfenster()) listeBerichten(liste);
  beenden(haupt);
}

// The run "dateien" starts once the command line's windows are all open and
// no message box is waiting (its answer lets the next file open).
bool dateienBereit() {
  static QElapsedTimer uhr = [] {
    QElapsedTimer u;
    u.start();
    return u;
  }();
  if (QApplication::activeModalWidget() != nullptr) return false;
  if (listenfenster().size() >= umgebung("DUST_FS_LISTEN").toInt()) return true;
  if (uhr.elapsed() > 30000)
    scheitern(QStringLiteral("nur %1 Listenfenster offen").arg(listenfenster().size()));
  return false;
}

// ---- "bilder": every window into a picture. Windows that the program does
// not have (yet) are passed over with a note.
void uebersprungen(const QString& was) { bericht(QStringLiteral("UEBERSPRUNGEN ") + was); }

// Opens a modal dialog with `oeffnen`, takes its picture and closes it with
// the button `schliessen` (or its close button).
// `danach` runs with the dialog after its picture, before it is closed (the
// dialogs it opens in turn).
bool dialogBild(const QString& fenster, const QString& name, const std::function<void()>& oeffnen,
                const char* schliessen = "BtnAbbruch", int warten = 5000,
                const std::function<void(QWidget*)>& danach = {}) {
  bool gesehen = false;
  sobald([&, fenster, name, schliessen, warten] {
    QWidget* d = warteAuf(fenster, warten);
    if (d == nullptr) return;
    gesehen = true;
    ruhe(300);
    bild(d, name);
    if (danach) danach(d);
    if (auto* knopf = d->findChild<QAbstractButton*>(QLatin1String(schliessen)))
      knopf->click();
    else
      d->close();
  });
  oeffnen();
  if (!gesehen) {
    // No dialog came: make sure the pending step cannot act on a later one.
    ruhe(warten + 100);
    uebersprungen(fenster);
  }
  return gesehen;
}

void bilderlauf() {
  QWidget* haupt = brauche(QStringLiteral("frmMain"));
  haupt->resize(1024, 700);
  haupt->move(0, 0);
  ruhe(500);
  bild(haupt, QStringLiteral("hauptfenster"));

  // The search: its dialog, the index editor from it, the progress window.
  // The progress window is pictured once its path display shows the walk:
  // the picture is taken inside the run's own event step, which holds the
  // run (not the walk) while the window paints and mirrors the displays.
  auto* fortschritt = new QTimer(qApp);
  fortschritt->setInterval(1);
  QObject::connect(fortschritt, &QTimer::timeout, [fortschritt] {
    QWidget* w = sichtbar(QStringLiteral("frmStatusSuchen"));
    auto* pfad = w != nullptr ? w->findChild<QLabel*>(QStringLiteral("SSPfad")) : nullptr;
    if (pfad == nullptr || pfad->text().isEmpty()) return;
    fortschritt->stop();
    ruhe(700);
    bild(w, QStringLiteral("fortschritt"));
  });
  suchen(haupt, [fortschritt](QWidget* dialog) {
    ruhe(300);
    bild(dialog, QStringLiteral("suchdialog"));
    dialogBild(QStringLiteral("frmIndizes"), QStringLiteral("indexeditor"),
               [dialog] { kind<QAbstractButton>(dialog, "CBDateimuster")->click(); });
    fortschritt->start();
  });
  if (fortschritt->isActive()) {
    fortschritt->stop();
    uebersprungen(QStringLiteral("frmStatusSuchen (die Suche war zu schnell vorbei)"));
  }

  QWidget* liste = brauche(QStringLiteral("frmTabelle"));
  if (auto* sub = qobject_cast<QMdiSubWindow*>(liste->parentWidget())) sub->showMaximized();
  // The user marks the file of DUST_FS_ANZEIGEN. The name column is left
  // alone: without a stored width it takes the room the others leave.
  QTableView* tabelle = listentabelle(liste);
  tabelle->setFocus();
  const QAbstractItemModel* m = tabelle->model();
  int markiert = 0;
  for (int z = 0; z < m->rowCount(); ++z)
    if (!umgebung("DUST_FS_ANZEIGEN").isEmpty() &&
        m->index(z, 1).data().toString().endsWith(umgebung("DUST_FS_ANZEIGEN")))
      markiert = z;
  tabelle->selectRow(markiert);
  ruhe(500);
  // Nothing stored for "Name": in the maximised window it takes the room the
  // other columns leave (seen only with a real window manager).
  int andere = 0;
  for (int s = 0; s < m->columnCount(); ++s)
    if (s != 1) andere += tabelle->columnWidth(s);
  const int frei = tabelle->viewport()->width() - andere;
  if (frei > 300 && tabelle->columnWidth(1) != frei)
    scheitern(QStringLiteral("die Spalte Name ist %1 px breit, frei sind %2 px").arg(tabelle->columnWidth(1)).arg(frei));
  bild(haupt, QStringLiteral("suchliste"));

  // The viewer of the marked file.
  dialogBild(
      QStringLiteral("frmViewer"), QStringLiteral("dateiansicht"), [haupt] { aktion(haupt, "MnuAnzeigen")->trigger(); },
      "TBtnBeenden");

  dialogBild(QStringLiteral("frmSicher"), QStringLiteral("sicherheitsabfragen"),
             [haupt] { aktion(haupt, "MnuSicherheitsabfragen")->trigger(); });

  // The print preview of the list, and from it the page-range dialog.
  dialogBild(
      QStringLiteral("frmDruckListe"), QStringLiteral("druckvorschau"),
      [haupt] { aktion(haupt, "MnuDrucken")->trigger(); }, "BtnAbbruch", 5000, [](QWidget* vorschau) {
        dialogBild(QStringLiteral("frmDrucken"), QStringLiteral("seitenauswahl"),
                   [vorschau] { kind<QAbstractButton>(vorschau, "TBtnDrucken")->click(); });
      });

  // The analysis: its request, then the window with chart and table.
  if (auto* analyse = haupt->findChild<QAction*>(QStringLiteral("MnuAnalyse"))) {
    const bool angefragt = dialogBild(
        QStringLiteral("frmSuchAnalyse"), QStringLiteral("analyseauswahl"), [analyse] { analyse->trigger(); }, "BtnOk");
    if (angefragt) {
      if (QWidget* grafik = warteAuf(QStringLiteral("frmGrafik"), 30000)) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(grafik->parentWidget())) sub->showMaximized();
        ruhe(800);
        bild(haupt, QStringLiteral("analyse"));
        // The same analysis as a table, through the window's view switch.
        kind<QAbstractButton>(grafik, "TBtnListe")->click();
        ruhe(500);
        bild(haupt, QStringLiteral("analysetabelle"));
        // And as tiles, where the window has them.
        if (auto* kacheln = grafik->findChild<QAbstractButton*>(QStringLiteral("TBtnKacheln"))) {
          kacheln->click();
          ruhe(500);
          bild(haupt, QStringLiteral("analysekacheln"));
        } else {
          uebersprungen(QStringLiteral("TBtnKacheln"));
        }
      } else {
        uebersprungen(QStringLiteral("frmGrafik"));
      }
    }
  } else {
    uebersprungen(QStringLiteral("MnuAnalyse"));
  }

  // The question before a delete run, answered No.
  if (QMdiSubWindow* sub = haupt->findChild<QMdiArea*>()->subWindowList().value(0)) {
    haupt->findChild<QMdiArea*>()->setActiveSubWindow(sub);
    naechsteMeldung = {QMessageBox::Cancel, QStringLiteral("loeschfrage")};
    kind<QAbstractButton>(liste, "TBtnLoeschen")->click();
  }

  naechsteMeldung = {};
  // A second search for duplicates, where the dialog offers it; its closing
  // note is answered by the message service as every other box.
  sobald([] {
    QWidget* dialog = brauche(QStringLiteral("frmSuchUnbenutzteDateien"));
    auto* kategorien = kind<QComboBox>(dialog, "CBSuchennach");
    if (kategorien->findText(QStringLiteral("Doppelte Dateien")) < 0) {
      uebersprungen(QStringLiteral("Doppelte Dateien"));
      kind<QAbstractButton>(dialog, "BtnAbbruch")->click();
      return;
    }
    waehle(kind<QComboBox>(dialog, "lstDrive"), umgebung("DUST_FS_LAUFWERK"));
    waehle(kategorien, QStringLiteral("Doppelte Dateien"));
    kind<QAbstractButton>(dialog, "BtnOk")->click();
  });
  aktion(haupt, "MnuSicherungskopien")->trigger();
  ruhe(1500);
  for (QWidget* w : QApplication::allWidgets()) {
    if (w->objectName() != QStringLiteral("frmTabelle") || !w->windowTitle().contains(QStringLiteral("Doppelte")))
      continue;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
      haupt->findChild<QMdiArea*>()->setActiveSubWindow(sub);
      sub->showMaximized();
    }
    ruhe(500);
    bild(haupt, QStringLiteral("doppelte"));
    break;
  }
  beenden(haupt);
}

void starten() {
  const QString lauf = umgebung("DUST_FERNSTEUERUNG");
  if (lauf.isEmpty()) return;
  if (!bilderVerzeichnis().isEmpty()) QDir().mkpath(bilderVerzeichnis());
  // Once the program's own start-up has run to its event loop: the main
  // window is shown and the splash is gone (its start-up lets events run
  // before the main window exists).
  // The polling timer is made at the first event: this runs inside the
  // application's constructor, before it has an event dispatcher.
  QTimer::singleShot(0, qApp, [lauf] {
    auto* warten = new QTimer(qApp);
    warten->setInterval(20);
    QObject::connect(warten, &QTimer::timeout, [warten, lauf] {
      bool splash = false;
      for (QWidget* w : QApplication::allWidgets()) splash = splash || passt(w, QStringLiteral("frmStart"));
      if (splash || sichtbar(QStringLiteral("frmMain")) == nullptr) return;
      static bool antworten = false;
      if (!std::exchange(antworten, true)) meldungenBeantworten();
      if (lauf == QStringLiteral("dateien") && !dateienBereit()) return;
      warten->stop();
      warten->deleteLater();
      if (lauf == QStringLiteral("paket"))
        paketlauf();
      else if (lauf == QStringLiteral("dateien"))
        dateienlauf();
      else if (lauf == QStringLiteral("bilder"))
        bilderlauf();
      else
        scheitern(QStringLiteral("unbekannter Lauf ") + lauf);
    });
    warten->start();
  });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(starten)
