#include "app/search/frmindizes.h"

namespace dust {
void IndizesBearbeiten(QWidget*) {}  // placeholder
}  // namespace dust
