// SPDX-License-Identifier: GPL-3.0-or-later
// delete-bench LISTFILE
//
// Loads the NUL-separated absolute paths of LISTFILE into a list window of
// the real main window, offscreen, and runs the program's delete run on all
// of them with the confirmation mode "Keine Abfrage". Prints the run's time
// (list window already filled, final message answered at once) and what an
// observer ticking every 10 ms saw: how often the progress window showed a
// new name and the longest pause between two turns of the event loop, which
// bounds how long a cancel waits.
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/jobs/auftrag.h"
#include "app/lists/frmstatusloeschen.h"
#include "app/lists/frmtabelle.h"
#include "app/lists/loeschen.h"
#include "app/common/einstellungen.h"
#include "app/shell/frmmain.h"
#include "app/common/meldung.h"
#include "app/common/programmzustand.h"
#include "platform/zeitstempel.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: delete-bench LISTFILE\n");
    return 2;
  }
  QFile liste(QFile::decodeName(argv[1]));
  if (!liste.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "delete-bench: cannot read %s\n", argv[1]);
    return 1;
  }
  const QByteArray inhalt = liste.readAll();

  QTemporaryDir tmp;
  dust::setzeEinstellungsdatei(tmp.path() + QStringLiteral("/dustbane.INI"));
  QString schluss;
  int fehler = 0;
  dust::setzeMeldungsbeantworter([&](const dust::Meldungsanfrage& a) {
    if (a.symbol == dust::MeldungSymbol::Information) ++fehler;
    else schluss = a.text;
    return dust::Antwort::Ok;
  });
  dust::frmMain haupt;
  haupt.show();
  QCoreApplication::processEvents();
  dust::zustand().AskDelMode = 0;

  dust::frmTabelle* fenster = dust::NeueListeMit(3, [&](dust::frmTabelle& f) {
    std::vector<dust::Dateisatz> saetze;
    for (const QByteArray& pfad : inhalt.split('\0')) {
      if (pfad.isEmpty()) continue;
      const qsizetype schnitt = pfad.lastIndexOf('/');
      // As the search lists them: size, time and identity of each file, which
      // the run compares before each removal.
      struct stat st {};
      if (::lstat(pfad.constData(), &st) != 0) continue;
      dust::Dateisatz s{pfad.mid(schnitt + 1).toStdString(), pfad.left(schnitt + 1).toStdString(),
                        uint64_t(st.st_size), "", ""};
      char datum[8], uhrzeit[5];
      dust::zeitstempelTexte(st.st_mtim.tv_sec, datum, uhrzeit);
      s.Datum.assign(datum, 8);
      s.Uhrzeit.assign(uhrzeit, 5);
      s.Kennung = dust::Dateikennung{uint64_t(st.st_dev), uint64_t(st.st_ino),
                                     int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
      saetze.push_back(std::move(s));
    }
    f.modell().anhaengen(std::move(saetze));
  });
  if (!fenster) return 1;
  const std::size_t anzahl = fenster->Fundliste().size();
  QCoreApplication::processEvents();

  QElapsedTimer uhr;
  qint64 letzterTick = -1, laengstePause = 0;
  int namen = 0;
  QString zuletzt;
  QTimer beobachter;
  beobachter.setInterval(10);
  // Pauses count between two ticks that both saw the progress window with a
  // name: while files are being removed, not while windows open or close.
  QObject::connect(&beobachter, &QTimer::timeout, [&] {
    const qint64 jetzt = uhr.elapsed();
    dust::frmStatusLoeschen* status = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* s = qobject_cast<dust::frmStatusLoeschen*>(w); s && s->isVisible() && !s->dateiname().isEmpty())
        status = s;
    if (!status) {
      letzterTick = -1;
      return;
    }
    if (letzterTick >= 0) laengstePause = std::max(laengstePause, jetzt - letzterTick);
    letzterTick = jetzt;
    if (status->dateiname() != zuletzt) {
      zuletzt = status->dateiname();
      ++namen;
    }
  });
  beobachter.start();
  uhr.start();
  dust::Loeschlauf(*fenster);
  // The run goes on its own thread; it has ended once no job runs any more.
  // Told by the job itself: a timer polling for it would wake the window
  // thread a thousand times a second, a cost of the driver on few cores.
  QEventLoop warten;
  bool zuEnde = false;
  dust::Auftrag::nachLauf([&] {
    zuEnde = true;
    warten.quit();
  });
  if (!zuEnde) warten.exec();
  const double ms = static_cast<double>(uhr.nsecsElapsed()) / 1e6;
  beobachter.stop();

  std::printf("files %zu, errors %d, final message \"%s\"\n", anzahl, fehler, schluss.toUtf8().constData());
  std::printf("names seen by a 10 ms observer: %d (%.0f per second); longest pause of the event loop while removing %lld ms\n",
              namen, ms > 0 ? namen * 1000.0 / ms : 0.0, static_cast<long long>(laengstePause));
  std::printf("delete-run-ms %.3f\n", ms);
  return 0;
}
