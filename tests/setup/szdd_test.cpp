// SPDX-License-Identifier: GPL-3.0-or-later
// The SZDD expander against files written by mscompress, a committed file
// and hand-made token streams, and with damaged input.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "setup/szdd.h"
#include "setuptest.h"

namespace dust::test {
namespace {

std::string kopf(std::uint32_t laenge, char fehlend = 0, char modus = 'A') {
  std::string k = "SZDD\x88\xF0\x27\x33";
  k += modus;
  k += fehlend;
  for (int i = 0; i < 4; ++i) k += static_cast<char>(laenge >> (8 * i) & 0xFF);
  return k;
}

// A back-reference token: window position and length 3 ... 18.
std::string verweis(unsigned position, unsigned laenge) {
  return {static_cast<char>(position & 0xFF), static_cast<char>((position >> 4 & 0xF0) | (laenge - 3))};
}

std::string zufallsbytes(std::size_t n, unsigned saat) {
  std::mt19937 zufall(saat);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(zufall() & 0xFF);
  return s;
}

std::string beispieltext() {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += "Zeile " + std::to_string(i) + ": Dustbane sucht Dateien, die niemand braucht.\r\n";
  return text;
}

TEST(Szdd, ExpandsWhatMscompressWrites) {
  struct Fall {
    const char* name;
    std::string inhalt;
  };
  const std::vector<Fall> faelle = {
      // mscompress 0.4 writes garbage for files of 1 to 15 bytes; the
      // shortest ones are hand-made below.
      {"empty file", ""},
      {"sixteen bytes", "0123456789abcdef"},
      {"text", beispieltext()},
      {"random binary of 100 KB", zufallsbytes(100 * 1024, 7)},
      {"blanks", std::string(5000, ' ')},
      {"one repeated byte", std::string(70000, 'q')},
      {"blanks and text", std::string(17, ' ') + "A" + std::string(4100, ' ') + beispieltext()},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const std::string gepackt = komprimiert(f.inhalt);
    const auto k = szddKopfLesen(gepackt);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(k->laenge, f.inhalt.size());
    std::string aus;
    ASSERT_TRUE(szddExpandieren(gepackt, aus));
    EXPECT_TRUE(aus == f.inhalt) << "expanded " << aus.size() << " bytes, expected " << f.inhalt.size();
  }
}

TEST(Szdd, ExpandsTheCommittedFile) {
  // Written like COMPRESS -r: the missing last character is stored, and the
  // first token reads the blanks the window starts with.
  const std::string gepackt = lesen(DUST_SETUP_DATEN "/liesmich.tx_");
  const auto k = szddKopfLesen(gepackt);
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->fehlendesZeichen, 't');
  std::string aus;
  ASSERT_TRUE(szddExpandieren(gepackt, aus));
  EXPECT_EQ(aus, "        Dustbane Setup\r\n        Diskette 1\r\nDustbane!\r\n");
}

TEST(Szdd, TokensReadTheBlankStartWindowAndOverlap) {
  struct Fall {
    const char* name;
    std::string daten;
    std::uint32_t laenge;
    std::string erwartet;
  };
  const std::vector<Fall> faelle = {
      // Positions never written read the blanks the window starts with.
      {"reference to the start of the window", std::string(1, '\0') + verweis(0, 5), 5, "     "},
      {"reference below the start position", std::string(1, '\0') + verweis(0xFE0, 18), 18, std::string(18, ' ')},
      // Two literals at 4080 and 4081, then a reference to 4080 of 8 bytes
      // reads the bytes it writes itself.
      {"overlapping reference", std::string(1, '\x03') + "ab" + verweis(0xFF0, 8), 10, "ababababab"},
      // Positions past 4095 wrap around to the start of the window.
      // 17 literals fill 4080 ... 4095 and wrap to 0; a reference from 4095
      // reads across the end of the window.
      {"reference across the window end",
       "\xFF" "ABCDEFGH" "\xFF" "IJKLMNOP" "\x01" "Q" + verweis(0xFFF, 3), 20, "ABCDEFGHIJKLMNOPQPQP"},
      // The header's length ends the output inside a reference.
      {"length ends inside a reference", std::string(1, '\0') + verweis(0, 18), 4, "    "},
      {"one byte", std::string(1, '\x01') + "x", 1, "x"},
      {"bytes after the length are ignored", std::string(1, '\x01') + "zGARBAGE", 1, "z"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    std::string aus;
    ASSERT_TRUE(szddExpandieren(kopf(f.laenge) + f.daten, aus));
    EXPECT_EQ(aus, f.erwartet);
  }
}

TEST(Szdd, RefusesWhatIsNoCompleteSzddFile) {
  const std::string text = beispieltext();
  const std::string gepackt = komprimiert(text);
  ASSERT_GT(gepackt.size(), kSzddKopfGroesse);
  std::string aus;

  // Every file cut short is refused and yields no more than its length.
  for (std::size_t n = 0; n < gepackt.size(); ++n) {
    EXPECT_FALSE(szddExpandieren(std::string_view(gepackt).substr(0, n), aus)) << n;
    EXPECT_LE(aus.size(), text.size());
  }

  struct Fall {
    const char* name;
    std::string daten;
  };
  std::string falscheSignatur = gepackt;
  falscheSignatur[3] = 'Q';
  std::string andererModus = gepackt;
  andererModus[8] = 'B';
  const std::vector<Fall> faelle = {
      {"plain text", text},
      {"wrong signature", falscheSignatur},
      {"mode other than A", andererModus},
      {"length beyond the data", kopf(static_cast<std::uint32_t>(text.size() + 1)) + gepackt.substr(14)},
      {"huge length over little data", kopf(0xFFFFFFFFu) + zufallsbytes(1000, 3)},
      {"literal missing after its flag", kopf(2) + "\x03" + "a"},
      {"reference cut in half", kopf(5) + std::string(1, '\0') + "\x10"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    EXPECT_FALSE(szddExpandieren(f.daten, aus));
    if (const auto k = szddKopfLesen(f.daten)) {
      EXPECT_LE(aus.size(), k->laenge);
    }
  }

  // A shorter length yields just that beginning of the file.
  std::string kurz;
  ASSERT_TRUE(szddExpandieren(kopf(1000) + gepackt.substr(14), kurz));
  EXPECT_EQ(kurz, text.substr(0, 1000));
}

}  // namespace
}  // namespace dust::test
