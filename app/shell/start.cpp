// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/start.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "app/lists/listendatei.h"
#include "app/shell/frmmain.h"
#include "app/shell/frmstart.h"
#include "app/common/hilfsmittel.h"
#include "app/common/meldung.h"
#include "app/common/programmzustand.h"
#include "platform/paketdateien.h"

namespace dust {

// Qt's own texts (buttons, file, font and print dialogs) in German, whatever the locale.
void QtUebersetzungLaden(QCoreApplication& app) {
  auto* qt = new QTranslator(&app);
  const QString ort = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (qt->load(QStringLiteral("qtbase_de"), ort) || qt->load(QStringLiteral("qt_de"), ort))
    app.installTranslator(qt);
  else
    delete qt;
}

void DeutschesGebietsschemaVorgeben() {
  // The variables Qt reads for the system locale (LC_ALL beats the single
  // categories, LANGUAGE refines LC_MESSAGES and LANG).
  static const char* const kVariablen[] = {"LC_ALL",     "LANG",           "LANGUAGE",  "LC_MESSAGES",
                                           "LC_NUMERIC", "LC_TIME",        "LC_MONETARY",
                                           "LC_COLLATE", "LC_MEASUREMENT"};
  std::vector<std::pair<const char*, std::optional<QByteArray>>> vorher;
  for (const char* v : kVariablen)
    vorher.emplace_back(v, qEnvironmentVariableIsSet(v) ? std::optional<QByteArray>(qgetenv(v)) : std::nullopt);
  for (const char* v : kVariablen) qunsetenv(v);
  const QByteArray deutsch("de_DE.UTF-8");
  for (const char* v : {"LANG", "LC_MESSAGES", "LC_NUMERIC", "LC_TIME", "LC_MONETARY", "LC_COLLATE", "LC_MEASUREMENT"})
    qputenv(v, deutsch);
  (void)QLocale::system();  // read now, while the environment says German
  for (const auto& [v, wert] : vorher) {
    if (wert)
      qputenv(v, *wert);
    else
      qunsetenv(v);
  }
}

void AnwendungEinrichten(QApplication& app) {
  QApplication::setApplicationName(QStringLiteral("dustbane"));
  QApplication::setApplicationVersion(QStringLiteral(DUST_VERSION));
  // No application display name: on X11 and Wayland Qt would append it to
  // every caption ("Suche: ... — Dustbane!"); the program sets its captions itself.
  // Ties the windows to the installed desktop entry (its icon and name in the shell).
  QGuiApplication::setDesktopFileName(QStringLiteral("de.dustbane.Dustbane"));
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  QtUebersetzungLaden(app);
  QApplication::setWindowIcon(QIcon(Programmbild(QStringLiteral("icon"))));
}

Befehlszeile BefehlszeileLesen(const QStringList& argumente, bool nurAuskunft) {
  QCommandLineParser leser;
  leser.setApplicationDescription(QStringLiteral("Sucht Dateien, die niemand mehr braucht, und räumt die Festplatte auf."));
  const QCommandLineOption hilfe = leser.addHelpOption();
  const QCommandLineOption version = leser.addVersionOption();
  leser.addPositionalArgument(QStringLiteral("liste"),
                              QStringLiteral("Gespeicherte Suchliste (.dlf), jede in einem eigenen Listenfenster."),
                              QStringLiteral("[liste …]"));
  Befehlszeile b;
  // An unknown option is still an error when only help and version are asked
  // for, but it does not hide them: the parser records the known options all the same.
  const bool gelesen = leser.parse(argumente);
  // Qt's own options are listed by Qt alone, which prints them and ends the
  // program: the GUI application's, so not before it exists.
  if (!nurAuskunft && gelesen && leser.isSet(QStringLiteral("help-all"))) leser.process(argumente);
  if (!gelesen && !nurAuskunft) {
    b.ausgabe = leser.errorText() + u'\n';
    b.ende = 1;
  } else if (leser.isSet(hilfe)) {
    b.ausgabe = leser.helpText();
    b.ende = 0;
  } else if (leser.isSet(version)) {
    b.ausgabe = QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n';
    b.ende = 0;
  } else {
    b.listen = leser.positionalArguments();
  }
  return b;
}

namespace {
void ausgeben(const Befehlszeile& b) {
  std::fputs(b.ausgabe.toLocal8Bit().constData(), b.ende == 0 ? stdout : stderr);
}
}  // namespace

// "--help" and "--version" answer wherever the program runs (ssh, scripts,
// package tests): read before the GUI application connects to a display.
// Qt's own options (-platform ...) are unknown here; they do not matter for these two.
std::optional<Befehlszeile> AuskunftOhneAnzeige(int argc, char** argv) {
  int n = argc;
  QCoreApplication kern(n, argv);
  QCoreApplication::setApplicationName(QStringLiteral("dustbane"));
  QCoreApplication::setApplicationVersion(QStringLiteral(DUST_VERSION));
  QtUebersetzungLaden(kern);
  Befehlszeile b = BefehlszeileLesen(QCoreApplication::arguments(), true);
  if (b.ende == 0) return b;
  return std::nullopt;
}

int Programmstart(int argc, char** argv) {
  DeutschesGebietsschemaVorgeben();
  if (const std::optional<Befehlszeile> auskunft = AuskunftOhneAnzeige(argc, argv)) {
    ausgeben(*auskunft);
    return auskunft->ende;
  }
  QApplication app(argc, argv);
  AnwendungEinrichten(app);
  const Befehlszeile befehlszeile = BefehlszeileLesen(QCoreApplication::arguments());
  if (befehlszeile.ende >= 0) {
    ausgeben(befehlszeile);
    return befehlszeile.ende;
  }

  // 1. The splash, painted before anything else is built.
  auto* start = new frmStart;
  start->show();
  start->raise();
  app.processEvents();
  start->repaint();
  app.processEvents();

  // 2. The main window, which reads the start-up settings.
  frmMain haupt;
  QObject::connect(&haupt, &frmMain::beendet, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  // The session ends: close without question and without saving.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &haupt, [&haupt] { haupt.systemBeenden(); });

  // 3. Hourglass, main window, splash gone.
  {
    Sanduhr sanduhr;
    haupt.show();
    start->close();
    delete start;
  }
  // A save that a kill interrupted while it rewrote a file in place: its old
  // content goes back, and the user hears of it over the main window.
  QTimer::singleShot(0, &haupt, [] { UnterbrocheneSpeicherungenMelden(); });
  // The package index, read now in the background (from the copy kept
  // between runs when the database has not changed): the first search then
  // finds it there instead of waiting for it.
  if (zustand().Paketschutz) Paketindex::vorlesen();
  // 4. The lists named on the command line, once the event loop runs.
  if (!befehlszeile.listen.isEmpty())
    QTimer::singleShot(0, &haupt, [&haupt, listen = befehlszeile.listen] { haupt.ListendateienOeffnen(listen); });
  return app.exec();
}

}  // namespace dust
