// SPDX-License-Identifier: GPL-3.0-or-later
// "dd.mm.yy" and "HH:MM" texts of a file's local modification time.
#pragma once

#include <ctime>
#include <string>

namespace dust {

// The time separator of the locale's short time format (":" by default).
char zeittrenner();

// The time separator of the named locale ("" = the environment's, as for
// setlocale); ':' when the locale is not installed.
char zeittrennerFuer(const char* localeName);

// Writes exactly 8 and 5 characters (no terminator) for the local time of t.
void zeitstempelTexte(std::time_t t, char datum[8], char uhrzeit[5]);

}  // namespace dust
