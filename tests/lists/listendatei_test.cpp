// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a list window to a list file and loading it into a new window, on
// real files; and the text export of a list.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <csignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "app/lists/frmtabelle.h"
#include "app/lists/fundlistenmodell.h"
#include "app/lists/listendatei.h"
#include "app/lists/listenformat.h"
#include "app/lists/loeschlogik.h"
#include "app/lists/textexport.h"
#include "app/shell/frmmain.h"
#include "app/common/hilfsmittel.h"
#include "platform/dateischreiben.h"
#include "platform/dustlib.h"
#include "tests/support/kindprozess.h"
#include "tests/support/testumgebung.h"

namespace dust {
namespace {

// Gives an empty array when the file can't be opened, so an empty result alone doesn't tell a
// missing file from an empty one.
QByteArray lies(const QString& pfad) {
  QFile f(pfad);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a void function. If the open fails it ends only this helper: the test is
// marked failed, but the caller runs on. The content is on disk on return, as the destructor of
// QFile flushes and closes.
void schreibe(const QString& pfad, const QByteArray& inhalt) {
  QFile f(pfad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(inhalt);
}

// Fixture for the tests that need the main window, a directory of their own and the log of
// messages. The plain line formatting further down does without it.
class Listendatei : public test::MitHauptfenster {
 protected:
  // The records enter through the callback, straight into the window's model, so a source list
  // needs no file or search. The pointer is kept by callers in a QPointer, which turns null once
  // the window is deleted.
  frmTabelle* liste(const std::vector<Dateisatz>& saetze) {
    return NeueListeMit(3, [&](frmTabelle& f) {
      f.modell().anhaengen(saetze);
    });
  }
};

// Records that go into the "DBL" format, where each takes 285 bytes. They cover a size of 0, a
// non-ASCII name and the root directory. The sizes add up to 2000001234.
const std::vector<Dateisatz> kKlassisch = {
    {"BRIEF.BAK", "/home/anna/", 1234, "24.12.25", "18:05"},
    {"Ärger.tmp", "/tmp/", 0, "01.02.96", "09:05"},
    {"x.old", "/", 2000000000, "31.12.99", "23:59"},
};
// Records that make the save choose "DBX". Among them are a name with a trailing blank, a size of
// 5 * 2^32 = 21474836480, which no 32-bit field holds, and a name that is not valid UTF-8. A
// loaded list must give back these bytes unchanged.
const std::vector<Dateisatz> kErweitert = {
    {"BRIEF.BAK", "/home/anna/", 1234, "24.12.25", "18:05"},
    {"ein sehr langer Dateiname.bak ", "/home/anna/Dokumente mit Leerzeichen/", 5ull << 32, "02.03.24", "07:30"},
    {std::string("\xFF\xFE-kein-utf8.tmp"), "/tmp/日本/", 7, "01.01.70", "00:00"},
};

TEST_F(Listendatei, SpeichernUndLadenGibtDieselbeListe) {
  // One round trip: the records to save, and the length and signature the file must then have.
  struct Fall {
    const char* was;
    const std::vector<Dateisatz>* saetze;
    std::size_t bytes;  // 0: not checked
    const char* signatur;
  };
  // A "DBL" file is a head of 5 bytes plus 285 per record, here 5 + 855 = 860. The extended length
  // is left open with 0.
  const Fall faelle[] = {
      {"klassisch", &kKlassisch, 5 + 285 * 3, "DBL"},
      {"erweitert", &kErweitert, 0, "DBX"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    QPointer<frmTabelle> quelle = liste(*f.saetze);
    const QString pfad = verzeichnis() + "/liste " + f.was + ".dlf";
    ASSERT_TRUE(ListeSpeichern(*quelle, pfad));
    const QByteArray inhalt = lies(pfad);
    if (f.bytes) {
      EXPECT_EQ(std::size_t(inhalt.size()), f.bytes);
    }
    EXPECT_TRUE(inhalt.startsWith(f.signatur));
    EXPECT_TRUE(ListendateiSignaturOk(pfad));

    // Loading goes through a new window, not the source, so that equal lists prove the content
    // came from the file.
    QPointer<frmTabelle> geladen = NeueListe(2, pfad);
    ASSERT_FALSE(geladen.isNull());
    EXPECT_EQ(geladen->Listenart(), 2);
    EXPECT_EQ(geladen->Fundliste(), *f.saetze);
    EXPECT_EQ(geladen->Fundsumme(), quelle->Fundsumme());
    EXPECT_EQ(geladen->windowTitle(), "Liste:" + pfad);
    EXPECT_EQ(geladen->Liste()->model()->rowCount(), int(f.saetze->size()));
    // The status bar is expected to show the count and sum of the list just loaded. The sum is
    // taken from the source window, whose records never went through the file.
    EXPECT_EQ(haupt->statusSummeText(), Statussumme(f.saetze->size(), quelle->Fundsumme()));
    geladen->schliessen();
    quelle->schliessen();
  }
}

TEST_F(Listendatei, LeereListeIstFuenfBytesUndLaedtAlsLeeresFenster) {
  QPointer<frmTabelle> quelle = liste({});
  const QString pfad = verzeichnis() + "/leer.dlf";
  ASSERT_TRUE(ListeSpeichern(*quelle, pfad));
  // The length is given because the head ends in two zero bytes; without it the array would stop
  // at the first of them and hold only "DBL".
  EXPECT_EQ(lies(pfad), QByteArray("DBL\0\0", 5));
  QPointer<frmTabelle> geladen = NeueListe(2, pfad);
  ASSERT_FALSE(geladen.isNull());
  EXPECT_TRUE(geladen->Fundliste().empty());
  EXPECT_EQ(haupt->statusSummeText(), " 0 Dateien mit Summe: 0 KB");
}

TEST_F(Listendatei, KuerzereListeUeberschreibtOhneReste) {
  const QString pfad = verzeichnis() + "/ueber.dlf";
  QPointer<frmTabelle> lang = liste(kKlassisch);
  ASSERT_TRUE(ListeSpeichern(*lang, pfad));
  // The first save leaves 860 bytes, this one needs 290. Writing over the old file without cutting
  // it would leave 570 bytes of old records at the end.
  QPointer<frmTabelle> kurz = liste({kKlassisch[0]});
  ASSERT_TRUE(ListeSpeichern(*kurz, pfad));
  EXPECT_EQ(lies(pfad).size(), 5 + 285);
  // No temporary file is left beside it.
  EXPECT_EQ(QDir(verzeichnis()).entryList(QDir::Files | QDir::Hidden).filter("ueber").size(), 1);
}

TEST_F(Listendatei, SchreibfehlerMeldetUndLaesstFensterUndDateiUnveraendert) {
  const QString vorhanden = verzeichnis() + "/alt.dlf";
  schreibe(vorhanden, "DBL-alter-inhalt");
  ASSERT_EQ(::mkdir((verzeichnis() + "/ordner.dlf").toLocal8Bit().constData(), 0755), 0);
  ASSERT_EQ(::mkdir((verzeichnis() + "/zu").toLocal8Bit().constData(), 0755), 0);
  // Has to come before the directory loses its write permission below, as no ordinary user could
  // create the file afterwards.
  schreibe(verzeichnis() + "/zu/alt.dlf", "DBL-alter-inhalt");
  // The lesser user must be able to pass through the test directory; otherwise the save would fail
  // there already and not at the protected one.
  ASSERT_EQ(::chmod(verzeichnis().toLocal8Bit().constData(), 0755), 0);
  ASSERT_EQ(::chmod((verzeichnis() + "/zu").toLocal8Bit().constData(), 0555), 0);

  // A target that can't be written, with the reason in `was` for the trace.
  struct Fall {
    const char* was;
    QString pfad;
    bool alsNobody;  // as root, only a lesser user meets the write protection
  };
  const Fall faelle[] = {
      {"fehlendes Verzeichnis", verzeichnis() + "/gibtsnicht/liste.dlf", false},
      {"Ziel ist ein Verzeichnis", verzeichnis() + "/ordner.dlf", false},
      {"schreibgeschuetztes Verzeichnis", verzeichnis() + "/zu/alt.dlf", true},
  };
  QPointer<frmTabelle> f = liste(kKlassisch);
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.was);
    // The log is emptied per case, so that the count of exactly one message below belongs to this
    // save alone.
    meldungsprotokollLeeren();
    antworteMeldungen(Antwort::Ok);
    const bool nobody = fall.alsNobody && ::geteuid() == 0;
    if (nobody) {
      // Changes only the effective user. The real user stays root, which is what allows the switch
      // back after the save.
      ASSERT_EQ(::seteuid(65534), 0);
    }
    // The result is kept and checked only after the switch back; an assertion that returned early
    // in between would leave the remaining tests running as the lesser user.
    const bool ok = ListeSpeichern(*f, fall.pfad);
    if (nobody) {
      ASSERT_EQ(::seteuid(0), 0);
    }
    EXPECT_FALSE(ok);
    ASSERT_EQ(protokollierteMeldungen().size(), 1);
    EXPECT_EQ(protokollierteMeldungen()[0].symbol, MeldungSymbol::Stopp);
    EXPECT_TRUE(protokollierteMeldungen()[0].text.contains(fall.pfad));
    // A failed save must not touch the records in the window, so the user can try again with
    // another name.
    EXPECT_EQ(f->Fundliste(), kKlassisch);
  }
  EXPECT_EQ(lies(verzeichnis() + "/zu/alt.dlf"), "DBL-alter-inhalt");
  EXPECT_TRUE(QFileInfo(verzeichnis() + "/ordner.dlf").isDir());
  ::chmod((verzeichnis() + "/zu").toLocal8Bit().constData(), 0755);
}

// Runs `schreiben` with files limited to `bytes`: a write cut short part-way,
// as on a full disk.
template <class F>
bool mitDateigrenze(rlim_t bytes, F schreiben) {
  rlimit alt {};
  ::getrlimit(RLIMIT_FSIZE, &alt);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with EFBIG, which the code under test can then report.
  const auto altesSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit klein = alt;
  // Only the soft limit is lowered. The hard limit stays as it was, since a process without
  // privileges could not raise it again afterwards.
  klein.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &klein) != 0) return false;
  // The result is held back until the limit and the signal handler are restored, because both
  // apply to the whole process and would hit later tests.
  const bool ok = schreiben();
  ::setrlimit(RLIMIT_FSIZE, &alt);
  std::signal(SIGXFSZ, altesSignal);
  return ok;
}

// A write that fails part-way leaves the old file whole and no temporary
// file behind (the end of the write is only flushed at commit, which alone
// would not notice).
TEST_F(Listendatei, AbgebrochenesSchreibenLaesstDieAlteDateiStehen) {
  const QString pfad = verzeichnis() + "/voll.dlf";
  const QString text = verzeichnis() + "/voll.txt";
  schreibe(pfad, "DBL-alter-inhalt");
  schreibe(text, "alter Text");
  QPointer<frmTabelle> f = liste(kKlassisch);
  antworteMeldungen(Antwort::Ok);
  // The full file needs 860 bytes. A limit of 300 lets the head and the first record through (290)
  // and cuts inside the second.
  EXPECT_FALSE(mitDateigrenze(300, [&] { return ListeSpeichern(*f, pfad); }));
  EXPECT_EQ(lies(pfad), "DBL-alter-inhalt");
  // The export asks for its target itself, so the answer of the dialog has to be set before the
  // call.
  antworteDateiDialog(text);
  // The three lines take 46 + 38 + 38 = 122 bytes, so 60 falls inside the second. TextExport
  // returns nothing; the `true` only satisfies the template, and the failure shows in the old text
  // and in the message.
  mitDateigrenze(60, [&] {
    TextExport(*f);
    return true;
  });
  EXPECT_EQ(lies(text), "alter Text");
  // One message from each of the two saves.
  ASSERT_EQ(protokollierteMeldungen().size(), 2);
  for (const Meldungsanfrage& m : protokollierteMeldungen()) {
    EXPECT_EQ(m.symbol, MeldungSymbol::Stopp);
    // The system's own text for the error, never an unknown one.
    EXPECT_TRUE(m.text.endsWith("\n" + systemFehlertext(EFBIG))) << m.text.toStdString();
  }
  // The two are voll.dlf and voll.txt themselves; a third would be a leftover temporary file.
  EXPECT_EQ(QDir(verzeichnis()).entryList(QDir::Files | QDir::Hidden).filter("voll").size(), 2);
  EXPECT_EQ(f->Fundliste(), kKlassisch);
}

// On a full file system both saves give the system's text for ENOSPC and
// keep the old file whole: the list file beside the target, the text export
// also in place over a writable file in a write-protected directory.
TEST_F(Listendatei, VollePlatteMeldetDenSystemtextUndLaesstDieAlteDatei) {
  const std::string platte = QFile::encodeName(verzeichnis()).toStdString() + "/platte/";
  ASSERT_EQ(::mkdir(platte.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(verzeichnis()).constData(), 0755), 0);
  // Enough records to overflow the space left: the shortest text line has 68 bytes, so the export
  // needs at least 136000 bytes, while 256 KB less the filler leave at most 56 KB.
  std::vector<Dateisatz> viele;
  for (int i = 0; i < 2000; ++i)
    viele.push_back({"datei" + std::to_string(i) + ".bak", "/home/anna/ein/recht/tiefer/ordner/", 1, "24.12.25", "18:05"});
  const QString alt = QStringLiteral("alter Inhalt");
  // Mounting and giving up rights would change the whole test process, so both happen in a child.
  // Assertions made there would not reach the parent; the child therefore reports through its exit
  // code and one string, which are checked below.
  const test::Kindbericht k = test::imKind([&] {
    if (!test::eigenerMountraum() || !test::kleinesDateisystem(platte, 256 * 1024)) _exit(test::kKeinMountraum);
    const QString p = QFile::decodeName(QByteArray::fromStdString(platte));
    QFile fueller(p + "fueller");
    // The flush matters: QFile buffers, and the space must really be taken before the saves begin.
    if (!fueller.open(QIODevice::WriteOnly) || fueller.write(QByteArray(200 * 1024, 'f')) != 200 * 1024 ||
        !fueller.flush())
      _exit(3);
    if (::mkdir((platte + "zu").c_str(), 0755) != 0) _exit(3);
    for (const QString& datei : {p + "liste.dlf", p + "zu/export.txt"}) {
      QFile f(datei);
      // Comparing the bytes written with the length of the QString works because the old content
      // is pure ASCII.
      if (!f.open(QIODevice::WriteOnly) || f.write(alt.toUtf8()) != alt.size() || !f.flush()) _exit(3);
      f.close();
    }
    // Rights are dropped last. Root would not be held back by mode 0555, and the test would then
    // miss the path that writes in place. The file itself gets 0666 so that the lesser user may
    // still write it.
    if (::chmod((platte + "zu/export.txt").c_str(), 0666) != 0 || ::chmod((platte + "zu").c_str(), 0555) != 0 ||
        !test::rechteAblegen())
      _exit(4);
    QString bericht, fehler;
    // A save that succeeds unexpectedly puts "gespeichert" where the system's text should be, so
    // the comparison shows which of the two went wrong.
    bericht += ListendateiSchreiben(viele, p + "liste.dlf", &fehler) ? "gespeichert" : fehler;
    bericht += "|" + QString::fromUtf8(lies(p + "liste.dlf")) + "|";
    // Without this, a second save that failed silently would seem to report the text of the first.
    fehler.clear();
    bericht += TextexportSchreiben(viele, p + "zu/export.txt", &fehler) ? "gespeichert" : fehler;
    bericht += "|" + QString::fromUtf8(lies(p + "zu/export.txt")) + "|";
    // Hidden entries are listed as well, so a temporary file left in either directory would change
    // the report.
    bericht += QDir(p).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(',') + ",";
    bericht += QDir(p + "zu").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(',');
    return bericht.toStdString();
  });
  // Has to precede the check for 0: a system that refuses the mount skips the test instead of
  // failing it.
  if (k.code == test::kKeinMountraum) GTEST_SKIP() << "no mount namespace for a small file system of our own";
  ASSERT_EQ(k.code, 0);
  const QString voll = systemFehlertext(ENOSPC);
  EXPECT_EQ(k.text, (voll + "|" + alt + "|" + voll + "|" + alt + "|fueller,liste.dlf,zu,export.txt").toStdString());
}

TEST_F(Listendatei, SignaturpruefungVerweigertFremdes) {
  schreibe(verzeichnis() + "/text.dlf", "Hallo Welt\r\n");
  schreibe(verzeichnis() + "/leer.dlf", "");
  schreibe(verzeichnis() + "/kurz.dlf", "DB");
  schreibe(verzeichnis() + "/klein.dlf", "dbl\0\0");
  // With the explicit length the zero bytes are part of the file. These 5 bytes are exactly what
  // an empty list is saved as.
  schreibe(verzeichnis() + "/ok.dlf", QByteArray("DBL\0\0", 5));
  schreibe(verzeichnis() + "/neu.dlf", QByteArray("DBX\0\0\0\0", 7));
  // Opening a FIFO for reading blocks until someone writes. Nobody does here, so a check that
  // simply opened it would hang the test rather than fail it.
  ASSERT_EQ(::mkfifo((verzeichnis() + "/rohr.dlf").toLocal8Bit().constData(), 0644), 0);
  const std::vector<std::pair<QString, bool>> faelle = {
      {"text.dlf", false}, {"leer.dlf", false}, {"kurz.dlf", false}, {"klein.dlf", false},
      {"ok.dlf", true},    {"neu.dlf", true},   {"rohr.dlf", false},  {"fehlt.dlf", false},
      {"", false},
  };
  for (const auto& [name, ok] : faelle)
    EXPECT_EQ(ListendateiSignaturOk(verzeichnis() + "/" + name), ok) << name.toStdString();
}

TEST_F(Listendatei, BeschaedigteDateiLaedtDieVollstaendigenSaetze) {
  std::string bytes;
  ASSERT_TRUE(listeKodieren(kKlassisch, bytes));
  const QString pfad = verzeichnis() + "/kaputt.dlf";
  // Keeps 5 + 570 + 17 = 592 bytes: the head, two whole records and the first 17 bytes of the
  // third. The torn record must be dropped, not filled up.
  schreibe(pfad, QByteArray::fromStdString(bytes.substr(0, 5 + 285 * 2 + 17)));
  QPointer<frmTabelle> f = NeueListe(2, pfad);
  ASSERT_FALSE(f.isNull());
  EXPECT_EQ(f->Fundliste(), std::vector<Dateisatz>(kKlassisch.begin(), kKlassisch.begin() + 2));
  // The sum covers only what was loaded: 1234 + 0, without the 2000000000 of the lost third
  // record.
  EXPECT_EQ(f->Fundsumme(), 1234u);
  EXPECT_EQ(f->windowTitle(), "Liste:" + pfad);
}

// --- text export -------------------------------------------------------

TEST(Textexport, ZeileWieDasGitterSieZeigt) {
  // The second argument counts rows from 0, the printed number from 1 and after a blank: row 0
  // gives " 1", row 41 gives " 42".
  EXPECT_EQ(TextexportZeile(kKlassisch[0], 0), "\t 1\t/home/anna/BRIEF.BAK\t1234\t24.12.25\t18:05\r\n");
  EXPECT_EQ(TextexportZeile(kKlassisch[1], 41), QString("\t 42\t/tmp/Ärger.tmp\t0\t01.02.96\t09:05\r\n").toUtf8());
  EXPECT_EQ(TextexportZeile(kErweitert[1], 1),
            "\t 2\t/home/anna/Dokumente mit Leerzeichen/ein sehr langer Dateiname.bak \t21474836480\t02.03.24\t07:30\r\n");
}

TEST(Textexport, SteuerzeichenImPfadWerdenZuFragezeichen) {
  // Every control character below 0x20 of a Linux name, each in directory and name.
  for (int c = 1; c < 0x20; ++c) {
    SCOPED_TRACE(c);
    const std::string z(1, char(c));
    const Dateisatz s{"a" + z + "b.BAK", "/tmp/x" + z + "y/", 12, "24.12.25", "18:05"};
    // One character is replaced by one "?", in the directory as well as in the name, and the rest
    // of the path stays in place.
    EXPECT_EQ(TextexportZeile(s, 6), "\t 7\t/tmp/x?y/a?b.BAK\t12\t24.12.25\t18:05\r\n");
  }
  // Blanks, DEL and non-ASCII letters stay as they are.
  const Dateisatz s{"\x7F \xC3\xA4.bak ", "/ /", 1, "01.01.70", "00:00"};
  EXPECT_EQ(TextexportZeile(s, 0), QString("\t 1\t/ /\x7F ä.bak \t1\t01.01.70\t00:00\r\n").toUtf8());
}

TEST_F(Listendatei, TextexportSchreibtEineZeileJeZeile) {
  QString titel, start;
  int modus = 0;
  QString ziel;
  // Stands in for the file dialog. It records what it was asked with and returns `ziel`, which is
  // captured by reference, so setting the variable in each round is enough.
  setzeDateiDialogBeantworter([&](const QString& t, const QString& s, int m) {
    titel = t;
    start = s;
    modus = m;
    return ziel;
  });
  // Names and directories with line ends, a tab and an escape character. Written raw, they would
  // upset the counts of lines and tabs checked below.
  const std::vector<Dateisatz> kSteuerzeichen = {
      {"nl\nname.BAK", "/tmp/", 1, "24.12.25", "18:05"},
      {"cr\rname.BAK", "/tmp/tab\there/", 2, "24.12.25", "18:05"},
      {"\r\n", "/tmp/\x1B[31m/", 3, "24.12.25", "18:05"},
  };
  for (const auto* saetze : {&kKlassisch, &kErweitert, &kSteuerzeichen}) {
    QPointer<frmTabelle> f = liste(*saetze);
    ziel = verzeichnis() + "/export.txt";
    // Goes through the window's own button, so its connection to the export is tested too; other
    // tests call TextExport directly.
    f->TBtnSpeichern()->click();
    EXPECT_EQ(titel, "Tabelle in Datei abspeichern");
    // Canonical paths are compared, as the same directory may be spelled differently, for instance
    // through a symbolic link.
    EXPECT_EQ(QDir(start).canonicalPath(), QDir(QFile::decodeName(programmverzeichnis().c_str())).canonicalPath());
    EXPECT_EQ(modus, 2);
    const QByteArray inhalt = lies(ziel);
    const QList<QByteArray> zeilen = inhalt.split('\n');
    // Each line ends in a newline, so splitting n lines gives n + 1 parts with an empty last one.
    // A newline left in a name would add a part.
    ASSERT_EQ(zeilen.size(), qsizetype(saetze->size()) + 1);
    EXPECT_TRUE(zeilen.last().isEmpty());
    for (int p = 0; p < int(saetze->size()); ++p) {
      const QByteArray& z = zeilen[p];
      EXPECT_TRUE(z.startsWith('\t'));
      EXPECT_TRUE(z.endsWith('\r'));
      // One tab before each of the five cells, the first included.
      EXPECT_EQ(z.count('\t'), 5);
      // Exactly the cells of the grid, a control character as "?".
      QString gitter;
      // The expected line is built from what the model shows, not from the records, so grid and
      // export can't drift apart unnoticed.
      for (int c = 0; c < 5; ++c) {
        QString zelle = f->Liste()->model()->index(p, c).data().toString();
        for (QChar& zeichen : zelle)
          if (zeichen.unicode() < 0x20) zeichen = u'?';
        gitter += "\t" + zelle;
      }
      // The split removed the newline; the CR still at the end is cut off here.
      EXPECT_EQ(QString::fromUtf8(z.chopped(1)), gitter);
    }
    f->schliessen();
  }
}

TEST_F(Listendatei, TextexportLeereListeUndAbbruch) {
  QPointer<frmTabelle> f = liste({});
  const QString ziel = verzeichnis() + "/leer.txt";
  // Old content makes the check meaningful: an empty list must cut the file to 0 bytes, with no
  // heading, and not skip the write.
  schreibe(ziel, "alter Inhalt");
  antworteDateiDialog(ziel);
  TextExport(*f);
  EXPECT_TRUE(QFileInfo::exists(ziel));
  EXPECT_EQ(QFileInfo(ziel).size(), 0);

  const QString nicht = verzeichnis() + "/nie.txt";
  // An empty answer stands for a cancelled dialog.
  antworteDateiDialog(QString());
  TextExport(*f);
  EXPECT_FALSE(QFileInfo::exists(nicht));
  // Covers both calls: neither the export of an empty list nor the cancelled one may raise a
  // message.
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
}

TEST_F(Listendatei, TextexportFehlerGibtEineStoppmeldung) {
  QPointer<frmTabelle> f = liste(kKlassisch);
  // The directory "fehlt" doesn't exist, so the file can't be created whatever rights the test
  // runs with.
  const QString ziel = verzeichnis() + "/fehlt/export.txt";
  antworteDateiDialog(ziel);
  antworteMeldungen(Antwort::Ok);
  TextExport(*f);
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].symbol, MeldungSymbol::Stopp);
  EXPECT_TRUE(protokollierteMeldungen()[0].text.contains(ziel));
  EXPECT_EQ(f->Fundliste(), kKlassisch);
}

// Both saves follow one rule: into a directory without write permission,
// over a file the user may write, each rewrites the file in place (the
// same file afterwards) and leaves no copy behind.
TEST_F(Listendatei, BeideSpeichernSchreibenAmOrtInEinSchreibgeschuetztesVerzeichnis) {
  const std::string zu = QFile::encodeName(verzeichnis()).toStdString() + "/zu/";
  ASSERT_EQ(::chmod(QFile::encodeName(verzeichnis()).constData(), 0755), 0);
  ASSERT_EQ(::mkdir(zu.c_str(), 0755), 0);
  const QString liste = QFile::decodeName(QByteArray::fromStdString(zu)) + "alt.dlf";
  const QString text = QFile::decodeName(QByteArray::fromStdString(zu)) + "alt.txt";
  // Both files must exist and be writable for everyone before the directory is closed, since
  // nothing can be created in it by the lesser user later.
  for (const QString& p : {liste, text}) {
    schreibe(p, "alter Inhalt");
    ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0666), 0);
  }
  ASSERT_EQ(::chmod(zu.c_str(), 0555), 0);
  // Taken for the inode number. A save that wrote a new file and renamed it over the old one would
  // give the name another inode.
  struct stat vorher {};
  ASSERT_EQ(::stat(QFile::encodeName(liste).constData(), &vorher), 0);
  const test::Kindbericht k = test::imKind([&] {
    if (!test::rechteAblegen()) _exit(3);
    QString a, b;
    const bool l = ListendateiSchreiben(kKlassisch, liste, &a);
    const bool t = TextexportSchreiben(kKlassisch, text, &b);
    return (QString::number(l) + QString::number(t) + a + b).toStdString();
  });
  ::chmod(zu.c_str(), 0755);
  ASSERT_EQ(k.code, 0);
  // Two successes followed by two empty error texts. A failure would show as a "0" together with
  // its message.
  EXPECT_EQ(k.text, "11");
  std::string bytes;
  ASSERT_TRUE(listeKodieren(kKlassisch, bytes));
  // Equality with the encoded list also rules out remains of the old content.
  EXPECT_EQ(lies(liste), QByteArray::fromStdString(bytes));
  EXPECT_TRUE(lies(text).startsWith("\t 1\t/home/anna/BRIEF.BAK\t"));
  struct stat nachher {};
  ASSERT_EQ(::stat(QFile::encodeName(liste).constData(), &nachher), 0);
  EXPECT_EQ(nachher.st_ino, vorher.st_ino);
  // The place where a copy of the old content could stay behind after writing in place. A
  // directory that doesn't exist gives an empty list here as well.
  EXPECT_TRUE(QDir(verzeichnis() + "/cache/dustbane").entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A device node, FIFO, socket or directory at the chosen name is refused
// by both saves with a message that says what is there, and stays.
TEST_F(Listendatei, GeraetPipeUndVerzeichnisWerdenNichtErsetzt) {
  const std::string v = QFile::encodeName(verzeichnis()).toStdString() + "/";
  ASSERT_EQ(::mkfifo((v + "pipe.dlf").c_str(), 0666), 0);
  ASSERT_EQ(::mkdir((v + "ordner.txt").c_str(), 0755), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    // Creating a device node takes root; for other users the case is left out in the loop below.
    ASSERT_EQ(::mknod((v + "null.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  }
  // What stands at the name, its file type as in st_mode, and the sentence the user must read
  // about it.
  const struct {
    const char* name;
    mode_t art;
    const char* text;
  } faelle[] = {
      {"pipe.dlf", S_IFIFO, "An dieser Stelle steht keine Datei, sondern eine benannte Pipe (FIFO). Sie bleibt unverändert."},
      {"ordner.txt", S_IFDIR, "An dieser Stelle steht ein Verzeichnis. Es bleibt unverändert."},
      {"null.txt", S_IFCHR, "An dieser Stelle steht keine Datei, sondern ein Gerät. Es bleibt unverändert."},
  };
  QPointer<frmTabelle> f = liste(kKlassisch);
  antworteMeldungen(Antwort::Ok);
  for (const auto& fall : faelle) {
    if (fall.art == S_IFCHR && !root) continue;
    SCOPED_TRACE(fall.name);
    const QString pfad = verzeichnis() + "/" + fall.name;
    meldungsprotokollLeeren();
    // The window saves to each of the names, whatever the ending, and so does the export below.
    // The list save comes first, which fixes the order of the two messages.
    EXPECT_FALSE(ListeSpeichern(*f, pfad));
    antworteDateiDialog(pfad);
    TextExport(*f);
    ASSERT_EQ(protokollierteMeldungen().size(), 2);
    EXPECT_EQ(protokollierteMeldungen()[0].text, "Die Liste konnte nicht in der Datei " + pfad +
                                                     " gespeichert werden.\n" + QString::fromUtf8(fall.text));
    EXPECT_EQ(protokollierteMeldungen()[1].text, "Die Tabelle konnte nicht in der Datei " + pfad +
                                                     " gespeichert werden.\n" + QString::fromUtf8(fall.text));
    struct stat st {};
    // lstat looks at the entry itself and doesn't follow a link. Had a save replaced the node, the
    // type would now be that of a regular file.
    ASSERT_EQ(::lstat((v + fall.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, fall.art);
  }
}

// A save killed while it rewrote a file in place: at the next start the
// old content is back and the user is told, in German, through the
// message service. A file written since is left as it is, and the message
// says where its old content is.
TEST_F(Listendatei, UnterbrocheneSpeicherungWirdBeimStartGemeldet) {
  const std::string zu = QFile::encodeName(verzeichnis()).toStdString() + "/zu/";
  ASSERT_EQ(::chmod(QFile::encodeName(verzeichnis()).constData(), 0755), 0);
  ASSERT_EQ(::mkdir(zu.c_str(), 0755), 0);
  const QString ziel = QFile::decodeName(QByteArray::fromStdString(zu)) + "export.txt";
  const QString spaeter = QFile::decodeName(QByteArray::fromStdString(zu)) + "später.txt";
  for (const QString& p : {ziel, spaeter}) {
    schreibe(p, "alter Inhalt, der bleiben soll");
    ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0666), 0);
  }
  ASSERT_EQ(::chmod(zu.c_str(), 0555), 0);
  for (const QString& p : {ziel, spaeter}) {
    // Each save dies in its own child, so the parent survives to play the next start of the
    // program. The write hook is set only in the child and can't affect later saves.
    const test::Kindbericht k = test::imKind([&] {
      if (!test::rechteAblegen()) _exit(3);
      // Killed once the old content is gone, before the new one is in.
      setzeSchreibhaken([](int, long long stand) {
        if (stand == 0) ::raise(SIGKILL);
      });
      TextexportSchreiben(kKlassisch, p);
      return std::string("nicht unterbrochen");
    });
    // A child ended by the signal is reported as -1. Had the hook not fired, the child would have
    // returned its text and ended normally.
    ASSERT_EQ(k.code, -1);
    EXPECT_TRUE(lies(p).isEmpty());
  }
  ::chmod(zu.c_str(), 0755);
  // Another program writes into the emptied file (as cp does).
  {
    // The block closes the file at its end, so the foreign content is on disk before the
    // interrupted saves are looked at.
    QFile f(spaeter);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("von einem anderen Programm");
  }
  antworteMeldungen(Antwort::Ok);
  UnterbrocheneSpeicherungenMelden();
  ASSERT_EQ(protokollierteMeldungen().size(), 2);
  // The order of the two messages is not fixed, so the one about export.txt is looked up; the
  // other is then at 1 - z.
  const int z = protokollierteMeldungen()[0].text.contains("export.txt") ? 0 : 1;
  EXPECT_EQ(protokollierteMeldungen()[z].text,
            "Das Speichern in die Datei " + ziel +
                " wurde unterbrochen, bevor es fertig war.\nIhr vorheriger Inhalt wurde aus der Sicherungskopie "
                "wiederhergestellt.");
  EXPECT_EQ(protokollierteMeldungen()[z].symbol, MeldungSymbol::Information);
  EXPECT_EQ(lies(ziel), "alter Inhalt, der bleiben soll");
  const QString belassen = protokollierteMeldungen()[1 - z].text;
  const QString anfang = "Das Speichern in die Datei " + spaeter +
                         " wurde unterbrochen, bevor es fertig war.\nDie Datei wurde seitdem verändert und bleibt, "
                         "wie sie ist. Ihr vorheriger Inhalt liegt in ";
  ASSERT_TRUE(belassen.startsWith(anfang)) << belassen.toStdString();
  ASSERT_TRUE(belassen.endsWith(".")) << belassen.toStdString();
  // The path of the copy lies between the known beginning and the final full stop, hence the 1
  // taken off the length.
  const QString kopie = belassen.mid(anfang.size(), belassen.size() - anfang.size() - 1);
  // The copy must outlive the report, because it is now the only place with the old content.
  EXPECT_EQ(lies(kopie), "alter Inhalt, der bleiben soll");
  EXPECT_EQ(lies(spaeter), "von einem anderen Programm");
  // Once only.
  meldungsprotokollLeeren();
  // A second start has nothing more to tell, even though one copy was kept.
  UnterbrocheneSpeicherungenMelden();
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
}

}  // namespace
}  // namespace dust
