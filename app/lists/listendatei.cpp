#include "app/lists/listendatei.h"

namespace dust {
bool ListendateiSignaturOk(const QString&) { return false; }  // placeholder
bool ListeSpeichern(frmTabelle&, const QString&) { return false; }
bool ListeLaden(frmTabelle&, const QString&) { return false; }
}  // namespace dust
