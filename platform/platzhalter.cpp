// Placeholder definitions until the platform layer lands.
#include "platform/cp1252.h"
#include "platform/dustlib.h"
#include "platform/laufwerke.h"
#include "platform/zeitstempel.h"

namespace dust {
// Fixed answers that consult neither the system nor the locale: text passes through unconverted,
// both drive lists are empty, and loading the library fails with its file name as the error text.
std::string cp1252NachUtf8(std::string_view b) { return std::string(b); }
std::optional<std::string> utf8NachCp1252(std::string_view u) { return std::string(u); }
bool istGueltigesUtf8(std::string_view) { return true; }
char zeittrenner() { return ':'; }
// Fills exactly 8 and 5 characters with blanks and adds no terminator, so the caller must know the
// lengths.
void zeitstempelTexte(std::time_t, char datum[8], char uhrzeit[5]) {
  for (int i = 0; i < 8; ++i) datum[i] = ' ';
  for (int i = 0; i < 5; ++i) uhrzeit[i] = ' ';
}
std::vector<Laufwerk> laufwerkeAusMountinfo(std::string_view, const Blockgeraete&) { return {}; }
std::vector<Laufwerk> Laufwerkstabelle() { return {}; }
int GetDriveType(const std::string&) { return 0; }
std::string programmverzeichnis() { return "./"; }
const DustfileFunktionen* dustfileLaden(std::string& fehler) {
  fehler = "libdustfile.so";
  return nullptr;
}
}  // namespace dust
