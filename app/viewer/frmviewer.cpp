#include "app/viewer/frmviewer.h"

namespace dust {
bool ViewerVorhanden() { return false; }  // placeholder
void DateiAnzeigen(const QByteArray&, QWidget*) {}
}  // namespace dust
