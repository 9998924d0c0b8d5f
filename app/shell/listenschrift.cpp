// Placeholder until the list font command lands.
#include "app/shell/listenschrift.h"

#include <QAbstractItemView>

#include "app/shell/programmzustand.h"

namespace dust {
// Built anew from the program state on each call; nonzero fett or kursiv switches the style on.
QFont Listenschriftart() {
  const auto& s = zustand().Schrift;
  QFont f(s.name, s.groesse);
  f.setBold(s.fett != 0);
  f.setItalic(s.kursiv != 0);
  return f;
}
void ListenschriftSetzen(QAbstractItemView* t) {
  // A later change of the state reaches the view only through another call.
  if (t) t->setFont(Listenschriftart());
}
bool IstDruckerschrift(const QString&) { return true; }
void SchriftartDerListenBefehl(QWidget*) {}
QStringList Druckerschriften() { return {}; }
void setzeSchriftDialogBeantworter(SchriftDialogBeantworter) {}
void setzeDruckerschriften(std::optional<QStringList>) {}
}  // namespace dust
