#include "app/lists/loeschen.h"

namespace dust {
void Loeschlauf(frmTabelle&) {}  // placeholder
}  // namespace dust
