// Placeholder codec until the collector lands.
#include "collector/dateisatz.h"

namespace dust {
bool passtKlassisch(const Dateisatz&) { return false; }
KlassischerSatz klassischKodieren(const Dateisatz&) { KlassischerSatz s{}; s.fill(' '); return s; }
Dateisatz klassischDekodieren(const char*) { return {}; }
}  // namespace dust
