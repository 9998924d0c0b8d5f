#include "app/lists/textexport.h"

namespace dust {
void TextExport(frmTabelle&) {}  // placeholder
}  // namespace dust
