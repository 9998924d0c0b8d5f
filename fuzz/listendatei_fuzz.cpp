// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the list-file reader. Besides the sanitizers it
// checks what the reader promises: no record with a NUL in its path, no more
// room reserved than the bytes can hold, and whatever was read is written and
// read back as the very same records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/lists/listenformat.h"
#include "fuzz/pruefe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* daten, std::size_t groesse) {
  using namespace dust;
  using dust::fuzz::pruefe;
  const std::string_view bytes(reinterpret_cast<const char*>(daten), groesse);
  const Listeninhalt inhalt = listeDekodieren(bytes);

  const Listenformat erkannt = listenformatErkennen(bytes);
  pruefe(inhalt.format == erkannt || (erkannt == Listenformat::Kennung && inhalt.format == Listenformat::Keins));
  if (inhalt.format == Listenformat::Keins) pruefe(inhalt.saetze.empty());
  if (inhalt.format == Listenformat::Klassisch)
    pruefe(inhalt.saetze.capacity() <= groesse / kDateisatzGroesse + 1);
  if (inhalt.format == Listenformat::Erweitert) pruefe(inhalt.saetze.capacity() <= groesse / 23 + 1);
  if (inhalt.format == Listenformat::Kennung) pruefe(inhalt.saetze.capacity() <= groesse / 55 + 1);

  for (const Dateisatz& s : inhalt.saetze) {
    pruefe(s.Name.find('\0') == std::string::npos);
    pruefe(s.Pfad.find('\0') == std::string::npos);
  }

  std::string wieder;
  pruefe(listeKodieren(inhalt.saetze, wieder));
  const Listeninhalt zurueck = listeDekodieren(wieder);
  pruefe(zurueck.vollstaendig);
  pruefe(zurueck.saetze.size() == inhalt.saetze.size());
  for (std::size_t i = 0; i < inhalt.saetze.size(); ++i) {
    const Dateisatz& a = inhalt.saetze[i];
    const Dateisatz& b = zurueck.saetze[i];
    // Name, directory and size identify the file: they must survive exactly.
    pruefe(a.Name == b.Name && a.Pfad == b.Pfad && a.Groesse == b.Groesse);
    // Kind and group decide how a row is deleted; they must survive too.
    pruefe(a.Art == b.Art && a.Gruppe == b.Gruppe);
  }
  return 0;
}
