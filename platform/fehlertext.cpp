// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fehlertext.h"

#include <string.h>

#include <cerrno>
#include <system_error>

namespace dust {

// One case per number: these pairs are the same error on Linux.
static_assert(EWOULDBLOCK == EAGAIN && ENOTSUP == EOPNOTSUPP && EDEADLOCK == EDEADLK);

// Turns an errno into text in two stages: a switch over fixed German literals, then a fallback
// chain around it. The switch yields nullptr for a number without a case, and fehlertext takes
// that as the signal to ask libc. The literals have static storage, so the pointer stays valid and
// must not be freed. Neither function reads errno itself; the number comes in as an argument.
const char* deutscherFehlertext(int n) {
  switch (n) {
    // Rights and protection
    case EACCES: return "Zugriff verweigert";
    case EPERM: return "Vorgang nicht erlaubt";
    case EROFS: return "Schreibgeschütztes Dateisystem";
    case ETXTBSY: return "Programmdatei wird gerade ausgeführt";
    case EBUSY: return "Gerät oder Ressource belegt";
    case ENOKEY: return "Der benötigte Schlüssel ist nicht verfügbar";
    // Names and paths
    case ENOENT: return "Datei oder Verzeichnis nicht gefunden";
    case ENOTDIR: return "Ist kein Verzeichnis";
    case EISDIR: return "Ist ein Verzeichnis";
    case ELOOP: return "Zu viele Ebenen symbolischer Verknüpfungen";
    case ENAMETOOLONG: return "Dateiname zu lang";
    case EEXIST: return "Datei existiert bereits";
    case ENOTEMPTY: return "Verzeichnis ist nicht leer";
    case EXDEV: return "Ungültige Verknüpfung über Gerätegrenzen hinweg";
    case EMLINK: return "Zu viele Verknüpfungen";
    case EILSEQ: return "Ungültiges oder unvollständiges Zeichen im Namen";
    // Space and size
    case ENOSPC: return "Kein Platz mehr auf dem Datenträger";
    case EDQUOT: return "Speicherplatzkontingent überschritten";
    case EFBIG: return "Datei zu groß";
    case EOVERFLOW: return "Wert zu groß für den Datentyp";
    // Devices and file systems
    case EIO: return "Ein-/Ausgabefehler";
    case ENXIO: return "Gerät oder Adresse nicht vorhanden";
    case ENODEV: return "Gerät nicht vorhanden";
    case ENOMEDIUM: return "Kein Medium im Laufwerk";
    case EMEDIUMTYPE: return "Falscher Medientyp";
    case EUCLEAN: return "Das Dateisystem ist beschädigt";
    case ESTALE: return "Veralteter Dateiverweis (Netzwerk-Dateisystem)";
    case ENOTCONN: return "Keine Verbindung zum Dateisystem";
    case ETIMEDOUT: return "Zeitüberschreitung";
    // Answers ENOTSUP as well, which has the same value; a case of its own would be a duplicate
    // label and not compile.
    case EOPNOTSUPP: return "Vorgang wird nicht unterstützt";
    case ENOSYS: return "Funktion nicht implementiert";
    case ENOLCK: return "Keine Sperren verfügbar";
    case EDEADLK: return "Verklemmung beim Sperren vermieden";
    // Resources of the program
    case EMFILE: return "Zu viele offene Dateien";
    case ENFILE: return "Zu viele offene Dateien im System";
    case ENOMEM: return "Nicht genügend Arbeitsspeicher";
    // Answers EWOULDBLOCK as well, so the wording has to fit a non-blocking call that would have
    // had to wait.
    case EAGAIN: return "Ressource vorübergehend nicht verfügbar";
    case EINTR: return "Unterbrochener Systemaufruf";
    case ECANCELED: return "Vorgang abgebrochen";
    // Faults of the call
    case EINVAL: return "Ungültiges Argument";
    case EBADF: return "Ungültiger Dateideskriptor";
    case EFAULT: return "Ungültige Adresse";
    case ESPIPE: return "Ungültige Positionierung";
    case EPIPE: return "Die Gegenseite hat die Verbindung geschlossen";
    default: return nullptr;
  }
}

// Numbers below 1 are turned away before the name lookup, since 0 means success to libc and would
// get that text: 0 gives "Unbekannter Fehler 0", -5 gives "Unbekannter Fehler -5".
std::string fehlertext(int n) {
  if (const char* text = deutscherFehlertext(n)) return text;
  // A number the system has no name for gets no English "Unknown error".
  if (n <= 0 || !::strerrorname_np(n)) return "Unbekannter Fehler " + std::to_string(n);
  // Reached only by positive numbers libc can name but the switch lacks, such as ECHILD; the
  // language then depends on the locale.
  return std::generic_category().message(n);
}

}  // namespace dust
