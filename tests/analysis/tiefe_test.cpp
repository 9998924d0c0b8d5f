// SPDX-License-Identifier: GPL-3.0-or-later
// Drilling down through the one walk of an analysis, in the real window:
// the shown directory's sums at every level against an independent walk,
// the way back and up, a directory gone since the walk, the tiles, the
// largest files, and the result lists opened from there.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "app/analysis/analyseauftrag.h"
#include "app/analysis/analyselogik.h"
#include "app/analysis/frmgrafik.h"
#include "app/analysis/kachelansicht.h"
#include "app/common/hauptfenster.h"
#include "app/common/programmzustand.h"
#include "app/lists/frmtabelle.h"
#include "app/lists/loeschen.h"
#include "platform/paketdateien.h"
#include "tests/support/paketdatenbank.h"
#include "app/shell/frmmain.h"
#include "tests/support/kindprozess.h"
#include "tests/support/testumgebung.h"

namespace dust::test {
namespace {

namespace fs = std::filesystem;

// The bytes of every file below `pfad` (not through links, not into other
// file systems), found by the standard library's own walk.
uint64_t summeUnter(const fs::path& pfad) {
  struct stat oben {};
  if (::lstat(pfad.c_str(), &oben) != 0) return 0;
  uint64_t s = 0;
  for (auto it = fs::recursive_directory_iterator(pfad); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (st.st_dev != oben.st_dev) it.disable_recursion_pending();
      continue;
    }
    if (st.st_dev == oben.st_dev) s += static_cast<uint64_t>(st.st_size);
  }
  return s;
}

// The immediate subdirectories of `pfad` with their sums, by name.
std::map<std::string, uint64_t> unabhaengig(const std::string& pfad) {
  std::map<std::string, uint64_t> r;
  for (const auto& e : fs::directory_iterator(pfad))
    if (e.is_directory() && !e.is_symlink()) r[e.path().string()] = summeUnter(e.path());
  return r;
}

std::map<std::string, uint64_t> gezeigt(const frmGrafik& g) {
  std::map<std::string, uint64_t> r;
  for (const Verzeichnisgroesse& v : g.ergebnis()) r[v.pfad] = v.groesse;
  return r;
}

// Every file below `pfad` as "path size".
std::set<std::string> alleDateien(const std::string& pfad) {
  std::set<std::string> r;
  for (const auto& e : fs::recursive_directory_iterator(pfad))
    if (e.is_regular_file() && !e.is_symlink()) r.insert(e.path().string() + " " + std::to_string(e.file_size()));
  return r;
}

std::set<std::string> alsMenge(const std::vector<Dateisatz>& saetze) {
  std::set<std::string> r;
  for (const Dateisatz& d : saetze) r.insert(d.vollerPfad() + " " + std::to_string(d.Groesse));
  return r;
}

class Tiefe : public MitHauptfenster {
 protected:
  void SetUp() override {
    MitHauptfenster::SetUp();
    ASSERT_TRUE(laufwerk.isValid());
    wurzel = QFile::encodeName(laufwerk.path()).toStdString();
  }
  void TearDown() override {
    setzeAnalysefensterFabrik({});
    haupt.reset();
    MitHauptfenster::TearDown();
  }
  void datei(const std::string& relativ, std::size_t groesse) const {
    const fs::path p = fs::path(wurzel) / relativ;
    fs::create_directories(p.parent_path());
    QFile f(QString::fromStdString(p.string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(static_cast<qint64>(groesse)));
  }
  std::string pfad(const std::string& relativ) const { return relativ.empty() ? wurzel : wurzel + "/" + relativ; }

  // The analysis of the fixture's root, by name, everything shown.
  frmGrafik* analysieren(int sortierung = kNachName, uint64_t minimum = 0) {
    const Analyseanfrage anfrage{wurzel, sortierung, minimum};
    setzeAnalysefensterFabrik([anfrage](int slot, int art) { return NeuesAnalysefenster(slot, art, anfrage); });
    haupt->NeueAnalyse(3);
    laufAbwarten();
    auto* g = qobject_cast<frmGrafik*>(Analysefenster().fenster(1));
    if (!g) return nullptr;
    haupt->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(haupt.get()));
    ereignisseVerarbeiten();
    return g;
  }
  // A key where the focus is, as the keyboard delivers it.
  static void taste(int key, Qt::KeyboardModifiers mod = Qt::NoModifier) {
    QWidget* ziel = QApplication::focusWidget();
    ASSERT_NE(ziel, nullptr) << "no focus";
    QTest::keyClick(ziel, Qt::Key(key), mod);
    ereignisseVerarbeiten();
  }
  // What the window must show for the directory `relativ`: the caption, the
  // chart's title, the sums against the independent walk, the status pane.
  void stehtBei(const frmGrafik& g, const std::string& relativ) const {
    const std::string p = pfad(relativ);
    SCOPED_TRACE("shown: " + p);
    EXPECT_EQ(g.gezeigterPfad(), p);
    EXPECT_EQ(g.windowTitle(), "Analysiert: " + QString::fromStdString(p));
    EXPECT_EQ(g.Grafik()->chart()->title(), QString::fromStdString(p) + " (in KB)");
    EXPECT_TRUE(g.Pfadzeile()->text().endsWith(QString::fromStdString(fs::path(p).filename().string())));
    EXPECT_EQ(gezeigt(g), unabhaengig(p));
    EXPECT_EQ(haupt->statusSummeText().toStdString(), Verzeichnissumme(g.ergebnis()));
    EXPECT_FALSE(g.veraltet());
  }
  int zeileVon(const frmGrafik& g, const std::string& relativ) const {
    for (std::size_t i = 0; i < g.ergebnis().size(); ++i)
      if (g.ergebnis()[i].pfad == pfad(relativ)) return static_cast<int>(i);
    ADD_FAILURE() << relativ << " is not shown";
    return -1;
  }

  QTemporaryDir laufwerk;
  std::string wurzel;
};

TEST_F(Tiefe, HinabUndZurueckMitMausUndTastaturInAllenAnsichten) {
  datei("a/x", 5000);
  datei("a/b/y", 7000);
  datei("a/b/c/z", 9000);
  datei("a/b/c/d/w", 11000);
  datei("a/b/e/v", 30000);
  datei("a/b/e/u", 1);
  datei("f/q", 100);
  fs::create_directories(pfad("leer"));
  datei("eigene", 5);
  frmGrafik* g = analysieren();
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->baum(), nullptr);
  stehtBei(*g, "");
  EXPECT_FALSE(g->TBtnZurueck()->isEnabled());
  EXPECT_FALSE(g->TBtnHoch()->isEnabled());

  // The chart: the arrows choose the bar, Enter opens it.
  g->Grafik()->setFocus();
  ASSERT_EQ(zeileVon(*g, "a"), 0);
  g->Grafik()->aktuellenSetzen(0);
  taste(Qt::Key_Return);
  stehtBei(*g, "a");
  EXPECT_TRUE(g->TBtnZurueck()->isEnabled());
  EXPECT_TRUE(g->TBtnHoch()->isEnabled());
  EXPECT_EQ(g->Grafik()->gezeigteNamen(), QStringList{"b"});

  // The table: Enter on a row.
  g->TBtnListe()->click();
  ASSERT_TRUE(g->Liste()->isVisible());
  g->Liste()->setCurrentIndex(g->Liste()->model()->index(zeileVon(*g, "a/b"), 0));
  g->Liste()->setFocus();
  taste(Qt::Key_Enter);
  stehtBei(*g, "a/b");
  EXPECT_EQ(g->Liste()->model()->headerData(0, Qt::Horizontal).toString(),
            "Verzeichnis " + QString::fromStdString(pfad("a/b")));
  EXPECT_EQ(g->Liste()->model()->rowCount(), 2);
  // The clipboard follows the shown directory.
  g->TBtnClipboard()->click();
  const std::string text = *Zwischenablagetext(g->ergebnis(), pfad("a/b"));
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));

  // The tiles: a click on the tile of c.
  g->TBtnKacheln()->click();
  Kachelansicht* k = g->Kacheln();
  ASSERT_TRUE(k->isVisible());
  EXPECT_FALSE(g->Liste()->isVisible());
  EXPECT_FALSE(g->TBtnListe()->isChecked());
  ereignisseVerarbeiten();
  int kachel = -1;
  for (std::size_t i = 0; i < k->kacheln().size(); ++i)
    if (k->kacheln()[i].tiefe == 1 && !k->kacheln()[i].eigeneDateien && k->kacheln()[i].weitere == 0 &&
        g->baum()->pfad(k->kacheln()[i].knoten) == pfad("a/b/c"))
      kachel = static_cast<int>(i);
  ASSERT_GE(kachel, 0);
  const Pixelflaeche& f = k->kacheln()[static_cast<std::size_t>(kachel)].flaeche;
  EXPECT_TRUE(k->tipp(kachel).contains(QString::fromStdString(pfad("a/b/c"))));
  QTest::mouseClick(k, Qt::LeftButton, {}, QPoint(f.x + 2, f.y + 2));
  ereignisseVerarbeiten();
  stehtBei(*g, "a/b/c");
  EXPECT_EQ(k->oben(), g->gezeigt());

  // Up, then back the way one came, by the keys.
  k->setFocus();
  taste(Qt::Key_Up, Qt::AltModifier);
  stehtBei(*g, "a/b");
  EXPECT_EQ(g->gewaehlt(), *g->baum()->suchen(pfad("a/b/c"))) << "the directory one came from is chosen";
  taste(Qt::Key_Backspace);
  stehtBei(*g, "a/b/c");
  taste(Qt::Key_Left, Qt::AltModifier);
  stehtBei(*g, "a/b");
  taste(Qt::Key_Backspace);
  stehtBei(*g, "a");
  taste(Qt::Key_Backspace);
  stehtBei(*g, "");
  EXPECT_FALSE(g->TBtnZurueck()->isEnabled());
  // The first view again is the library's own, to the entry.
  EXPECT_EQ(g->ergebnis().size(), 3u);
  EXPECT_EQ(g->gesamt(), 5000u + 7000 + 9000 + 11000 + 30000 + 1 + 100 + 5);

  // An empty directory opens to an empty view; a directory without
  // subdirectories too.
  ASSERT_TRUE(g->zeileOeffnen(zeileVon(*g, "leer")));
  stehtBei(*g, "leer");
  EXPECT_TRUE(g->ergebnis().empty());
}

TEST_F(Tiefe, EinVerschwundenesVerzeichnisSagtEsUndNeuEinlesenZeigtDieAenderung) {
  datei("a/b/x", 4000);
  datei("a/b/c/y", 3000);
  datei("a/d/z", 2000);
  frmGrafik* g = analysieren();
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->zeileOeffnen(zeileVon(*g, "a")));
  stehtBei(*g, "a");
  // Gone between the walk and the drill-down.
  fs::remove_all(pfad("a/b"));
  datei("a/d/neu", 1000);
  ASSERT_TRUE(g->zeileOeffnen(zeileVon(*g, "a/b")));
  EXPECT_TRUE(g->veraltet());
  EXPECT_TRUE(g->Hinweis()->isVisible());
  EXPECT_TRUE(g->Hinweis()->text().contains("gibt es nicht mehr"));
  EXPECT_TRUE(g->Grafik()->chart()->title().endsWith("nicht mehr vorhanden")) << "the old figures are not shown as fresh";
  // The tiles and the largest files of a gone directory do not fail either.
  g->TBtnKacheln()->click();
  g->TBtnDateien()->click();
  EXPECT_TRUE(g->DateienListe()->isVisible());
  g->TBtnDateien()->click();
  EXPECT_TRUE(g->Grafik()->isVisible());

  // Read again: the nearest directory still there, and the view is there.
  g->Grafik()->setFocus();
  taste(Qt::Key_F5);
  laufAbwarten();
  stehtBei(*g, "a");
  EXPECT_FALSE(g->Hinweis()->isVisible());
  EXPECT_EQ(gezeigt(*g).count(pfad("a/b")), 0u);
  EXPECT_EQ(gezeigt(*g).at(pfad("a/d")), 3000u);
  // Above it the totals follow.
  ASSERT_TRUE(g->hoch());
  stehtBei(*g, "");
  EXPECT_EQ(g->gesamt(), 3000u);
  // The way back forgot the gone directory: back to a, no further down.
  ASSERT_TRUE(g->zurueck());
  stehtBei(*g, "a");
}

TEST_F(Tiefe, GroessteDateienUndFundlistenHaltenGenauDieseDateien) {
  // 130 files of different sizes below big/, a few elsewhere.
  std::vector<std::pair<std::string, std::size_t>> dateien;
  for (int i = 0; i < 130; ++i)
    dateien.push_back({"big/t" + std::to_string(i % 5) + "/f" + std::to_string(i), 1000 + 37 * static_cast<std::size_t>(i)});
  dateien.push_back({"klein/a", 10});
  dateien.push_back({"klein/tief/b", 20});
  dateien.push_back({"wurzeldatei", 99999});
  for (const auto& [name, groesse] : dateien) datei(name, groesse);
  frmGrafik* g = analysieren(kNachGroesse);
  ASSERT_NE(g, nullptr);

  // The largest files of a directory: the 100 largest below it, largest first.
  const auto erwartet = [&](const std::string& unter) {
    std::vector<std::pair<std::size_t, std::string>> v;
    for (const auto& [name, groesse] : dateien)
      if (unter.empty() || name.rfind(unter + "/", 0) == 0) v.push_back({groesse, pfad(name)});
    std::sort(v.begin(), v.end(), std::greater<>());
    if (v.size() > 100) v.resize(100);
    std::vector<std::string> r;
    for (const auto& [groesse, p] : v) r.push_back(p + " " + std::to_string(groesse));
    return r;
  };
  const auto gezeigteDateien = [&] {
    std::vector<std::string> r;
    for (const Dateisatz& d : g->groessteDateien()) r.push_back(d.vollerPfad() + " " + std::to_string(d.Groesse));
    return r;
  };
  g->TBtnDateien()->click();
  laufAbwarten();
  ASSERT_TRUE(g->DateienListe()->isVisible());
  EXPECT_EQ(gezeigteDateien(), erwartet(""));
  EXPECT_EQ(g->DateienListe()->model()->rowCount(), 100);
  EXPECT_EQ(g->DateienListe()->model()->index(0, 0).data().toString(), QString::fromStdString(pfad("wurzeldatei")));
  // The status pane states the files shown, and the directories again in the table.
  uint64_t summe = 0;
  for (const Dateisatz& d : g->groessteDateien()) summe += d.Groesse;
  EXPECT_EQ(haupt->statusSummeText(), Statussumme(100, summe));
  g->TBtnListe()->click();
  EXPECT_EQ(haupt->statusSummeText().toStdString(), Verzeichnissumme(g->ergebnis()));
  g->TBtnDateien()->click();
  laufAbwarten();
  // Below: what the first walk left out is read again (no wrong list).
  for (const std::string unter : {"big", "big/t3", "klein"}) {
    SCOPED_TRACE(unter);
    while (g->hoch()) {
    }
    std::string teil;
    std::istringstream stufen(unter);
    for (std::string s; std::getline(stufen, s, '/');) {
      teil += (teil.empty() ? "" : "/") + s;
      ASSERT_TRUE(g->oeffnen(*g->baum()->suchen(pfad(teil))));
    }
    laufAbwarten();
    EXPECT_EQ(gezeigteDateien(), erwartet(unter));
  }

  // As a result list: exactly those files, as records the delete takes.
  const int vorher = Listenfenster().obergrenze();
  ASSERT_TRUE(g->groessteAlsFundliste());
  laufAbwarten();
  ASSERT_EQ(Listenfenster().obergrenze(), vorher + 1);
  auto* liste = qobject_cast<frmTabelle*>(Listenfenster().fenster(vorher + 1));
  ASSERT_NE(liste, nullptr);
  EXPECT_EQ(alsMenge(liste->Fundliste()), alsMenge(g->groessteDateien()));
  EXPECT_EQ(liste->Fundliste().size(), 2u);
  EXPECT_TRUE(liste->windowTitle().contains("Größte Dateien"));

  // All files of the chosen directory: big/ from the first view's chart.
  while (g->hoch()) {
  }
  g->TBtnDateien()->click();  // back to the chart
  ASSERT_TRUE(g->Grafik()->isVisible());
  g->Grafik()->aktuellenSetzen(zeileVon(*g, "big"));
  ASSERT_EQ(g->gewaehlt(), *g->baum()->suchen(pfad("big")));
  ASSERT_TRUE(g->alleAlsFundliste());
  laufAbwarten();
  ASSERT_EQ(Listenfenster().obergrenze(), vorher + 2);
  auto* alle = qobject_cast<frmTabelle*>(Listenfenster().fenster(vorher + 2));
  ASSERT_NE(alle, nullptr);
  EXPECT_EQ(alsMenge(alle->Fundliste()), alleDateien(pfad("big")));
  EXPECT_EQ(alle->Fundliste().size(), 130u);
  for (const Dateisatz& d : alle->Fundliste()) {
    EXPECT_EQ(d.Datum.size(), 8u);
    EXPECT_EQ(d.Pfad.back(), '/');
  }
}

TEST_F(Tiefe, EinhaengepunkteZaehlenNullUndWerdenNichtBetreten) {
  datei("a/x", 100);
  datei("a/in/y", 20);
  fs::create_directories(pfad("a/in/schleife"));
  datei("b/z", 3);
  fs::create_directories(pfad("b/spiegel"));
  fs::create_directories(pfad("c"));
  fs::create_directories(pfad("t"));
  // In a child with its own mounts: the run there, its report here.
  const Kindbericht bericht = imKind([&]() -> std::string {
    alarm(60);
    if (!eigenerMountraum()) _exit(kKeinMountraum);
    const std::pair<std::string, std::string> bindungen[] = {
        {pfad("a"), pfad("b/spiegel")}, {pfad("a"), pfad("c")}, {wurzel, pfad("a/in/schleife")}};
    for (const auto& [quelle, ziel] : bindungen)
      if (mount(quelle.c_str(), ziel.c_str(), nullptr, MS_BIND, nullptr) != 0) _exit(kKeinMountraum);
    if (!kleinesDateisystem(pfad("t"), 1 << 20)) _exit(kKeinMountraum);
    {
      QFile f(QString::fromStdString(pfad("t/gross")));
      if (!f.open(QIODevice::WriteOnly) || !f.resize(500000)) _exit(kKeinMountraum);
    }
    // The window's own run (a window's event loop does not survive the
    // fork): the job's host with the tree, and the way down as the window
    // goes it.
    std::string fehler;
    const DustdirFunktionen* fn = dustdirLaden(fehler);
    if (!fn) return "no library: " + fehler;
    Anzeige pfadAnzeige, zahlAnzeige;
    Analyseauftrag lauf(*fn, wurzel, pfadAnzeige, zahlAnzeige, Analyseauftrag::kBaum);
    lauf.ausfuehren();
    const std::unique_ptr<Analysebaum> ergebnis = lauf.baumNehmen();
    if (!ergebnis) return "no tree";
    const Verzeichnisbaum& b = ergebnis->baum;
    std::ostringstream r;
    const auto zeigen = [&](Verzeichnisbaum::Index k) {
      r << b.pfad(k).substr(wurzel.size()) << ":";
      std::set<std::string> kinder;  // by name: the listing order is the file system's
      for (Verzeichnisbaum::Index c : b.kinder(k))
        kinder.insert(" " + b.pfad(c).substr(wurzel.size()) + "=" + std::to_string(b.gesamt(c)) +
                      ((b.merkmale(c) & Verzeichnisbaum::kNichtBetreten) ? "!" : ""));
      for (const std::string& z : kinder) r << z;
      r << "\n";
    };
    zeigen(0);
    zeigen(*b.suchen(pfad("b")));
    zeigen(*b.suchen(pfad("a/in")));
    zeigen(*b.suchen(pfad("a/in/schleife")));
    r << "gesamt " << lauf.gesamt() << " " << b.gesamt(0) << "\n";
    return r.str();
  });
  if (bericht.code == kKeinMountraum) GTEST_SKIP() << "no mount namespace for bind mounts";
  ASSERT_EQ(bericht.code, 0) << bericht.text;
  // Directly below the analysed directory a mount point is known before it
  // is opened (not entered: refused); deeper, it is opened, found to be
  // another mount and listed empty.
  EXPECT_EQ(bericht.text,
            ": /a=120 /b=3 /c=0! /t=0!\n"
            "/b: /b/spiegel=0\n"
            "/a/in: /a/in/schleife=0\n"
            "/a/in/schleife:\n"
            "gesamt 123 123\n");
}

// A list opened from the analysis is deleted as any list: the user's
// confirmation asked, a file of an installed package refused, its
// neighbour gone.
TEST_F(Tiefe, DieFundlisteLoeschtMitBestaetigungUndPaketschutz) {
  fs::create_directories(pfad("usr/lib/paket"));
  test::Paketdatenbank db(pfad("dpkg"));
  db.liste("python3-foo", {pfad("usr/lib/paket"), pfad("usr/lib/paket/modul.py")});
  setzePaketquellen(db.quellen());
  datei("usr/lib/paket/modul.py", 700);
  datei("usr/lib/paket/nachbar.bak", 500);
  datei("usr/anderes", 5);
  frmGrafik* g = analysieren();
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->zeileOeffnen(zeileVon(*g, "usr")));
  ASSERT_TRUE(g->zeileOeffnen(zeileVon(*g, "usr/lib")));
  g->Grafik()->aktuellenSetzen(zeileVon(*g, "usr/lib/paket"));
  const int vorher = Listenfenster().obergrenze();
  ASSERT_TRUE(g->alleAlsFundliste());
  laufAbwarten();
  auto* liste = qobject_cast<frmTabelle*>(Listenfenster().fenster(vorher + 1));
  ASSERT_NE(liste, nullptr);
  EXPECT_EQ(alsMenge(liste->Fundliste()), alleDateien(pfad("usr/lib/paket")));
  EXPECT_EQ(liste->windowTitle(), "Suchergebnis: Alle Dateien unter " + QString::fromStdString(pfad("usr/lib/paket")));

  zustand().AskDelMode = 1;  // one question before the run
  zustand().Paketschutz = true;
  zustand().Papierkorb = false;
  meldungsprotokollLeeren();
  antworteMeldungen([](const Meldungsanfrage& a) { return a.knoepfe == MeldungKnoepfe::Ok ? Antwort::Ok : Antwort::Ja; });
  Loeschlauf(*liste);
  laufAbwarten();
  ereignisseVerarbeiten();
  EXPECT_TRUE(fs::exists(pfad("usr/lib/paket/modul.py")));
  EXPECT_FALSE(fs::exists(pfad("usr/lib/paket/nachbar.bak")));
  QStringList texte;
  for (const auto& m : protokollierteMeldungen()) texte << m.text;
  EXPECT_GE(texte.size(), 3) << texte.join(" | ").toStdString();
  EXPECT_EQ(texte.filter("gehört zum Paket python3-foo").size(), 1) << texte.join(" | ").toStdString();
  EXPECT_EQ(texte.filter("1 Datei gelöscht!").size(), 1) << texte.join(" | ").toStdString();
  setzePaketquellen(std::nullopt);
}

// Pictures of every view, light and dark, for looking at them: only with
// DUST_BILDER naming a directory (under Xvfb the real platform paints).
TEST_F(Tiefe, BilderJederAnsicht) {
  const QByteArray ziel = qgetenv("DUST_BILDER");
  if (ziel.isEmpty()) GTEST_SKIP() << "DUST_BILDER names no directory for the pictures";
  const char* oben[] = {"Dokumente", "Bilder", "Musik", "Videos", "Downloads", ".cache", "Projekte"};
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 6; ++j)
      for (int k = 0; k < 3; ++k)
        datei(std::string(oben[i]) + "/Ordner " + std::to_string(j) + "/Teil " + std::to_string(k) + "/datei" +
                  std::to_string(k) + ".bin",
              static_cast<std::size_t>((i + 1) * (j + 2) * (k + 1)) * 40000);
  haupt->resize(1100, 760);
  haupt->show();
  frmGrafik* g = analysieren(kNachGroesse);
  ASSERT_NE(g, nullptr);
  auto* sw = qobject_cast<QMdiSubWindow*>(g->parentWidget());
  ASSERT_NE(sw, nullptr);
  sw->showMaximized();
  fs::remove_all(pfad("Musik/Ordner 1"));
  const QPalette hell = QApplication::palette();
  QPalette dunkel;
  const QColor fenster(49, 54, 59), text(239, 240, 241), basis(35, 38, 41);
  dunkel.setColor(QPalette::Window, fenster);
  dunkel.setColor(QPalette::WindowText, text);
  dunkel.setColor(QPalette::Base, basis);
  dunkel.setColor(QPalette::AlternateBase, fenster);
  dunkel.setColor(QPalette::Text, text);
  dunkel.setColor(QPalette::Button, fenster);
  dunkel.setColor(QPalette::ButtonText, text);
  dunkel.setColor(QPalette::Highlight, QColor(61, 174, 233));
  dunkel.setColor(QPalette::HighlightedText, QColor(20, 20, 20));
  const auto bild = [&](const QString& name) {
    ereignisseVerarbeiten(200);
    EXPECT_TRUE(haupt->grab().save(QString::fromLocal8Bit(ziel) + "/" + name + ".png"));
  };
  for (int d = 0; d < 2; ++d) {
    QApplication::setPalette(d ? dunkel : hell);
    const QString art = d ? "dunkel" : "hell";
    while (g->hoch()) {
    }
    bild("grafik-" + art);
    ASSERT_TRUE(g->zeileOeffnen(0));
    g->Grafik()->aktuellenSetzen(1);
    bild("grafik-tiefer-" + art);
    g->TBtnListe()->click();
    bild("tabelle-" + art);
    g->TBtnKacheln()->click();
    g->hoch();
    bild("kacheln-" + art);
    g->TBtnDateien()->click();
    laufAbwarten();
    bild("dateien-" + art);
    g->TBtnDateien()->click();
    // A directory gone since the walk.
    while (g->hoch()) {
    }
    ASSERT_TRUE(g->oeffnen(*g->baum()->suchen(pfad("Musik"))));
    ASSERT_TRUE(g->oeffnen(*g->baum()->suchen(pfad("Musik/Ordner 1"))));
    bild("veraltet-" + art);
  }
  QApplication::setPalette(hell);
}

}  // namespace
}  // namespace dust::test
