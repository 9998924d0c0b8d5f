// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the SZDD expander. Besides the sanitizers it
// checks what the expander promises: never more bytes than the header's
// length, exactly that many on success, and no success without a header.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/pruefe.h"
#include "setup/szdd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, std::size_t groesse) {
  using namespace dust;
  using dust::fuzz::pruefe;
  const std::string_view bytes(reinterpret_cast<const char*>(daten), groesse);
  std::string aus;
  const bool ok = szddExpandieren(bytes, aus);
  const auto kopf = szddKopfLesen(bytes);
  if (!kopf) {
    pruefe(!ok);
    return 0;
  }
  pruefe(aus.size() <= kopf->laenge);
  // A 2-byte token yields at most 18 bytes, a flag byte and a literal one.
  pruefe(aus.size() <= (groesse - kSzddKopfGroesse) * 9);
  if (ok) pruefe(aus.size() == kopf->laenge);
  return 0;
}
