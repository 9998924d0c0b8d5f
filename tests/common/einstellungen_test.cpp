// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: reading and writing the profile format, the bulk
// operations of start-up and exit.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <climits>
#include <map>

#include "app/common/einstellungen.h"
#include "app/common/profildatei.h"
#include "app/common/programmzustand.h"
#include "tests/support/testumgebung.h"

namespace dust {
namespace {

using test::Testumgebung;

// Checks the settings code from two sides: some tests put exact bytes into the file with
// schreibeIni and read them through the program, others write through the program and compare the
// bytes that leseIni returns. The tests of start-up and exit work on the global zustand(), which
// EinstellungenLaden fills from the file and EinstellungenSpeichern writes back. To show that a
// value really came from the file, they change or reset zustand() between the two calls. The
// random test uses profil::lesen and profil::schreiben directly, because it compares whole
// snapshots of a file.
class Einstellungen : public Testumgebung {};

// The length is passed explicitly because a conversion from a plain C string would stop at the
// first NUL. For "[A]\nk=ab\0cd\n" it is 12, with the NUL counted as one byte.
QByteArray mitNul(const char* s, size_t n) { return QByteArray(s, static_cast<qsizetype>(n)); }

// ------------------------------------------------------------- reading

struct Lesefall {
  const char* name;
  QByteArray datei;
  QString abschnitt;
  QString schluessel;
  QString vorgabe;
  QString erwartet;
};

TEST_F(Einstellungen, LiestWieDasProfilformat) {
  // Longer than the 254 characters a read returns at most; it serves both as a stored value and as
  // a default.
  const QString lang(300, u'x');
  // Names match without regard to letter case, umlauts included, but ß does not match SS:
  // "VERZGRÖSSERALS" misses the key and yields the default "0", not 12. Of two sections with the
  // same name only the first is searched, so j, which stands only in the second, counts as absent.
  // Bytes that are not valid UTF-8 are read as Windows-1252, where \xF6 is ö and \x80 is €.
  const Lesefall faelle[] = {
      {"other letter case", "[ansicht]\ntoolbarvisible=0\n", "Ansicht", "ToolbarVisible", "-1", "0"},
      {"written spelling", "[Ansicht]\nToolBarVisible=0\n", "ANSICHT", "toolbarVISIBLE", "-1", "0"},
      {"missing key", "[Ansicht]\nA=1\n", "Ansicht", "B", "7", "7"},
      {"missing section", "[Ansicht]\nA=1\n", "Tabellen", "A", "x", "x"},
      {"empty default", "", "Indizes", "1", "", ""},
      {"300 characters cut to 254", "[A]\nk=" + lang.toUtf8() + "\n", "A", "k", "", lang.left(254)},
      {"default cut to 254 as well", "", "A", "k", lang, lang.left(254)},
      {"cut at NUL", mitNul("[A]\nk=ab\0cd\n", 12), "A", "k", "", "ab"},
      {"blanks around value and key dropped", "[A]\n  k  =  10  \n", "A", "k", "", "10"},
      {"signed form reads as its number", "[A]\nk= 10\n", "A", "k", "", "10"},
      {"enclosing quotes removed", "[A]\nk=\" a b \"\n", "A", "k", "", " a b "},
      {"blank in section brackets", "[ A ]\nk=1\n", "A", "k", "", "1"},
      {"empty value is a value", "[A]\nk=\n", "A", "k", "d", ""},
      {"first of two keys", "[A]\nk=1\nK=2\n", "A", "k", "", "1"},
      {"first of two sections", "[A]\nk=1\n[B]\n[a]\nk=2\nj=3\n", "A", "j", "none", "none"},
      {"key before any section ignored", "k=1\n[A]\n", "A", "k", "d", "d"},
      {"comment is no key", "[A]\n;k=1\n#k=2\n", "A", "k", "d", "d"},
      {"line without = is no key", "[A]\nk\n", "A", "k", "d", "d"},
      {"CR LF line ends", "[A]\r\nk=5\r\nj=6\r\n", "A", "j", "", "6"},
      {"no final line end", "[A]\nk=5", "A", "k", "", "5"},
      {"lone CR at the end", "[A]\nk=5\r", "A", "k", "", "5"},
      {"UTF-8 byte order mark", "\xEF\xBB\xBF[A]\nk=1\n", "A", "k", "", "1"},
      {"UTF-8 umlauts", "[Analyse]\nVerzGrößerAls=12\n", "analyse", "VERZGRÖSSERALS", "0", "0"},
      {"UTF-8 key", "[Analyse]\nVerzGrößerAls=12\n", "Analyse", "verzgrößeraLS", "0", "12"},
      {"Windows-1252 key", "[Drucken]\r\nListePapierh\xF6he=297\r\n", "Drucken", "ListePapierhöhe", "0",
       "297"},
      {"Windows-1252 value", "[Allgemein]\r\nVer=1.00 \x80 \xE4\xF6\xFC\xDF\r\n", "Allgemein", "Ver", "",
       "1.00 € äöüß"},
  };
  // Each case replaces the same file, so a read has to see the new content at once and not
  // something kept from the case before.
  for (const Lesefall& f : faelle) {
    schreibeIni(f.datei);
    EXPECT_EQ(IniLesen(f.abschnitt, f.schluessel, f.vorgabe), f.erwartet) << f.name;
  }
}

TEST_F(Einstellungen, OhneDateiGiltDieVorgabe) {
  // The test means something only if the fixture starts without a settings file.
  ASSERT_FALSE(QFile::exists(iniPfad()));
  EXPECT_EQ(IniLesen("Ansicht", "TabFontName", "Arial"), "Arial");
  // The default of IniZahl is text, as it would stand in the file, and goes through the same
  // conversion.
  EXPECT_EQ(IniZahl("Drucken", "ListeRechts", "100"), 100);
  EXPECT_FALSE(QFile::exists(iniPfad())) << "reading must not create the file";
}

TEST_F(Einstellungen, ZahlIstDerFuehrendeZahlteil) {
  // Leading blanks, tabs and one sign are accepted, then digits up to the first other character:
  // "12abc" gives 12 and "1.00" gives 1. In "- 5" the blank after the sign ends the number before
  // any digit, so the result is 0. Numbers too large for long stop at the limit, and the negative
  // limit is -LONG_MAX, not LONG_MIN.
  const struct {
    const char* text;
    long zahl;
  } faelle[] = {
      {"", 0},       {"abc", 0},   {"42", 42},      {"  42", 42},  {"\t3", 3},
      {" -1", -1},   {"+7", 7},    {"12abc", 12},   {"1.00", 1},   {"- 5", 0},
      {"0", 0},      {" 0", 0},    {"-0", 0},       {"9000 twips", 9000},
      {"99999999999999999999999999", LONG_MAX},     {"-99999999999999999999999999", -LONG_MAX},
  };
  for (const auto& f : faelle) EXPECT_EQ(IniZahlAusText(QString::fromUtf8(f.text)), f.zahl) << f.text;
  // The default is converted like a stored value.
  EXPECT_EQ(IniZahl("A", "k", " 10"), 10);
  // A default without digits ends up as 0 like any other text.
  EXPECT_EQ(IniZahl("A", "k", "x"), 0);
}

// ------------------------------------------------------------- writing

TEST_F(Einstellungen, SchreibenLegtDateiAbschnittUndSchluesselAn) {
  // With no file there yet, one write has to create the file, the section header and the key.
  IniSchreiben("Tabellen", "Tabelle0", "2500");
  EXPECT_EQ(leseIni(), "[Tabellen]\nTabelle0=2500\n");
  IniSchreiben("Tabellen", "Tabelle1", "300");
  IniSchreiben("Drucken", "ListeLinks", "10");
  IniSchreiben("tabellen", "TABELLE0", "1");
  // The last write used "tabellen" and "TABELLE0", yet it changed the value in place: the spelling
  // already in the file wins and no second key appears. A new section is set off by an empty line,
  // and a new file uses plain LF.
  EXPECT_EQ(leseIni(), "[Tabellen]\nTabelle0=1\nTabelle1=300\n\n[Drucken]\nListeLinks=10\n");
}

TEST_F(Einstellungen, HandgeschriebeneDateiBleibtErhalten) {
  schreibeIni(
      "; Dustbane settings, edited by hand\r\n"
      "\r\n"
      "[Eigenes]\r\n"
      "Farbe = blau   ; mine\r\n"
      "\r\n"
      "[ansicht]\r\n"
      "# font of the lists\r\n"
      "tabfontname = Courier New\r\n"
      "Unbekannt=1\r\n"
      "\r\n"
      "; frmMain follows\r\n"
      "[frmMain]\r\n"
      "Left=5\r\n");
  // Covers a changed key, new keys in existing sections and a new section in one call. The blank
  // in " 12" belongs to the value and has to show up after the '='.
  IniSchreibenAlle({{"Ansicht", "TabFontName", "Arial"},
                    {"Ansicht", "TabFontSize", " 12"},
                    {"frmMain", "Left", "1000"},
                    {"frmMain", "Top", "1000"},
                    {"Allgemein", "Drive", "/home"}});
  // "tabfontname = " keeps its spelling and its blanks, only the value changes. TabFontSize goes
  // right after the last key of its section, before the empty line and the comment that introduces
  // [frmMain]. The added lines end in CR LF like the rest of the file.
  EXPECT_EQ(leseIni(),
            "; Dustbane settings, edited by hand\r\n"
            "\r\n"
            "[Eigenes]\r\n"
            "Farbe = blau   ; mine\r\n"
            "\r\n"
            "[ansicht]\r\n"
            "# font of the lists\r\n"
            "tabfontname = Arial\r\n"
            "Unbekannt=1\r\n"
            "TabFontSize= 12\r\n"
            "\r\n"
            "; frmMain follows\r\n"
            "[frmMain]\r\n"
            "Left=1000\r\n"
            "Top=1000\r\n"
            "\r\n"
            "[Allgemein]\r\n"
            "Drive=/home\r\n");
}

TEST_F(Einstellungen, WerteKommenUnveraendertZurueck) {
  // Reading drops outer blanks and one pair of enclosing quotes, so values such as "trailing  " or
  // "\"quoted\"" come back whole only if the writer stores them in a form that survives this.
  // Others look like comments, headers or further '=' signs. The last one has exactly the 254
  // characters that a read can return.
  const QString werte[] = {" 10", "-1", "", "a b", "trailing  ", " leading", "\"quoted\"", "'q'",
                           "ÄÖÜ äöü ß €", "x=y", "; not a comment", "[not a section]",
                           QString(300, u'z').left(254)};
  for (const QString& w : werte) {
    IniSchreiben("A", "k", w);
    // The default differs from every value in the list, so a lost key is noticed even where the
    // expected value is empty.
    const QString zurueck = IniLesen("A", "k", "default");
    // The signed number form only needs to read back as its number.
    if (w == " 10")
      EXPECT_EQ(IniZahlAusText(zurueck), 10);
    else
      EXPECT_EQ(zurueck, w) << w.toStdString();
  }
}

TEST_F(Einstellungen, ZeilenumbruchImWertErzeugtKeineSchluessel) {
  // A value ends at its first line break. Written out in full, this one would open another
  // [Allgemein] and plant a key "1" there.
  IniSchreiben("Allgemein", "Drive", "/media/x\n[Allgemein]\n1= 0");
  // A lone CR has to count as a line break too, or AnzahlIndizes could be set through an index
  // entry.
  IniSchreiben("Indizes", "1", QStringLiteral("BAK\rAnzahlIndizes=99"));
  EXPECT_EQ(IniLesen("Allgemein", "Drive", ""), "/media/x");
  EXPECT_EQ(IniLesen("Allgemein", "1", "none"), "none");
  EXPECT_EQ(IniLesen("Indizes", "1", ""), "BAK");
  EXPECT_EQ(IniLesen("Indizes", "AnzahlIndizes", "0"), "0");
  // Names that cannot be stored are refused without touching the file.
  const QByteArray vorher = leseIni();
  // None of these names could be found again after writing: a line break or ']' ends the header
  // early, a '=' in the key moves the start of the value, and an empty key names nothing.
  IniSchreiben("A]\n[B", "k", "1");
  IniSchreiben("A", "k=j", "1");
  IniSchreiben("A", "", "1");
  EXPECT_EQ(leseIni(), vorher);
}

TEST_F(Einstellungen, DateiOhneLetztesZeilenende) {
  // The last line has no line end, so the writer must add one before the new key; otherwise the
  // file would hold "k=1j=2".
  schreibeIni("[A]\nk=1");
  IniSchreibenAlle({{"A", "j", "2"}, {"B", "x", "3"}});
  EXPECT_EQ(leseIni(), "[A]\nk=1\nj=2\n\n[B]\nx=3\n");
}

TEST_F(Einstellungen, DateiFruehererInstallationInWindows1252) {
  // As an earlier installation left it: code page 1252, CR LF.
  schreibeIni(
      "[Ansicht]\r\nTabFontName=Times New Roman\r\nTabFontSize= 12\r\n"
      "[Analyse]\r\nVerzGr\xF6\xDF" "erAls=500\r\n"
      "[Indizes]\r\nAnzahlIndizes= 2\r\n1=B\xC4K\r\n2=\x80UR\r\n"
      "[Allgemein]\r\nDrive=c:\r\n3= 2\r\n");
  EinstellungenLaden();
  EXPECT_EQ(zustand().Schrift.name, "Times New Roman");
  EXPECT_EQ(zustand().Schrift.groesse, 12);
  EXPECT_EQ(zustand().Indexliste, QStringList({"BÄK", "€UR"}));
  EXPECT_EQ(zustand().Drive, "c:");
  // The mode stands under the number after the last index entry: AnzahlIndizes is 2, so it is key
  // "3".
  EXPECT_EQ(zustand().AskDelMode, 2);
  EXPECT_EQ(IniLesen("Analyse", "VerzGrößerAls", "0"), "500");

  // The first write keeps every line and stores the file as UTF-8.
  IniSchreiben("Analyse", "Sortierung", "1");
  EXPECT_EQ(leseIni(),
            "[Ansicht]\r\nTabFontName=Times New Roman\r\nTabFontSize= 12\r\n"
            "[Analyse]\r\nVerzGrößerAls=500\r\nSortierung=1\r\n"
            "[Indizes]\r\nAnzahlIndizes= 2\r\n1=BÄK\r\n2=€UR\r\n"
            "[Allgemein]\r\nDrive=c:\r\n3= 2\r\n");
  // Loading again shows that the converted bytes decode to the same names and are not taken for
  // Windows-1252 a second time.
  EinstellungenLaden();
  EXPECT_EQ(zustand().Indexliste, QStringList({"BÄK", "€UR"}));
}

TEST_F(Einstellungen, BeschaedigteDateiBehaeltIhreSchluessel) {
  QByteArray muell;
  // The fixed seed produces the same garbage in every run, so a failure can be repeated.
  QRandomGenerator zufall(1234);
  for (int i = 0; i < 200000; ++i) muell.append(static_cast<char>(zufall.bounded(256)));
  muell.replace('[', '(');  // no stray section headers inside the garbage
  const QByteArray riesenzeile(3 * 1024 * 1024, 'q');
  // The garbage stands before the first header and after the last key, and the NULs and the 3 MiB
  // line sit inside [Ansicht]. Both known keys must be found although one line is longer than
  // several read blocks of 1 MiB.
  const QByteArray datei = muell + "\n[Ansicht]\nTabFontName=Courier\n" + mitNul("\0\0\0", 3) + riesenzeile +
                           "\n[frmMain]\nLeft=77\n" + muell;
  schreibeIni(datei);
  EXPECT_EQ(IniLesen("Ansicht", "TabFontName", ""), "Courier");
  EXPECT_EQ(IniZahl("frmMain", "Left", "0"), 77);

  // Adding a key rewrites the whole file, so the old keys are read again afterwards along with the
  // new one.
  IniSchreiben("frmMain", "Top", "88");
  EXPECT_EQ(IniLesen("Ansicht", "TabFontName", ""), "Courier");
  EXPECT_EQ(IniZahl("frmMain", "Left", "0"), 77);
  EXPECT_EQ(IniZahl("frmMain", "Top", "0"), 88);
  // Nothing of the file was dropped (it was converted, so it can only have grown).
  EXPECT_GE(leseIni().size(), datei.size());
  const QByteArray danach = leseIni();
  // A run of 64 'q' finds the start of the long line, since NULs stand directly before it and
  // random bytes practically never form such a run. The comparison takes one byte more than the
  // line, which also proves that its line end is still in place.
  const qsizetype anfang = danach.indexOf(QByteArray(64, 'q'));
  ASSERT_GE(anfang, 0);
  EXPECT_EQ(danach.mid(anfang, riesenzeile.size() + 1), riesenzeile + '\n');
}

TEST_F(Einstellungen, ZeilenendeUeberDerBlockgrenze) {
  // The file is read in blocks of 1 MiB: let the CR end one block and the LF open the next.
  const QByteArray kopf = "[A]\r\np=";
  // kopf has 7 bytes, so the filler has 1048576 - 1 - 7 = 1048568. Together they fill 1048575
  // bytes, which makes the CR the last byte of the first block and the LF the first of the second.
  const QByteArray fueller((1 << 20) - 1 - kopf.size(), 'f');
  schreibeIni(kopf + fueller + "\r\nk=1\r\n");
  // k is found only if the divided CR LF still ends the long line.
  EXPECT_EQ(IniLesen("A", "k", ""), "1");
  EXPECT_EQ(IniLesen("A", "p", ""), QString(254, u'f'));
  IniSchreiben("A", "p", "x");
  // Replacing the value of p must keep the line end that lay across the two blocks, and must not
  // leave an extra empty line behind.
  EXPECT_EQ(leseIni(), "[A]\r\np=x\r\nk=1\r\n");
}

TEST_F(Einstellungen, SchreibenAendertNurDieGeschriebenenSchluessel) {
  // Random files built from the pieces that matter (headers, keys in any
  // case, comments, stray brackets and '=', CR, NUL, bytes that are no UTF-8)
  // and random writes: afterwards every written key reads its value and
  // every other key reads exactly what it read before.
  const QByteArray stuecke[] = {"[A]", "[a]", "[ B ]", "[C", "]", "k=1", "K = 2", "j=\"q\"", "=x", "k", "; k=3",
                                "# j=4", "", "  ", "\r", QByteArray("\0", 1), "\xFF", "\xE4", "\xC3\xA4", "=",
                                "[", "[A]x=5", " [b] ", "k==", "\t k\t=\t6\t"};
  // "Neu" and "neu" occur in none of the pieces, so the first write to them has to add a section
  // or a key. "C" can become a header when "[C" happens to be followed by "]".
  const QStringList abschnitte = {"A", "b", "C", "Neu"};
  const QStringList schluessel = {"k", "J", "x", "neu"};
  const QStringList werte = {"v", " 10", "-1", "", "a b ", "\"z\"", "ä€"};
  QRandomGenerator zufall(42);
  // The upper limit of bounded is exclusive, so the index stays inside both the plain array and
  // the string lists.
  const auto eines = [&zufall](const auto& liste) { return liste[zufall.bounded(int(std::size(liste)))]; };
  for (int runde = 0; runde < 300; ++runde) {
    QByteArray datei;
    // Gives 0 to 11 lines, so the empty file is among the cases.
    const int zeilen = zufall.bounded(12);
    for (int z = 0; z < zeilen; ++z) {
      // Puts one or two pieces on a line, since the upper limit 3 is not reached. Pairs such as
      // "[C" and "]" or "k" and "=x" make up lines that no single piece contains.
      for (int teil = zufall.bounded(1, 3); teil > 0; --teil) datei += eines(stuecke);
      // CR LF and LF are mixed within one file, and the last line goes without a line end about
      // half the time.
      if (z + 1 < zeilen || zufall.bounded(2)) datei += zufall.bounded(2) ? "\r\n" : "\n";
    }
    schreibeIni(datei);
    // Must be read before schreiben replaces the file; it is the reference for the keys that were
    // not written.
    const profil::Auszug vorher = profil::lesen(iniPfad());
    QList<profil::Eintrag> eintraege;
    // One to four writes per round, and the same key may be among them more than once.
    for (int e = zufall.bounded(1, 5); e > 0; --e)
      eintraege.append({eines(abschnitte), eines(schluessel), eines(werte)});
    ASSERT_TRUE(profil::schreiben(iniPfad(), eintraege)) << datei.toStdString();
    const profil::Auszug nachher = profil::lesen(iniPfad());

    std::map<std::pair<QString, QString>, QString> geschrieben;
    // The map uses folded names because the file's lookup ignores case too: "J" and "j" are one
    // key. Assigning in list order lets the last write to a key win, which is what the file is
    // expected to show.
    for (const auto& e : eintraege) geschrieben[{profil::gefaltet(e.abschnitt), profil::gefaltet(e.schluessel)}] = e.wert;
    // " 10" is the signed number form and loses its blank on reading, so "10" is expected for it;
    // other values must come back exactly, such as "a b " with its trailing blank.
    for (const auto& [name, wert] : geschrieben)
      EXPECT_EQ(nachher.wert(name.first, name.second), wert.trimmed() == "10" ? QString("10") : wert)
          << "round " << runde << ": " << datei.toStdString();
    for (const QString& a : vorher.abschnitte())
      for (const QString& k : vorher.schluessel(a)) {
        // A key that was written in this round has a new value and was checked above; only the
        // rest must be unchanged.
        if (geschrieben.count({profil::gefaltet(a), profil::gefaltet(k)})) continue;
        EXPECT_EQ(nachher.wert(a, k), vorher.wert(a, k)) << "round " << runde << ": " << datei.toStdString();
      }
  }
}

TEST_F(Einstellungen, UnlesbareDateiWirdNieUeberschrieben) {
  // A directory where the file should be: reads give defaults, writes change nothing.
  ASSERT_TRUE(QDir().mkpath(iniPfad()));
  EXPECT_EQ(IniLesen("Ansicht", "TabFontName", "Arial"), "Arial");
  IniSchreiben("Ansicht", "TabFontName", "Courier");
  // The save at exit takes the bulk route, which has to give up on the unreadable path just as the
  // single write does.
  EinstellungenSpeichern();
  EXPECT_TRUE(QFileInfo(iniPfad()).isDir());
}

TEST_F(Einstellungen, SchreibenErsetztDieDateiSauber) {
  schreibeIni("[A]\nk=1\n");
  // A private file stays private.
  const auto privat = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  // The file is limited to its owner before the writes, so a replacement created with default
  // rights would show.
  ASSERT_TRUE(QFile::setPermissions(iniPfad(), privat));
  // Several writes in a row, so that a temporary file left behind by any of them would turn up in
  // the listing.
  for (int i = 0; i < 5; ++i) IniSchreiben("A", "k", QString::number(i));
  // Nothing left beside it but the lock of its writers.
  EXPECT_EQ(QDir(verzeichnis()).entryList(QDir::Files | QDir::Hidden),
            QStringList({"dustbane.INI", "dustbane.INI.lock"}));
  // Qt also reports the rights of the current user, in the bits 0x0700. The mask leaves them out
  // because privat names only the owner's rights.
  EXPECT_EQ(QFile::permissions(iniPfad()) & 0x7077, privat);  // owner, group, others

  // A settings file that is a link to another file is written through the link.
  ASSERT_TRUE(QDir(verzeichnis()).mkpath("echt"));
  const QString ziel = verzeichnis() + "/echt/dustbane.INI";
  // The file moves away and a link takes its old path, so the program still opens the path it
  // knows.
  ASSERT_TRUE(QFile::rename(iniPfad(), ziel));
  ASSERT_TRUE(QFile::link(ziel, iniPfad()));
  IniSchreiben("A", "k", "9");
  // Replacing the path itself would put a plain file where the link was and leave the target at
  // its old value. Therefore both are checked, the link here and the content of the target below.
  EXPECT_TRUE(QFileInfo(iniPfad()).isSymLink());
  QFile f(ziel);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "[A]\nk=9\n");
}

// ---------------------------------------------------------------- place

TEST_F(Einstellungen, OrtDerDatei) {
  // If the program's directory is writable, the file stands beside the program: an extension such
  // as ".exe" is replaced, and for a program in the root directory no double slash may arise.
  // Otherwise it goes into a folder of its own below the configuration directory.
  const struct {
    const char* programm;
    bool beschreibbar;
    const char* erwartet;
  } faelle[] = {
      {"/opt/tools/dustbane", true, "/opt/tools/dustbane.INI"},
      {"/dustbane", true, "/dustbane.INI"},
      {"/opt/tools/dustbane.exe", true, "/opt/tools/dustbane.INI"},
      {"/usr/bin/dustbane", false, "/home/anna/.config/dustbane/dustbane.INI"},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(einstellungsdateiFuer(f.programm, f.beschreibbar, "/home/anna/.config"), f.erwartet) << f.programm;

  // Without a test file the path is built anew from the running program.
  setzeEinstellungsdatei(QString());
  // completeBaseName drops only the last extension, so a dot elsewhere in the program's name is
  // kept.
  const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".INI";
  // The expected place depends on whether this run may write beside the test program, so the test
  // makes the same distinction.
  if (QFileInfo(QCoreApplication::applicationDirPath()).isWritable())
    EXPECT_EQ(einstellungsdatei(), QCoreApplication::applicationDirPath() + u'/' + name);
  else  // e.g. a build tree of another user
    EXPECT_TRUE(einstellungsdatei().endsWith("/dustbane/" + name)) << einstellungsdatei().toStdString();
  // Puts the test's own file back; up to here every settings access would go to the path derived
  // from the running program.
  setzeEinstellungsdatei(iniPfad());
  EXPECT_EQ(einstellungsdatei(), iniPfad());
}

// -------------------------------------------------------- bulk operations

TEST_F(Einstellungen, StartOhneDateiGibtDieVorgaben) {
  // These values differ from the defaults expected below, so loading must actually assign the
  // defaults and not just leave the state alone when there is no file.
  zustand().ToolbarSichtbar = false;
  zustand().Paketschutz = false;
  zustand().Indexliste = {"X"};
  zustand().Drive = "/x";
  zustand().AskDelMode = 2;
  zustand().Schrift = {"Courier", 20, 0, -1};
  zustand().HauptLinks = zustand().HauptOben = zustand().HauptBreite = zustand().HauptHoehe = 1;
  EinstellungenLaden();
  const Programmzustand& z = zustand();
  EXPECT_TRUE(z.ToolbarSichtbar);
  EXPECT_TRUE(z.StatusbarSichtbar);
  EXPECT_TRUE(z.Paketschutz);  // installed packages are protected unless the user says otherwise
  EXPECT_EQ(z.Schrift.name, "Arial");
  EXPECT_EQ(z.Schrift.groesse, 10);
  EXPECT_EQ(z.Schrift.fett, 1);
  EXPECT_EQ(z.Schrift.kursiv, 0);
  EXPECT_EQ(z.HauptLinks, 1000);
  EXPECT_EQ(z.HauptOben, 1000);
  EXPECT_EQ(z.HauptBreite, 9000);
  EXPECT_EQ(z.HauptHoehe, 5000);
  EXPECT_TRUE(z.Indexliste.isEmpty());
  EXPECT_EQ(z.Drive, "");
  EXPECT_EQ(z.AskDelMode, 1);
}

TEST_F(Einstellungen, StartLiestAlleSchluessel) {
  // Headers and keys deliberately differ in letter case from the spelling used at exit.
  // [Allgemein] holds both "1= 2" and "4= 0", so taking the mode from the wrong key would give 2
  // and not 0.
  schreibeIni(
      "[ANSICHT]\ntoolbarvisible=0\nStatusbarVisible=5\npaketschutz=0\nTabFontName=Courier New\n"
      "TabFontSize=abc\nTabFontBold=0\nTabFontItalic=-1\n"
      "[frmMain]\nLeft=-300\nTop=20\nWidth=12000\nHeight=7000 twips\n"
      "[Indizes]\nAnzahlIndizes= 3\n1=BAK\n3=XYZ\n4=OLD\n"
      "[Allgemein]\nDrive=/media/anna/STICK\n1= 2\n4= 0\n");
  EinstellungenLaden();
  const Programmzustand& z = zustand();
  EXPECT_FALSE(z.ToolbarSichtbar);
  EXPECT_FALSE(z.Paketschutz);
  EXPECT_TRUE(z.StatusbarSichtbar);  // any non-zero number is on
  EXPECT_EQ(z.Schrift.name, "Courier New");
  EXPECT_EQ(z.Schrift.groesse, 0);  // no number counts as 0
  EXPECT_EQ(z.Schrift.fett, 0);
  EXPECT_EQ(z.Schrift.kursiv, -1);
  EXPECT_EQ(z.HauptLinks, -300);
  EXPECT_EQ(z.HauptOben, 20);
  EXPECT_EQ(z.HauptBreite, 12000);
  EXPECT_EQ(z.HauptHoehe, 7000);
  // Exactly n entries; a missing one is empty, keys above n are not read.
  EXPECT_EQ(z.Indexliste, QStringList({"BAK", "", "XYZ"}));
  EXPECT_EQ(z.Drive, "/media/anna/STICK");
  EXPECT_EQ(z.AskDelMode, 0);  // key n + 1 = "4", not "1"
}

TEST_F(Einstellungen, UnsinnigeIndexanzahl) {
  // A negative count or one without digits means an empty list, even though key 1 exists. A count
  // beyond the range of long is held at kHoechsteIndexanzahl, which keeps the list from growing
  // without limit.
  const struct {
    const char* anzahl;
    int n;
  } faelle[] = {{"-5", 0}, {"abc", 0}, {"99999999999999999999", kHoechsteIndexanzahl}};
  for (const auto& f : faelle) {
    schreibeIni(QByteArray("[Indizes]\nAnzahlIndizes=") + f.anzahl + "\n1=BAK\n");
    EinstellungenLaden();
    // With the huge count the list still has its full length although only key 1 is stored,
    // because absent entries are filled in as empty ones.
    EXPECT_EQ(zustand().Indexliste.size(), f.n) << f.anzahl;
  }
}

TEST_F(Einstellungen, BeendenSchreibtDieAusgangsschluessel) {
  Programmzustand& z = zustand();
  // Three entries make "4" the key of the mode in the expected file.
  z.Indexliste = {"BAK", "TMP", "XYZ"};
  z.Drive = "/home";
  z.AskDelMode = 2;
  z.ToolbarSichtbar = false;
  z.Papierkorb = true;
  z.Paketschutz = false;
  EinstellungenSpeichern();
  // Three number forms occur. Switches are -1 or 0 without a blank; font numbers, the index count
  // and the mode carry a blank in the place of the sign, as in " 10"; window geometry and search
  // limits are plain. The order of sections and keys is part of the comparison, since the file is
  // created by this one save.
  EXPECT_EQ(leseIni(),
            "[Ansicht]\n"
            "TabFontName=Arial\n"
            "TabFontSize= 10\n"
            "TabFontBold= 1\n"
            "TabFontItalic= 0\n"
            "ToolBarVisible=0\n"
            "StatusBarVisible=-1\n"
            "Papierkorb=-1\n"
            "Paketschutz=0\n"
            "\n[frmMain]\n"
            "Left=1000\n"
            "Top=1000\n"
            "Width=9000\n"
            "Height=5000\n"
            "\n[Indizes]\n"
            "AnzahlIndizes= 3\n"
            "1=BAK\n"
            "2=TMP\n"
            "3=XYZ\n"
            "\n[Allgemein]\n"
            "Drive=/home\n"
            "4= 2\n"
            "\n[Suchen]\n"
            "GrosseDateienMB=100\n"
            "AlteDateienTage=365\n");
}

// The numbers of "Große Dateien" and "Alte Dateien" survive an exit and a
// start; a missing or broken value is the default, a huge one the largest.
TEST_F(Einstellungen, ZahlenDerSuchkategorienUeberlebenDenNeustart) {
  zustand().GrossMB = 250;
  zustand().AltTage = 30;
  EinstellungenSpeichern();
  // 1 is neither the saved value nor the default, so the checks below fail if loading leaves these
  // fields alone.
  zustand().GrossMB = 1;
  zustand().AltTage = 1;
  EinstellungenLaden();
  EXPECT_EQ(zustand().GrossMB, 250);
  EXPECT_EQ(zustand().AltTage, 30);

  // Zero and negative numbers count as broken: "-4" and "0" both lead to the default. Numbers
  // above the limit are held at the limit, so 36501 days become kAltHoechstens. The last case also
  // finds its keys in a different letter case.
  const struct {
    const char* text;
    int gross, alt;
  } faelle[] = {
      {"", kGrossVorgabe, kAltVorgabe},
      {"[Suchen]\nGrosseDateienMB=abc\nAlteDateienTage=-4\n", kGrossVorgabe, kAltVorgabe},
      {"[Suchen]\nGrosseDateienMB=99999999999999999999\nAlteDateienTage=0\n", kGrossHoechstens, kAltVorgabe},
      {"[suchen]\ngrossedateienmb= 7\nALTEDATEIENTAGE=36501\n", 7, kAltHoechstens},
  };
  for (const auto& f : faelle) {
    schreibeIni(f.text);
    EinstellungenLaden();
    EXPECT_EQ(zustand().GrossMB, f.gross) << f.text;
    EXPECT_EQ(zustand().AltTage, f.alt) << f.text;
  }
}

TEST_F(Einstellungen, VorzeichenformHatGenauEinenBlankUeberVieleStarts) {
  // A file with stray blanks after the '=' (edited by hand or left by an
  // older writer): after the first exit every signed value has exactly its
  // one blank, and further starts and exits change no byte of the file.
  schreibeIni(
      "[Ansicht]\n"
      "TabFontSize=   12\n"
      "TabFontBold =  1\n"
      "TabFontItalic=\t 0\n"
      "TabFontName = Courier New\n"
      "[frmMain]\n"
      "Left =  120\n"
      "[Indizes]\n"
      "AnzahlIndizes=  2\n"
      "1=BAK\n"
      "2=TMP\n"
      "[Allgemein]\n"
      "Drive = /home\n"
      "3=    2\n");
  EinstellungenLaden();
  EXPECT_EQ(zustand().Schrift.groesse, 12);
  EXPECT_EQ(zustand().AskDelMode, 2);
  EinstellungenSpeichern();
  const QByteArray erste = leseIni();
  // Only the part after the '=' is brought into the signed form; the blank before it in
  // "TabFontBold = 1" stays. Left is a plain number, so its blanks after the '=' disappear
  // altogether.
  for (const char* zeile : {"\nTabFontSize= 12\n", "\nTabFontBold = 1\n", "\nTabFontItalic= 0\n",
                            "\nAnzahlIndizes= 2\n", "\n3= 2\n", "\nLeft =120\n",
                            // text values keep the file's own layout
                            "\nTabFontName = Courier New\n", "\nDrive = /home\n"})
    EXPECT_TRUE(erste.contains(zeile)) << zeile << " in\n" << erste.toStdString();
  for (int runde = 0; runde < 5; ++runde) {
    // Without the reset the next save could write values still in memory, and a fault in loading
    // would go unnoticed.
    zustand() = Programmzustand{};
    EinstellungenLaden();
    EinstellungenSpeichern();
    // The first exit took place before the loop, so round 0 is exit 2.
    EXPECT_EQ(leseIni(), erste) << "exit " << runde + 2;
  }
  // The font dialog's -1 replaces " 1" without a blank, and back again.
  zustand().Schrift.fett = -1;
  EinstellungenSpeichern();
  EXPECT_TRUE(leseIni().contains("\nTabFontBold =-1\n")) << leseIni().toStdString();
  zustand().Schrift.fett = 0;
  EinstellungenSpeichern();
  EXPECT_TRUE(leseIni().contains("\nTabFontBold = 0\n")) << leseIni().toStdString();
}

TEST_F(Einstellungen, SchriftNachDemDialogMitMinusEins) {
  zustand().Schrift = {"DejaVu Sans", 12, -1, -1};
  EinstellungenSpeichern();
  const QByteArray inhalt = leseIni();
  // Searching for the four lines as one piece also checks their order and that no blank stands
  // before -1.
  EXPECT_TRUE(inhalt.contains("TabFontName=DejaVu Sans\nTabFontSize= 12\nTabFontBold=-1\nTabFontItalic=-1\n"))
      << inhalt.toStdString();
}

TEST_F(Einstellungen, MaximiertBleibtDieAlteGeometrie) {
  schreibeIni("[frmMain]\nLeft=111\nTop=222\nWidth=3333\nHeight=4444\n");
  zustand().HauptLinks = 0;
  zustand().HauptBreite = 99999;
  // While HauptNormal is false, saving leaves the four geometry keys alone. The 0 and 99999 set
  // above therefore never reach the file, and loading brings back 111 and 3333.
  zustand().HauptNormal = false;
  EinstellungenSpeichern();
  EinstellungenLaden();
  EXPECT_EQ(zustand().HauptLinks, 111);
  EXPECT_EQ(zustand().HauptOben, 222);
  EXPECT_EQ(zustand().HauptBreite, 3333);
  EXPECT_EQ(zustand().HauptHoehe, 4444);
}

TEST_F(Einstellungen, KuerzereIndexlisteUndBestaetigungsschluessel) {
  Programmzustand& z = zustand();
  z.Indexliste = {"A01", "A02", "A03", "A04", "A05"};
  // Five index entries put the mode under key "6".
  z.AskDelMode = 0;
  EinstellungenSpeichern();
  EXPECT_EQ(IniLesen("Allgemein", "6", ""), "0");

  // With three entries the mode moves to key "4". The old entries 4 and 5 stay in the file, and
  // only the smaller AnzahlIndizes keeps them from being read.
  z.Indexliste = {"B01", "B02", "B03"};
  z.AskDelMode = 2;
  EinstellungenSpeichern();
  EXPECT_EQ(IniLesen("Indizes", "4", ""), "A04");
  EXPECT_EQ(IniLesen("Indizes", "5", ""), "A05");
  EXPECT_EQ(IniLesen("Allgemein", "4", ""), "2");
  EXPECT_EQ(IniLesen("Allgemein", "6", ""), "0");  // old key left as it was

  zustand() = Programmzustand{};
  EinstellungenLaden();
  EXPECT_EQ(zustand().Indexliste, QStringList({"B01", "B02", "B03"}));
  // Key "6" still holds 0 from the first save, so a 2 here proves that the mode was read from key
  // "4".
  EXPECT_EQ(zustand().AskDelMode, 2);

  // An empty list puts the mode under key "1", which the next start finds there.
  zustand().Indexliste.clear();
  // 0 differs from the default mode 1, so the check at the end cannot pass just because the key
  // was not found.
  zustand().AskDelMode = 0;
  EinstellungenSpeichern();
  EXPECT_EQ(IniLesen("Allgemein", "1", ""), "0");
  zustand() = Programmzustand{};
  EinstellungenLaden();
  EXPECT_TRUE(zustand().Indexliste.isEmpty());
  EXPECT_EQ(zustand().AskDelMode, 0);
}

TEST_F(Einstellungen, GespeichertesKommtBeimNaechstenStartZurueck) {
  // z refers to the global state itself, so after the reset and the load it shows the loaded
  // values without being fetched again.
  Programmzustand& z = zustand();
  z.Schrift = {"Liberation Serif", 14, 0, -1};
  z.ToolbarSichtbar = false;
  z.StatusbarSichtbar = false;
  z.HauptLinks = -120;
  z.HauptOben = 45;
  z.HauptBreite = 15000;
  z.HauptHoehe = 9990;
  z.Indexliste = {"ÄRG", "BAK"};
  // The blank at the end belongs to the path and must survive although reading drops outer blanks.
  z.Drive = "/media/anna/MEIN STICK ";
  z.AskDelMode = 0;
  // This has to be a copy, taken before the reset; a second reference would compare the loaded
  // state with itself.
  const Programmzustand vorher = z;
  EinstellungenSpeichern();
  zustand() = Programmzustand{};
  EinstellungenLaden();
  EXPECT_EQ(z.Schrift.name, vorher.Schrift.name);
  EXPECT_EQ(z.Schrift.groesse, vorher.Schrift.groesse);
  EXPECT_EQ(z.Schrift.fett, vorher.Schrift.fett);
  EXPECT_EQ(z.Schrift.kursiv, vorher.Schrift.kursiv);
  EXPECT_EQ(z.ToolbarSichtbar, vorher.ToolbarSichtbar);
  EXPECT_EQ(z.StatusbarSichtbar, vorher.StatusbarSichtbar);
  EXPECT_EQ(z.HauptLinks, vorher.HauptLinks);
  EXPECT_EQ(z.HauptOben, vorher.HauptOben);
  EXPECT_EQ(z.HauptBreite, vorher.HauptBreite);
  EXPECT_EQ(z.HauptHoehe, vorher.HauptHoehe);
  EXPECT_EQ(z.Indexliste, vorher.Indexliste);
  EXPECT_EQ(z.Drive, vorher.Drive);
  EXPECT_EQ(z.AskDelMode, vorher.AskDelMode);
}

}  // namespace
}  // namespace dust
