#include "app/lists/frmsicher.h"

namespace dust {
void SicherheitsabfragenZeigen(QWidget*) {}  // placeholder
QString SicherOptionstext(int) { return {}; }
}  // namespace dust
