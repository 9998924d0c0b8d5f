#include "app/search/suchlauf.h"

#include "app/lists/frmtabelle.h"

namespace dust {
void Suchlauf(frmTabelle&) {}  // placeholder until the search run lands
}  // namespace dust
