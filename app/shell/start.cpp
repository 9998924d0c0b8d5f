#include "app/shell/start.h"

#include <QApplication>

#include "app/shell/frmmain.h"

namespace dust {
// Placeholder start until the splash and the real main window land.
int Programmstart(int argc, char** argv) {
  QApplication app(argc, argv);
  frmMain w;
  w.show();
  return app.exec();
}
}  // namespace dust
