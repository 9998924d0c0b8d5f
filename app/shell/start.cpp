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

namespace dust {

// Qt's own texts (buttons, file, font and print dialogs) in German, whatever the locale.
void QtUebersetzungLaden(QApplication& app) {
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

Befehlszeile BefehlszeileLesen(const QStringList& argumente) {
  QCommandLineParser leser;
  leser.setApplicationDescription(QStringLiteral("Sucht Dateien, die niemand mehr braucht, und räumt die Festplatte auf."));
  const QCommandLineOption hilfe = leser.addHelpOption();
  const QCommandLineOption version = leser.addVersionOption();
  leser.addPositionalArgument(QStringLiteral("liste"),
                              QStringLiteral("Gespeicherte Suchliste (.dlf), jede in einem eigenen Listenfenster."),
                              QStringLiteral("[liste …]"));
  Befehlszeile b;
  if (!leser.parse(argumente)) {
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

int Programmstart(int argc, char** argv) {
  DeutschesGebietsschemaVorgeben();
  QApplication app(argc, argv);
  AnwendungEinrichten(app);
  const Befehlszeile befehlszeile = BefehlszeileLesen(QCoreApplication::arguments());
  if (befehlszeile.ende >= 0) {
    std::fputs(befehlszeile.ausgabe.toLocal8Bit().constData(), befehlszeile.ende == 0 ? stdout : stderr);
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
  // 4. The lists named on the command line, once the event loop runs.
  if (!befehlszeile.listen.isEmpty())
    QTimer::singleShot(0, &haupt, [&haupt, listen = befehlszeile.listen] { haupt.ListendateienOeffnen(listen); });
  return app.exec();
}

}  // namespace dust
