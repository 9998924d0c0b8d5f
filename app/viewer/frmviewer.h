// The file viewer.
#pragma once

#include <QByteArray>

class QWidget;

namespace dust {
// True once the viewer exists; until then the view action only checks the file.
bool ViewerVorhanden();
// Shows the file at the exact path (raw bytes) modally over the main window.
void DateiAnzeigen(const QByteArray& pfad, QWidget* besitzer);
}  // namespace dust
