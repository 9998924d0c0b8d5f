// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cp1252.h"

#include <gtest/gtest.h>

namespace dust {
namespace {

TEST(Cp1252, JederCodeHinUndZurueck) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    const std::string utf8 = cp1252NachUtf8(byte);
    EXPECT_TRUE(istGueltigesUtf8(utf8)) << b;
    const auto zurueck = utf8NachCp1252(utf8);
    ASSERT_TRUE(zurueck.has_value()) << b;
    EXPECT_EQ(*zurueck, byte) << b;
  }
}

TEST(Cp1252, BekannteZeichen) {
  struct Fall {
    unsigned char byte;
    const char* utf8;
  };
  const Fall faelle[] = {
      {0x41, "A"},          {0x80, "\xE2\x82\xAC"},  // €
      {0x81, "\xC2\x81"},   // undefined: C1 control of the same number
      {0x8A, "\xC5\xA0"},   // Š
      {0x96, "\xE2\x80\x93"},  // –
      {0x9F, "\xC5\xB8"},   // Ÿ
      {0xA0, "\xC2\xA0"},   {0xC4, "\xC3\x84"},  // Ä
      {0xDF, "\xC3\x9F"},   // ß
      {0xFF, "\xC3\xBF"},   // ÿ
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(cp1252NachUtf8(std::string(1, static_cast<char>(f.byte))), f.utf8) << int(f.byte);
  }
  EXPECT_EQ(cp1252NachUtf8("Gr\xF6\xDF" "e 5\x80"), "Gr\xC3\xB6\xC3\x9F" "e 5\xE2\x82\xAC");
}

TEST(Cp1252, NichtKodierbaresWirdGemeldet) {
  struct Fall {
    const char* text;
    std::size_t stelle;
  };
  const Fall faelle[] = {
      {"ab\xC4\x80", 2},           // U+0100 is not in the code page
      {"\xE6\x97\xA5", 0},         // CJK
      {"x\xE2\x82\xAC\xF0\x9F\x98\x80", 4},  // € fits, the emoji does not
      {"\xFF", 0},                 // not UTF-8
      {"a\xC3", 1},                // truncated sequence
      {"\xC0\xAF", 0},             // overlong
      {"\xED\xA0\x80", 0},         // surrogate
      {"\xC2\x80", 0},             // U+0080 has no code (0x80 is the euro sign)
  };
  for (const Fall& f : faelle) {
    std::size_t stelle = 99;
    EXPECT_FALSE(utf8NachCp1252(f.text, &stelle).has_value()) << f.text;
    EXPECT_EQ(stelle, f.stelle) << f.text;
    EXPECT_FALSE(utf8NachCp1252(f.text).has_value());
  }
  EXPECT_EQ(utf8NachCp1252("\xC3\x9C" "bung \xE2\x82\xAC"), std::string("\xDC" "bung \x80"));
}

TEST(Cp1252, Utf8Pruefung) {
  struct Fall {
    std::string text;
    bool gueltig;
  };
  const Fall faelle[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA4", true},
      {"\xF4\x8F\xBF\xBF", true},    // U+10FFFF
      {"\xF4\x90\x80\x80", false},   // beyond U+10FFFF
      {"\xE0\x80\x80", false},       // overlong
      {"\x80", false},               // lone continuation
      {"\xC3", false},
      {std::string("a\0b", 3), true},
      {"\xEF\xBF\xBD", true},
  };
  for (const Fall& f : faelle) EXPECT_EQ(istGueltigesUtf8(f.text), f.gueltig) << f.text;
}

}  // namespace
}  // namespace dust
