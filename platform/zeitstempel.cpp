// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/zeitstempel.h"

#include <langinfo.h>
#include <locale.h>

namespace dust {

char zeittrennerFuer(const char* localeName) {
  locale_t loc = newlocale(LC_TIME_MASK, localeName, static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return ':';
  // Format a sample time with the locale's time format and take the character
  // that follows the first run of digits: that covers "%T", "%H.%M.%S", "%r".
  std::tm probe{};
  probe.tm_hour = 9;
  probe.tm_min = 5;
  probe.tm_sec = 7;
  probe.tm_year = 96;
  probe.tm_mon = 1;
  probe.tm_mday = 1;
  char text[64] = {};
  const std::size_t n = strftime_l(text, sizeof text, nl_langinfo_l(T_FMT, loc), &probe, loc);
  freelocale(loc);
  std::size_t i = 0;
  while (i < n && !(text[i] >= '0' && text[i] <= '9')) ++i;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
  if (i >= n) return ':';
  const auto c = static_cast<unsigned char>(text[i]);
  // A separator is one visible ASCII character; anything else falls back.
  return (c > 0x20 && c < 0x7F) ? static_cast<char>(c) : ':';
}

char zeittrenner() {
  static const char trenner = zeittrennerFuer("");
  return trenner;
}

void zeitstempelTexte(std::time_t t, char datum[8], char uhrzeit[5]) {
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) tm = std::tm{};
  const auto zwei = [](char* ziel, int wert) {
    wert %= 100;
    if (wert < 0) wert += 100;
    ziel[0] = static_cast<char>('0' + wert / 10);
    ziel[1] = static_cast<char>('0' + wert % 10);
  };
  zwei(datum, tm.tm_mday);
  datum[2] = '.';
  zwei(datum + 3, tm.tm_mon + 1);
  datum[5] = '.';
  zwei(datum + 6, tm.tm_year + 1900);
  zwei(uhrzeit, tm.tm_hour);
  uhrzeit[2] = zeittrenner();
  zwei(uhrzeit + 3, tm.tm_min);
}

}  // namespace dust
