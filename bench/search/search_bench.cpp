// SPDX-License-Identifier: GPL-3.0-or-later
// search-bench TREEDIR CATEGORY [OWN-EXTENSIONS | NUMBER] [RUNS]
//
// Runs the program's real search offscreen: the search dialog is confirmed
// with TREEDIR as the one drive and the category index CATEGORY (5 uses the
// comma-separated OWN-EXTENSIONS as Indexliste, 7 and 8 take NUMBER as
// their MB or days), then Suchlauf fills a list
// window. Each round also times one bare GETFILES call with a trivial host in
// the same process and cache state, over a record array of the search's
// own capacity, so that both store the same records. The search runs once
// with the files of installed packages protected (the default) and once
// without; the package index is also timed on its own. Prints the medians and their ratios.
// With SEARCH_BENCH_LIST=FILE the records of the last protected run go to
// FILE, those of the last unprotected one to FILE.ohne and those of the last
// first search to FILE.erste, one full path a line (the bytes as the file
// system gives them).
#include <QApplication>
#include <QEventLoop>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/jobs/auftrag.h"
#include "app/lists/frmtabelle.h"
#include "app/search/frmsuchunbenutztedateien.h"
#include "app/search/suchauftrag.h"
#include "app/search/suchlauf.h"
#include "app/search/suchlogik.h"
#include "app/common/einstellungen.h"
#include "app/common/meldung.h"
#include "app/common/programmzustand.h"
#include "platform/dustlib.h"
#include "platform/paketdateien.h"

namespace {

using Uhr = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The least a host can do: keep the records, ignore the displays. Its array
// holds as many records as the search run's.
constexpr int kKapazitaet = dust::Suchauftrag::kKapazitaet;
struct BlosserHost {
  std::vector<std::string> namen;
};
const char* stringText(void*, const void* s) { return static_cast<const std::string*>(s)->c_str(); }
void arrayBounds(void*, const void*, int, int16_t* u, int16_t* o) {
  *u = 0;
  *o = static_cast<int16_t>(kKapazitaet - 1);
}
int32_t storeRecord(void* h, void*, int32_t k, const DustRecord* r) {
  auto* host = static_cast<BlosserHost*>(h);
  if (k < 1 || k > kKapazitaet) return 0;
  host->namen[static_cast<std::size_t>(k - 1)].assign(r->dir, r->dir_len).append(r->name, r->name_len);
  return 1;
}
void setText(void*, void*, const char*) {}

}  // namespace

// The smallest or largest ratio a[i] / b[i] of one round.
double spanne(const std::vector<double>& a, const std::vector<double>& b, bool groesste) {
  double e = groesste ? 0 : 1e300;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (b[i] > 0) e = groesste ? std::max(e, a[i] / b[i]) : std::min(e, a[i] / b[i]);
  return e;
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: search-bench TREEDIR CATEGORY [OWN-EXTENSIONS] [RUNS]\n");
    return 2;
  }
  const std::string baum = argv[1];
  const int kategorie = std::atoi(argv[2]);
  const QString eigene = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
  const int runden = argc > 4 ? std::max(1, std::atoi(argv[4])) : 9;

  QTemporaryDir tmp;
  dust::setzeEinstellungsdatei(tmp.path() + QStringLiteral("/dustbane.INI"));
  dust::setzeMeldungsbeantworter([](const dust::Meldungsanfrage& a) {
    std::fprintf(stderr, "message: %s\n", a.text.toLocal8Bit().constData());
    return dust::Antwort::Nein;
  });
  dust::setzeLaufwerkstabelle(std::vector<dust::Laufwerk>{{baum, dust::kTypFest}});
  // For "Große Dateien" and "Alte Dateien" the third argument is their number (MB, days).
  if (kategorie == dust::kKategorieGross && !eigene.isEmpty()) dust::zustand().GrossMB = eigene.toInt();
  else if (kategorie == dust::kKategorieAlt && !eigene.isEmpty()) dust::zustand().AltTage = eigene.toInt();
  else if (!eigene.isEmpty()) dust::zustand().Indexliste = eigene.split(QLatin1Char(','));
  // The cache category searches the cache whatever the drive: here the tree.
  if (kategorie == dust::kKategorieZwischenspeicher) qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(baum));

  std::string fehler;
  const dust::DustfileFunktionen* fn = dust::dustfileLaden(fehler);
  if (!fn) {
    std::fprintf(stderr, "search-bench: %s\n", fehler.c_str());
    return 1;
  }

  auto* dlg = new dust::frmSuchUnbenutzteDateien;
  dlg->CBSuchennach()->setCurrentIndex(kategorie);
  dlg->lstDrive()->setCurrentIndex(1);
  dlg->BtnOk()->click();
  // The collector's pattern (the criterion of a classic category).
  const std::string kriterium = dlg->anfrage().muster.toStdString();

  std::vector<double> suchlauf, ohneSchutz, index;
  std::vector<double> bloss, ausDatei, ersterLauf;
  std::size_t treffer = 0, trefferOhne = 0, blossTreffer = 0;
  const QByteArray listendatei = qgetenv("SEARCH_BENCH_LIST");
  for (int r = 0; r <= runden; ++r) {  // round 0 warms the caches
    BlosserHost host;
    host.namen.resize(kKapazitaet);
    const DustHostServices dienste{stringText, arrayBounds, storeRecord, setText};
    uint64_t summe = 0;
    std::string pfad, zahl;
    auto t0 = Uhr::now();
    blossTreffer = static_cast<std::size_t>(
        fn->GetFiles(&dienste, &host, &baum, nullptr, &kriterium, &pfad, &zahl, 0, &summe));
    auto t1 = Uhr::now();

    // The same search without and with the package files protected (in
    // turns first, so that neither gains from the other's warm caches), and
    // protected once more with the program's index not read yet: the search
    // right after the program started, which reads it from the kept file.
    double dauer[3] = {0, 0, 0};
    const int folge[2][3] = {{0, 1, 2}, {1, 0, 2}};
    for (const int art : folge[r % 2]) {
      const bool schutz = art != 0;
      if (art == 2) dust::Paketindex::vergessen();
      dust::zustand().Paketschutz = schutz;
      dust::frmTabelle fenster(1, 3);
      auto t2 = Uhr::now();
      dust::Suchlauf(fenster, dlg->anfrage());
      if (dust::Auftrag::aktiver()) {
        // The walk goes on the job's thread; the list is filled when the window says so.
        QEventLoop warten;
        QObject::connect(&fenster, &dust::frmTabelle::geladen, &warten, &QEventLoop::quit);
        warten.exec();
      }
      auto t3 = Uhr::now();
      (schutz ? treffer : trefferOhne) = fenster.Fundliste().size();
      if (!listendatei.isEmpty() && r == runden) {
        const char* endung = art == 0 ? ".ohne" : art == 2 ? ".erste" : "";
        std::ofstream aus(listendatei.toStdString() + endung, std::ios::binary | std::ios::trunc);
        for (const dust::Dateisatz& s : fenster.Fundliste()) aus << s.Pfad << s.Name << '\n';
      }
      dauer[art] = std::chrono::duration<double, std::milli>(t3 - t2).count();
      QCoreApplication::processEvents();
    }
    dust::Paketquellen ohneDatei = dust::paketquellen();
    ohneDatei.zwischenspeicher.clear();
    auto t4 = Uhr::now();
    const dust::Paketdateien gelesen = dust::Paketdateien::lesen(ohneDatei);
    auto t5 = Uhr::now();
    const dust::Paketdateien gespeichert = dust::Paketdateien::lesen();
    auto t6 = Uhr::now();
    if (r == 0) continue;
    bloss.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    ohneSchutz.push_back(dauer[0]);
    suchlauf.push_back(dauer[1]);
    ersterLauf.push_back(dauer[2]);
    index.push_back(std::chrono::duration<double, std::milli>(t5 - t4).count());
    ausDatei.push_back(std::chrono::duration<double, std::milli>(t6 - t5).count());
  }
  dust::SuchdialogSchliessen();
  const dust::Paketdateien paketdateien = dust::Paketdateien::lesen();

  const double s = median(suchlauf), o = median(ohneSchutz), b = median(bloss), i = median(index);
  std::printf("criterion \"%s\": %zu records, %zu without protection (bare GETFILES %zu)\n", kriterium.c_str(),
              treffer, trefferOhne, blossTreffer);
  std::printf("  search run, packages protected  median %8.1f ms (%zu package files left out)\n", s,
              trefferOhne - std::min(trefferOhne, treffer));
  std::printf("  search run, unprotected         median %8.1f ms\n", o);
  std::printf("  bare GETFILES                   median %8.1f ms (same process)\n", b);
  std::printf("  package index alone             median %8.1f ms (%zu paths of %zu packages)\n", i,
              paketdateien.anzahl(), paketdateien.paketanzahl());
  std::printf("  package index from its kept file median %8.1f ms\n", median(ausDatei));
  std::printf("  search run, protected, index not yet read (first search of the program) median %8.1f ms\n",
              median(ersterLauf));
  std::printf("  ratio protected / unprotected     %.2f  [%.2f-%.2f over the rounds] (goal <= 1.05)\n", o > 0 ? s / o : 0.0,
              spanne(suchlauf, ohneSchutz, false), spanne(suchlauf, ohneSchutz, true));
  std::printf("  ratio first protected search / unprotected %.2f\n", o > 0 ? median(ersterLauf) / o : 0.0);
  if (trefferOhne != blossTreffer)
    std::printf("  NOT LIKE WITH LIKE: the unprotected search kept %zu records, the bare call %zu\n", trefferOhne,
                blossTreffer);
  std::printf("  ratio unprotected / bare GETFILES %.2f  (goal <= 1.20)\n", b > 0 ? o / b : 0.0);
  std::printf("  ratio protected / bare GETFILES   %.2f\n", b > 0 ? s / b : 0.0);
  std::printf("search-run-ms %.3f\n", s);
  return 0;
}
