// Program start: application object, translations, splash, main window.
#pragma once

class QApplication;

namespace dust {
int Programmstart(int argc, char** argv);
// Loads Qt's German translations into the application.
void QtUebersetzungLaden(QApplication& app);
}  // namespace dust
