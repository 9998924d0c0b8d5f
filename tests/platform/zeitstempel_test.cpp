// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/zeitstempel.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <string>

namespace dust {
namespace {

// Turns calendar fields in the machine's own time zone into a time_t, so the expected texts hold
// in whatever zone the test runs. The fields are shifted to what std::tm counts: 1996 becomes 96
// and February becomes 1.
std::time_t lokal(int jahr, int monat, int tag, int stunde, int minute, int sekunde = 0) {
  std::tm tm{};
  tm.tm_year = jahr - 1900;
  tm.tm_mon = monat - 1;
  tm.tm_mday = tag;
  tm.tm_hour = stunde;
  tm.tm_min = minute;
  tm.tm_sec = sekunde;
  // Lets mktime find out whether summer time applies; a fixed 0 would shift the July case by an
  // hour in zones that have it.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

TEST(Zeitstempel, DatumUndUhrzeit) {
  const char t = zeittrenner();
  struct Fall {
    std::time_t zeit;
    const char* datum;
    std::string uhrzeit;
  };
  // Seconds are dropped, not rounded: 23:59:59 stays 23:59 on the same day.
  const Fall faelle[] = {
      {lokal(1996, 2, 1, 9, 5), "01.02.96", std::string("09") + t + "05"},
      {lokal(1999, 12, 31, 23, 59, 59), "31.12.99", std::string("23") + t + "59"},
      {lokal(2000, 1, 1, 0, 0), "01.01.00", std::string("00") + t + "00"},
      {lokal(2026, 7, 14, 12, 30, 45), "14.07.26", std::string("12") + t + "30"},
  };
  for (const Fall& f : faelle) {
    char datum[9] = "XXXXXXXX";
    char uhrzeit[6] = "XXXXX";
    zeitstempelTexte(f.zeit, datum, uhrzeit);
    EXPECT_STREQ(datum, f.datum);
    EXPECT_EQ(std::string(uhrzeit), f.uhrzeit);  // exactly 5 written: the terminator stays
  }
}

TEST(Zeitstempel, TrennerDesGebietsschemas) {
  EXPECT_EQ(zeittrennerFuer("C"), ':');
  EXPECT_EQ(zeittrennerFuer("POSIX"), ':');
  EXPECT_EQ(zeittrennerFuer("kein_GEBIET.nirgends"), ':');
  // Locales with another separator, where the machine has them.
  for (const char* name : {"fi_FI.UTF-8", "fi_FI.utf8"}) {
    // Only a probe: newlocale returns null for a locale that is not installed, and that spelling
    // is skipped.
    locale_t loc = newlocale(LC_TIME_MASK, name, static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) continue;
    freelocale(loc);
    EXPECT_EQ(zeittrennerFuer(name), '.');
  }
}

}  // namespace
}  // namespace dust
