// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/gebietsschemaprobe.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>
#include <QTextStream>

#include "app/shell/start.h"

namespace dust::test {

int gebietsschemaprobe(int argc, char** argv) {
  DeutschesGebietsschemaVorgeben();
  // As the program starts: the command line is read once before the GUI application.
  if (AuskunftOhneAnzeige(argc, argv)) return 1;
  QApplication app(argc, argv);
  AnwendungEinrichten(app);
  const QFileInfo datei(qEnvironmentVariable(kGebietsschemaprobe));
  QFileSystemModel modell;
  modell.setRootPath(datei.absolutePath());
  QModelIndex i = modell.index(datei.absoluteFilePath());
  // The model fetches the details in a thread of its own.
  for (QDeadlineTimer ende(10000); !ende.hasExpired() && modell.data(i.siblingAtColumn(1)).toString().isEmpty();) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    i = modell.index(datei.absoluteFilePath());
  }
  QTextStream aus(stdout);
  aus << QLocale::system().name() << '\n'
      << modell.data(i.siblingAtColumn(1)).toString() << '\n'
      << modell.data(i.siblingAtColumn(3)).toString() << '\n'
      << qEnvironmentVariable("LC_ALL") << '\n'
      << qEnvironmentVariable("LANG") << '\n';
  return 0;
}

}  // namespace dust::test
