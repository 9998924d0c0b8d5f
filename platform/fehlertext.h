// SPDX-License-Identifier: GPL-3.0-or-later
// German texts for the system errors a user meets, whatever the locale and
// whether or not libc's German messages are installed.
#pragma once

#include <string>

namespace dust {

// The German text of an errno that file operations return (UTF-8), or
// nullptr for an errno the program has no text of its own for.
const char* deutscherFehlertext(int fehlernummer);

// deutscherFehlertext, else the system's own text in the locale's encoding
// (as strerror gives it), else "Unbekannter Fehler N".
std::string fehlertext(int fehlernummer);

}  // namespace dust
