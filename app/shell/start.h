// SPDX-License-Identifier: GPL-3.0-or-later
// Program start: application object, translations, splash, main window.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QApplication;
class QCoreApplication;

namespace dust {
int Programmstart(int argc, char** argv);
// Qt's formats (the dates and sizes of the file, font and print dialogs) follow
// the system locale, which Qt reads once from the environment: this makes it
// German whatever the user's locale. Must run before the application object
// exists; the environment itself (and with it the C library and every child
// process) stays as the user set it.
void DeutschesGebietsschemaVorgeben();
// Application name, German default locale, Qt's German texts, program icon.
void AnwendungEinrichten(QApplication& app);
// Loads Qt's German translations into the application.
void QtUebersetzungLaden(QCoreApplication& app);

// The command line after Qt has taken its own options: list files to open,
// or a text to print and an exit code (help, version, a wrong option).
struct Befehlszeile {
  QStringList listen;
  QString ausgabe;
  int ende = -1;  // >= 0: print `ausgabe` (stdout for 0, else stderr) and end with it
};
// With `nurAuskunft`, only help and version are answered and a wrong option
// is passed over (it may be one of Qt's own, which only the GUI application takes).
Befehlszeile BefehlszeileLesen(const QStringList& argumente, bool nurAuskunft = false);
// Help or version read from argv under a core application, without a display;
// nullopt when the command line asks for neither (the GUI start goes on).
std::optional<Befehlszeile> AuskunftOhneAnzeige(int argc, char** argv);
}  // namespace dust
