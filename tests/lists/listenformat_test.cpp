// SPDX-License-Identifier: GPL-3.0-or-later
// List-file bytes: the classic layout against a hand-built fixture, the
// extended layout for records the classic one cannot hold, and damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/lists/listenformat.h"

namespace dust {
namespace {

// The directory comes first here but second in the Dateisatz initialiser, where the name leads.
// Both are strings, so a swap at a call site would still compile. The default date and time have
// exactly the 8 and 5 characters their fields hold.
Dateisatz satz(std::string pfad, std::string name, uint64_t groesse, std::string datum = "07.03.96",
               std::string zeit = "09:05") {
  return Dateisatz{std::move(name), std::move(pfad), groesse, std::move(datum), std::move(zeit)};
}

// resize also cuts, so a text longer than breite would lose its end silently; fixture values must
// fit their field.
std::string gepolstert(std::string text, std::size_t breite) {
  text.resize(breite, ' ');
  return text;
}

// Low byte first: le(3, 2) gives 03 00. A value wider than the given bytes loses its high part,
// and bytes may be at most 8, since a shift by 64 bits is undefined.
std::string le(uint64_t wert, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((wert >> (8 * i)) & 0xFF));
  return s;
}

// Built field by field from the documented layout, not by the encoder.
std::string klassischerSatzVonHand(const std::string& name1252, const std::string& pfad1252, uint32_t groesse,
                                   const std::string& datum, const std::string& zeit) {
  // The field widths add up to 12 + 256 + 4 + 8 + 5 = 285 bytes, the record size that the length
  // checks and damage offsets below rely on.
  return gepolstert(name1252, 12) + gepolstert(pfad1252, 256) + le(groesse, 4) + gepolstert(datum, 8) +
         gepolstert(zeit, 5);
}

TEST(Listenformat, KlassischeDateiGleichtDerVonHandGebautenByteFolge) {
  // The records sit at the edges of the classic layout: umlauts that need converting from UTF-8 to
  // Windows-1252, the largest signed 32-bit size, a name that fills all 12 bytes, and a size of
  // zero.
  const std::vector<Dateisatz> liste = {
      satz("/home/anna/", "A.BAK", 1234),
      satz("/tmp/Ärger/", "ÜBER.TMP", 0x7FFFFFFF, "31.12.99", "23:59"),
      satz("/", "AUTOEXEC.BAK", 0, "01.02.96", "09:05"),
  };
  // The literal "\xDC" is closed before "BER.TMP" because B and E are hex digits and would be read
  // as part of the escape. In "\xC4rger" the r ends the escape by itself.
  const std::string erwartet =
      std::string("DBL") + le(3, 2) + klassischerSatzVonHand("A.BAK", "/home/anna/", 1234, "07.03.96", "09:05") +
      klassischerSatzVonHand("\xDC" "BER.TMP", "/tmp/\xC4rger/", 0x7FFFFFFF, "31.12.99", "23:59") +
      klassischerSatzVonHand("AUTOEXEC.BAK", "/", 0, "01.02.96", "09:05");

  std::string bytes;
  ASSERT_TRUE(listeKodieren(liste, bytes));
  // A 5-byte header, signature plus 16-bit count, and three records: 5 + 855 = 860 bytes.
  EXPECT_EQ(bytes.size(), 5u + 285u * 3u);
  EXPECT_EQ(bytes, erwartet);

  // A file of this layout written by another program loads as the same list.
  const Listeninhalt gelesen = listeDekodieren(erwartet);
  EXPECT_EQ(gelesen.format, Listenformat::Klassisch);
  EXPECT_TRUE(gelesen.vollstaendig);
  EXPECT_EQ(gelesen.saetze, liste);
}

TEST(Listenformat, LeereListeSindFuenfBytes) {
  std::string bytes;
  ASSERT_TRUE(listeKodieren({}, bytes));
  // The explicit length keeps the two NUL bytes of the count; without it the string would end
  // after "DBL".
  EXPECT_EQ(bytes, std::string("DBL\0\0", 5));
  const Listeninhalt gelesen = listeDekodieren(bytes);
  EXPECT_EQ(gelesen.format, Listenformat::Klassisch);
  EXPECT_TRUE(gelesen.saetze.empty());
  EXPECT_TRUE(gelesen.vollstaendig);
}

// Each record below does not fit the classic layout; with it the whole list
// goes to the extended format and comes back exactly.
TEST(Listenformat, NichtPassendeSaetzeGehenInsErweiterteFormatUndKommenGenauZurueck) {
  struct Fall {
    const char* was;
    Dateisatz satz;
  };
  // Each case breaks one classic limit. Trailing blanks could not be told from the padding, 1 <<
  // 31 is one more than 0x7FFFFFFF, and the last directory has 1 + 298 + 1 = 300 bytes where the
  // field holds 256.
  const std::vector<Fall> faelle = {
      {"langer Name", satz("/home/anna/", "ein-sehr-langer-name.bak", 10)},
      {"Name mit Endblank", satz("/home/anna/", "a.bak ", 10)},
      {"Verzeichnis mit Endblank", satz("/home/anna /", "a.bak", 10)},
      {"kein UTF-8", satz("/home/anna/", std::string("\xFF\xFE.bak"), 10)},
      {"nicht in Windows-1252", satz("/home/日本/", "a.bak", 10)},
      {"2 GiB", satz("/home/anna/", "gross.iso", uint64_t{1} << 31)},
      {"8 TiB", satz("/home/anna/", "riesig.img", uint64_t{8} << 40)},
      {"Verzeichnis 300 Bytes", satz("/" + std::string(298, 'v') + "/", "a.bak", 1)},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    // The misfit stands between two records that would fit, so the choice of format has to look at
    // more than the first or last one.
    const std::vector<Dateisatz> liste = {satz("/tmp/", "ERSTE.BAK", 5), f.satz, satz("/tmp/", "LETZTE.BAK", 7)};
    EXPECT_EQ(listenformatFuer(liste), Listenformat::Erweitert);
    std::string bytes;
    ASSERT_TRUE(listeKodieren(liste, bytes));
    EXPECT_EQ(bytes.substr(0, 3), "DBX");
    const Listeninhalt gelesen = listeDekodieren(bytes);
    EXPECT_EQ(gelesen.format, Listenformat::Erweitert);
    EXPECT_TRUE(gelesen.vollstaendig);
    EXPECT_EQ(gelesen.saetze, liste);
  }
}

TEST(Listenformat, ErweitertesFormatHatDasBeschriebeneLayout) {
  // The 21-character name forces the extended format, and the eight different bytes of the size
  // would expose a wrong byte order.
  const std::vector<Dateisatz> liste = {satz("/d/", "lang-genug-fuer-x.tmp", 0x0102030405060708ull)};
  std::string bytes;
  ASSERT_TRUE(listeKodieren(liste, bytes));
  // The header has a 32-bit count. A record is size, date and time, then directory and name, each
  // behind its own 16-bit length and without padding: 8 + 8 + 5 + 2 + 2 = 25 bytes plus the two
  // texts.
  const std::string erwartet = std::string("DBX") + le(1, 4) + le(0x0102030405060708ull, 8) + "07.03.96" +
                               "09:05" + le(3, 2) + "/d/" + le(21, 2) + "lang-genug-fuer-x.tmp";
  EXPECT_EQ(bytes, erwartet);
}

TEST(Listenformat, MehrAlsDerSechzehnBitZaehlerFasstGehtInsErweiterteFormat) {
  // One record more than a signed 16-bit count can express; removing a single one brings the list
  // back to the classic format.
  std::vector<Dateisatz> liste(32768, satz("/tmp/", "A.BAK", 1));
  EXPECT_EQ(listenformatFuer(liste), Listenformat::Erweitert);
  liste.pop_back();
  EXPECT_EQ(listenformatFuer(liste), Listenformat::Klassisch);
  std::string bytes;
  ASSERT_TRUE(listeKodieren(liste, bytes));
  EXPECT_EQ(bytes.size(), 5u + 285u * 32767u);
  // The largest search result: the signed 16-bit count is 32767, not negative.
  EXPECT_EQ(bytes.substr(0, 5), std::string("DBL\xFF\x7F"));
  const Listeninhalt zurueck = listeDekodieren(bytes);
  EXPECT_EQ(zurueck.format, Listenformat::Klassisch);
  EXPECT_TRUE(zurueck.vollstaendig);
  EXPECT_EQ(zurueck.saetze.size(), 32767u);
}

TEST(Listenformat, ZuLangerPfadWirdVerweigertStattGekuerzt) {
  std::string bytes = "alt";
  std::string fehler;
  // The directory has 70002 bytes, more than the 65535 that the 16-bit length of the extended
  // layout can state, so no format is left for it.
  EXPECT_FALSE(listeKodieren({satz("/" + std::string(70000, 'x') + "/", "a", 1)}, bytes, &fehler));
  EXPECT_FALSE(fehler.empty());
}

TEST(Listenformat, SignaturErkennung) {
  // Three bytes are enough to decide, so a bare signature already counts. Letter case matters, and
  // anything shorter than three bytes matches nothing.
  const std::vector<std::pair<std::string, Listenformat>> faelle = {
      {"DBL", Listenformat::Klassisch},  {std::string("DBL\x01\x00", 5), Listenformat::Klassisch},
      {"DBX", Listenformat::Erweitert},  {"DBY", Listenformat::Keins},
      {"DBK", Listenformat::Kennung},    {"dbk", Listenformat::Keins},
      {"dbl", Listenformat::Keins},      {"DB", Listenformat::Keins},
      {"", Listenformat::Keins},         {"Hallo Welt\r\n", Listenformat::Keins},
  };
  for (const auto& [anfang, format] : faelle) EXPECT_EQ(listenformatErkennen(anfang), format) << anfang;
}

// Damaged classic files: only complete records load, nothing is invented.
TEST(Listenformat, BeschaedigteKlassischeDateien) {
  const std::vector<Dateisatz> drei = {satz("/a/", "EINS.BAK", 1), satz("/a/", "ZWEI.BAK", 2),
                                       satz("/a/", "DREI.BAK", 3)};
  std::string gut;
  ASSERT_TRUE(listeKodieren(drei, gut));
  // The records without the 5-byte header, so that mitZaehler can put any count in front of them.
  const std::string rumpf = gut.substr(5);
  // The count is signed in the cases but written as raw bytes: -1 becomes FF FF.
  auto mitZaehler = [&](int16_t n, std::string satzbytes) {
    return std::string("DBL") + le(static_cast<uint16_t>(n), 2) + satzbytes;
  };
  struct Fall {
    const char* was;
    std::string bytes;
    std::size_t saetze;
    bool vollstaendig;
  };
  std::string mitNul = rumpf;
  mitNul[285 + 3] = '\0';  // inside the second record's name
  // A count that is too small still gives a complete list and the surplus bytes are ignored. A
  // negative one loads every whole record but reports the list as incomplete. After the NUL,
  // reading stops, although the third record is intact.
  const std::vector<Fall> faelle = {
      {"nur die Signatur", "DBL", 0, false},
      {"halber Zaehler", "DBL\x03", 0, false},
      {"mitten im dritten Satz abgeschnitten", gut.substr(0, 5 + 285 * 2 + 100), 2, false},
      {"Zaehler groesser als die Saetze", mitZaehler(5, rumpf), 3, false},
      {"Zaehler kleiner als die Saetze", mitZaehler(2, rumpf), 2, true},
      {"negativer Zaehler", mitZaehler(-1, rumpf), 3, false},
      {"groesster Zaehler, keine Saetze", mitZaehler(32767, ""), 0, false},
      {"NUL im Namen des zweiten Satzes", mitZaehler(3, mitNul), 1, false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    const Listeninhalt gelesen = listeDekodieren(f.bytes);
    EXPECT_EQ(gelesen.format, Listenformat::Klassisch);
    // This has to be an ASSERT because the loop below indexes the loaded records up to f.saetze.
    ASSERT_EQ(gelesen.saetze.size(), f.saetze);
    EXPECT_EQ(gelesen.vollstaendig, f.vollstaendig);
    for (std::size_t i = 0; i < f.saetze; ++i) EXPECT_EQ(gelesen.saetze[i], drei[i]);
  }
}

// Cut an extended file at every length: the result is always a prefix of the
// stored records, complete records only.
TEST(Listenformat, AbgeschnitteneErweiterteDateiLiefertNurVollstaendigeSaetze) {
  // The three records differ in length, one name ends in a blank and one size needs more than 32
  // bits, so the cuts fall into varied fields.
  const std::vector<Dateisatz> liste = {satz("/home/anna/", "ein-langer-name-1.txt", 1),
                                        satz("/home/anna/x/", "b ", 2),
                                        satz("/", "noch-ein-langer-name.tmp", uint64_t{5} << 32)};
  std::string bytes;
  ASSERT_TRUE(listeKodieren(liste, bytes));
  // The full length is left out because only there is the list complete. A cut exactly between two
  // records must also count as incomplete, since the header still promises three.
  for (std::size_t laenge = 0; laenge < bytes.size(); ++laenge) {
    SCOPED_TRACE(laenge);
    const Listeninhalt gelesen = listeDekodieren(std::string_view(bytes).substr(0, laenge));
    EXPECT_FALSE(gelesen.vollstaendig);
    ASSERT_LE(gelesen.saetze.size(), liste.size());
    for (std::size_t i = 0; i < gelesen.saetze.size(); ++i) EXPECT_EQ(gelesen.saetze[i], liste[i]);
  }
  EXPECT_EQ(listeDekodieren(bytes).saetze, liste);
}

TEST(Listenformat, RiesigerZaehlerReserviertNurWasDieDateiFassenKann) {
  // The header claims 4294967295 records but only 100 bytes follow. With at least 25 bytes per
  // record, no more than 100 / 25 = 4 can be there.
  const std::string bytes = std::string("DBX") + le(0xFFFFFFFFu, 4) + std::string(100, 'x');
  const Listeninhalt gelesen = listeDekodieren(bytes);
  EXPECT_FALSE(gelesen.vollstaendig);
  // Capacity is checked rather than size, because a reservation made from the claimed count would
  // show only there.
  EXPECT_LE(gelesen.saetze.capacity(), 4u);
}

TEST(Listenformat, NulInErweitertenPfadenBeendetDasLesen) {
  std::vector<Dateisatz> liste = {satz("/a/", "lang-genug-fuer-dbx.1", 1), satz("/a/", "lang-genug-fuer-dbx.2", 2)};
  std::string bytes;
  ASSERT_TRUE(listeKodieren(liste, bytes));
  // rfind gives the start of the second name's text, after its length field. That length stays
  // valid when the byte is changed, so only a check of the content can notice the NUL.
  const std::size_t stelle = bytes.rfind("lang-genug-fuer-dbx.2");
  bytes[stelle + 4] = '\0';  // would make the path end early: "/a/lang"
  const Listeninhalt gelesen = listeDekodieren(bytes);
  ASSERT_EQ(gelesen.saetze.size(), 1u);
  EXPECT_EQ(gelesen.saetze[0], liste[0]);
  EXPECT_FALSE(gelesen.vollstaendig);
}

// Takes the record by value and returns the changed copy, so one base record can serve several
// cases. With the default group and kind, the result may still fit the classic layout.
Dateisatz mitKennung(Dateisatz s, uint64_t geraet, uint64_t inode, int64_t ns, uint32_t gruppe = 0,
                     Satzart art = Satzart::Datei) {
  s.Kennung = Dateikennung{geraet, inode, ns};
  s.Gruppe = gruppe;
  s.Art = art;
  return s;
}

// Which layout a list gets, and that each comes back with what it can hold.
TEST(Listenformat, FormatwahlNachArtGruppeUndKennung) {
  struct Fall {
    const char* was;
    std::vector<Dateisatz> liste;
    Listenformat format;
    bool kennungBleibt;
  };
  const Dateisatz kurz = satz("/tmp/", "A.BAK", 5);
  const Dateisatz lang = satz("/tmp/", "ein-langer-name.bak", 5);
  // This record has a kind other than file but no Kennung, which shows that the kind alone is
  // enough to require the DBK format.
  Dateisatz ohneKennungVerzeichnis = satz("/tmp/", "leer", 0);
  ohneKennungVerzeichnis.Art = Satzart::Verzeichnis;
  // Classic is chosen whenever the fields fit, even if that drops the Kennung. A name that is too
  // long goes to DBX, or to DBK if a Kennung would be lost; a group or another kind needs DBK in
  // any case.
  const std::vector<Fall> faelle = {
      {"klassisch passend, mit Kennung", {mitKennung(kurz, 1, 2, 3)}, Listenformat::Klassisch, false},
      {"zu lang, ohne Kennung", {lang}, Listenformat::Erweitert, false},
      {"zu lang, mit Kennung", {kurz, mitKennung(lang, 7, 8, -9)}, Listenformat::Kennung, true},
      {"Gruppe", {mitKennung(kurz, 1, 2, 3, 4)}, Listenformat::Kennung, true},
      {"Verknuepfung", {mitKennung(kurz, 1, 2, 3, 0, Satzart::Verknuepfung)}, Listenformat::Kennung, true},
      {"Verzeichnis ohne Kennung", {kurz, ohneKennungVerzeichnis}, Listenformat::Kennung, true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    EXPECT_EQ(listenformatFuer(f.liste), f.format);
    std::string bytes;
    ASSERT_TRUE(listeKodieren(f.liste, bytes));
    const Listeninhalt gelesen = listeDekodieren(bytes);
    EXPECT_EQ(gelesen.format, f.format);
    EXPECT_TRUE(gelesen.vollstaendig);
    ASSERT_EQ(gelesen.saetze.size(), f.liste.size());
    for (std::size_t i = 0; i < f.liste.size(); ++i) {
      Dateisatz erwartet = f.liste[i];
      // DBL and DBX have no place for the Kennung, so it is taken out of the expected record; all
      // other fields must still match.
      if (!f.kennungBleibt) erwartet.Kennung.reset();
      EXPECT_EQ(gelesen.saetze[i], erwartet);
    }
  }
}

TEST(Listenformat, KennungsFormatHatDasBeschriebeneLayout) {
  // The time of -1 checks the signed field: it must be stored as eight FF bytes.
  const std::vector<Dateisatz> liste = {
      mitKennung(satz("/d/", "x", 0x0102), 0x11, 0x22, -1, 3, Satzart::Verknuepfung)};
  std::string bytes;
  ASSERT_TRUE(listeKodieren(liste, bytes));
  // The header is signature, version byte and 32-bit count, 8 bytes in all. Each record puts 30
  // bytes (kind, flag, three 64-bit values, group) before the fields of the extended layout.
  const std::string erwartet = std::string("DBK") + le(1, 1) + le(1, 4) + le(1, 1) + le(1, 1) + le(0x11, 8) +
                               le(0x22, 8) + le(0xFFFFFFFFFFFFFFFFull, 8) + le(3, 4) + le(0x0102, 8) +
                               "07.03.96" + "09:05" + le(3, 2) + "/d/" + le(1, 2) + "x";
  EXPECT_EQ(bytes, erwartet);
}

// Bytes no writer of ours makes: an unknown version, kind or flag never loads
// as something to delete; a cut file gives complete records only.
TEST(Listenformat, FremdeKennungsDateienLadenNichtsFalsches) {
  // The names are short enough for the classic layout; the group of 1 is what makes the encoder
  // write DBK here.
  const std::vector<Dateisatz> liste = {mitKennung(satz("/a/", "eins", 1), 1, 2, 3, 1),
                                        mitKennung(satz("/a/", "zwei", 1), 1, 4, 5, 1)};
  std::string bytes;
  ASSERT_TRUE(listeKodieren(liste, bytes));

  std::string version = bytes;
  // Byte 3 is the version. An unknown one rejects the whole file, whereas a bad record further
  // down keeps the records before it.
  version[3] = 2;
  EXPECT_EQ(listeDekodieren(version).format, Listenformat::Keins);
  EXPECT_TRUE(listeDekodieren(version).saetze.empty());

  // 8 + 30 + 25 + 3 + 4 = 70, the last two being the lengths of "/a/" and "eins". Changing these
  // texts means changing this sum.
  const std::size_t zweiter = 8 + 30 + 25 + 3 + 4;  // header, first record
  // Offset 0 is the kind byte of the second record and offset 1 its flag byte; each value is one
  // the reader must refuse, leaving just the first record.
  for (const auto& [versatz, wert] : std::vector<std::pair<std::size_t, char>>{{0, 3}, {1, 2}, {1, '\xFF'}}) {
    std::string kaputt = bytes;
    kaputt[zweiter + versatz] = wert;
    const Listeninhalt gelesen = listeDekodieren(kaputt);
    EXPECT_FALSE(gelesen.vollstaendig) << versatz;
    ASSERT_EQ(gelesen.saetze.size(), 1u);
    EXPECT_EQ(gelesen.saetze[0], liste[0]);
  }

  for (std::size_t laenge = 0; laenge < bytes.size(); ++laenge) {
    const Listeninhalt gelesen = listeDekodieren(std::string_view(bytes).substr(0, laenge));
    EXPECT_FALSE(gelesen.vollstaendig) << laenge;
    for (std::size_t i = 0; i < gelesen.saetze.size(); ++i) EXPECT_EQ(gelesen.saetze[i], liste[i]);
  }
}

}  // namespace
}  // namespace dust
