// SPDX-License-Identifier: GPL-3.0-or-later
// search-bench TREEDIR CATEGORY [OWN-EXTENSIONS] [RUNS]
//
// Runs the program's real search offscreen: the search dialog is confirmed
// with TREEDIR as the one drive and the category index CATEGORY (5 uses the
// comma-separated OWN-EXTENSIONS as Indexliste), then Suchlauf fills a list
// window. Each round also times one bare GETFILES call with a trivial host in
// the same process and cache state, over a record array of the search's own
// capacity, so that both store the same records. Prints the medians and
// their ratio.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/lists/frmtabelle.h"
#include "app/search/frmsuchunbenutztedateien.h"
#include "app/search/suchauftrag.h"
#include "app/search/suchlauf.h"
#include "app/search/suchlogik.h"
#include "app/shell/einstellungen.h"
#include "app/shell/meldung.h"
#include "app/shell/programmzustand.h"
#include "platform/dustlib.h"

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
void storeRecord(void* h, void*, int32_t k, const DustRecord* r) {
  auto* host = static_cast<BlosserHost*>(h);
  if (k < 1 || k > kKapazitaet) return;
  host->namen[static_cast<std::size_t>(k - 1)].assign(r->dir, r->dir_len).append(r->name, r->name_len);
}
void setText(void*, void*, const char*) {}

}  // namespace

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
  if (!eigene.isEmpty()) dust::zustand().Indexliste = eigene.split(QLatin1Char(','));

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
  const std::string kriterium = dlg->kriterium().toStdString();

  std::vector<double> suchlauf, bloss;
  std::size_t treffer = 0, blossTreffer = 0;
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

    dust::frmTabelle fenster(1, 3);
    auto t2 = Uhr::now();
    dust::Suchlauf(fenster);
    auto t3 = Uhr::now();
    treffer = fenster.Fundliste.size();
    QCoreApplication::processEvents();
    if (r == 0) continue;
    bloss.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    suchlauf.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
  }
  dust::SuchdialogSchliessen();

  const double s = median(suchlauf), b = median(bloss);
  std::printf("criterion \"%s\": %zu records (bare GETFILES %zu)\n", kriterium.c_str(), treffer, blossTreffer);
  std::printf("  search run     median %8.1f ms\n", s);
  std::printf("  bare GETFILES  median %8.1f ms (same process)\n", b);
  if (treffer != blossTreffer)
    std::printf("  NOT LIKE WITH LIKE: the search kept %zu records, the bare call %zu\n", treffer, blossTreffer);
  std::printf("  ratio search run / bare GETFILES  %.2f  (goal <= 1.20)\n", b > 0 ? s / b : 0.0);
  std::printf("search-run-ms %.3f\n", s);
  return 0;
}
