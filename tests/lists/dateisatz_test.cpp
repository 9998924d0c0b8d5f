// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/dateisatz.h"

#include <gtest/gtest.h>

namespace dust {
namespace {

// Checks the conversion between a Dateisatz and the fixed-size classic record in both directions.
// The fixtures pair a record with its exact bytes, padded by hand with blanks, and must match when
// encoded and when decoded. A separate table fixes the limits of passtKlassisch, and each record
// it is expected to accept must also survive encoding followed by decoding.
std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Built with an explicit length, because the size field may hold zero bytes that would otherwise
// end the text early.
std::string alsText(const KlassischerSatz& s) { return std::string(s.data(), s.size()); }

// Byte fixtures written out field by field: Name 12, Pfad 256, Groesse 4 (LE),
// Datum 8, Uhrzeit 5.
struct Fixture {
  const char* name;
  Dateisatz satz;
  std::string bytes;
};

// Each row adds up to 12 + 256 + 4 + 8 + 5 = 285 bytes, for example "A.B" with 9 blanks, then "/"
// with 255. Literals are split before "bung/" because b is a hex digit and would be read as part
// of the escape.
std::vector<Fixture> fixtures() {
  return {
      {"three-letter name, root directory",
       {"A.B", "/", 10, "01.02.96", "09:05"},
       "A.B" + blanks(9) + "/" + blanks(255) + std::string("\x0A\x00\x00\x00", 4) + "01.02.96" + "09:05"},
      {"twelve characters fill the name",
       {"AUTOEXEC.BAK", "/home/anna/", 0x12345678, "31.12.99", "23:59"},
       "AUTOEXEC.BAK" + std::string("/home/anna/") + blanks(245) + "\x78\x56\x34\x12" + "31.12.99" + "23:59"},
      {"Windows-1252 texts",
       {"\xC3\x84rger.\xE2\x82\xAC", "/\xC3\x9C" "bung/", 0, "07.03.96", "00.00"},
       "\xC4rger.\x80" + blanks(5) + "/\xDC" "bung/" + blanks(249) + std::string(4, '\0') + "07.03.96" + "00.00"},
      {"largest size that fits",
       {"X", "/a b/", 0x7FFFFFFF, "01.01.00", "12:00"},
       "X" + blanks(11) + "/a b/" + blanks(251) + "\xFF\xFF\xFF\x7F" + "01.01.00" + "12:00"},
  };
}

TEST(Dateisatz, KodiertWieDieFixtures) {
  for (const Fixture& f : fixtures()) {
    // Checked first, and fatally: the decoder gets a bare pointer without a length, so a short
    // fixture would be read past its end.
    ASSERT_EQ(f.bytes.size(), kDateisatzGroesse) << f.name;
    EXPECT_TRUE(passtKlassisch(f.satz)) << f.name;
    EXPECT_EQ(alsText(klassischKodieren(f.satz)), f.bytes) << f.name;
    EXPECT_EQ(klassischDekodieren(f.bytes.data()), f.satz) << f.name;
  }
}

TEST(Dateisatz, DekodiertGespeicherteSaetze) {
  // A size with the top bit set is a file of 2 GB or more, not a negative one.
  const std::string gross = "BIG.ISO" + blanks(5) + "C:\\" + blanks(253) + std::string("\x00\x00\x00\xC0", 4) + "01.02.96" + "09:05";
  const Dateisatz d = klassischDekodieren(gross.data());
  // The low byte comes first, so 00 00 00 C0 is 0xC0000000, or 3221225472. Decoding takes such a
  // size although passtKlassisch refuses it for encoding.
  EXPECT_EQ(d.Groesse, 0xC0000000u);
  EXPECT_EQ(d.Name, "BIG.ISO");
  EXPECT_EQ(d.Pfad, "C:\\");
  // Blank fields decode to empty texts.
  const std::string leer = blanks(268) + std::string(4, '\0') + blanks(13);
  EXPECT_EQ(klassischDekodieren(leer.data()), Dateisatz{});
}

TEST(Dateisatz, PasstKlassisch) {
  const Dateisatz basis{"A.TXT", "/home/", 1, "01.02.96", "09:05"};
  struct Fall {
    const char* was;
    Dateisatz satz;
    bool passt;
  };
  // Changes a copy of the fitting record, so a refusal comes from the one field the case touches.
  auto mit = [&](auto aendern) {
    Dateisatz s = basis;
    aendern(s);
    return s;
  };
  // The name is measured in code page characters: eight umlauts and ".TXT" are 20 bytes in UTF-8
  // but 12 characters. A directory may have 255 bytes, not the 256 of its field. A trailing blank
  // in the name could not be told from the padding.
  const Fall faelle[] = {
      {"plain", basis, true},
      {"13-byte name", mit([](Dateisatz& s) { s.Name = "ABCDEFGH.TXTX"; }), false},
      {"12 characters with umlauts (20 UTF-8 bytes)",
       mit([](Dateisatz& s) { s.Name = "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84.TXT"; }),
       true},
      {"trailing blank in the name", mit([](Dateisatz& s) { s.Name = "A.TXT "; }), false},
      {"name not UTF-8", mit([](Dateisatz& s) { s.Name = "\xE4.TXT"; }), false},
      {"name outside the code page", mit([](Dateisatz& s) { s.Name = "\xE6\x97\xA5.TXT"; }), false},
      {"euro sign", mit([](Dateisatz& s) { s.Name = "\xE2\x82\xAC.TXT"; }), true},
      {"directory of 255 bytes", mit([](Dateisatz& s) { s.Pfad = "/" + std::string(253, 'd') + "/"; }), true},
      {"directory of 256 bytes", mit([](Dateisatz& s) { s.Pfad = "/" + std::string(254, 'd') + "/"; }), false},
      {"blank before the final slash", mit([](Dateisatz& s) { s.Pfad = "/home /"; }), false},
      {"blank inside the directory", mit([](Dateisatz& s) { s.Pfad = "/home /x/"; }), true},
      {"directory not UTF-8", mit([](Dateisatz& s) { s.Pfad = "/\xFF/"; }), false},
      {"size 2^31 - 1", mit([](Dateisatz& s) { s.Groesse = 0x7FFFFFFF; }), true},
      {"size 2^31", mit([](Dateisatz& s) { s.Groesse = 0x80000000; }), false},
      {"size beyond 32 bits", mit([](Dateisatz& s) { s.Groesse = 1ull << 40; }), false},
      {"newline in the name", mit([](Dateisatz& s) { s.Name = "a\nb.TXT"; }), true},
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(passtKlassisch(f.satz), f.passt) << f.was;
    if (f.passt) {
      EXPECT_EQ(klassischDekodieren(klassischKodieren(f.satz).data()), f.satz) << f.was;
    }
  }
}

}  // namespace
}  // namespace dust
