// SPDX-License-Identifier: GPL-3.0-or-later
// Program start: application object, translations, splash, main window.
#pragma once

class QApplication;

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
void QtUebersetzungLaden(QApplication& app);
}  // namespace dust
