#include "app/search/frmsuchunbenutztedateien.h"

namespace dust {
bool SuchdialogAusfuehren(QWidget*) { return false; }  // placeholder
void SuchdialogSchliessen() {}
}  // namespace dust
