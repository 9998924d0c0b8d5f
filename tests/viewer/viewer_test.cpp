// SPDX-License-Identifier: GPL-3.0-or-later
// The file viewer on real files: the form it chooses, its window, paging
// through big files, and files it must not open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QPainter>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "app/shell/frmmain.h"
#include "app/common/hilfsmittel.h"
#include "app/viewer/ansichtsform.h"
#include "app/viewer/dateiansicht.h"
#include "app/viewer/dateileser.h"
#include "app/viewer/frmviewer.h"
#include "tests/support/testumgebung.h"

namespace dust {
namespace {

// Runs the viewer's parts on files in a temporary directory, from the line reader up to the modal
// window. Tests of Dateiansicht load a path, then compare the chosen form, the visible lines and
// the top offset; tests of Textzeilen read through an open Dateileser and check where the pieces
// of a line start. Two tests without a fixture check the text and hex formatting alone, and the
// window tests put frmViewer over a shown main window. The fixture here writes files and pictures
// and returns their paths as encoded bytes, the form the viewer takes.
class Viewer : public test::Testumgebung {
 protected:
  // The text is written out when f closes at the return. The name may hold a directory part, as in
  // echt/geheim.txt, but that directory must exist already.
  QByteArray datei(const char* name, const QByteArray& inhalt) {
    const QString pfad = verzeichnis() + "/" + name;
    QFile f(pfad);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(inhalt);
    return QFile::encodeName(pfad);
  }
  // A plain red picture of 40 x 30 pixels; FormNachDemInhalt compares that size to tell that the
  // picture was really decoded.
  QByteArray bild(const char* name, const char* format) {
    QImage b(40, 30, QImage::Format_RGB32);
    b.fill(Qt::red);
    const QString pfad = verzeichnis() + "/" + name;
    EXPECT_TRUE(b.save(pfad, format));
    return QFile::encodeName(pfad);
  }
};

// The 256 values from 00 to ff give 16 hex rows of 16 bytes; FormNachDemInhalt compares the first
// three.
QByteArray alleBytes() {
  QByteArray b;
  for (int i = 0; i < 256; ++i) b.append(char(i));
  return b;
}

// The content decides the form, not the file's ending: the table holds a PNG without an ending and
// plain text named text.png. A tab fills up to the next multiple of eight columns, so "Zeile", a
// tab and "2" show as five letters, three spaces and the digit. The bytes FC DF are not valid
// UTF-8, so that file must be taken as Windows-1252.
TEST_F(Viewer, FormNachDemInhalt) {
  struct Fall {
    const char* was;
    QByteArray pfad;
    Ansichtsform form;
    Textkodierung kodierung;
    QStringList zeilen;  // the first lines on screen (text form)
  };
  const QByteArray png = bild("bild.png", "PNG");
  QFile::copy(QFile::decodeName(png), verzeichnis() + "/bild-ohne-endung");
  const std::vector<Fall> faelle = {
      {"PNG", png, Ansichtsform::Bild, Textkodierung::Utf8, {}},
      {"JPEG", bild("foto.jpg", "JPG"), Ansichtsform::Bild, Textkodierung::Utf8, {}},
      {"Bild ohne Endung", QFile::encodeName(verzeichnis() + "/bild-ohne-endung"), Ansichtsform::Bild,
       Textkodierung::Utf8, {}},
      {"UTF-8", datei("text.txt", QString("Grüße\nZeile\t2\r\n").toUtf8()), Ansichtsform::Text, Textkodierung::Utf8,
       {"Grüße", "Zeile   2"}},
      {"Windows-1252", datei("alt.txt", "Gr\xFC\xDF" "e\r\n\x80 5\r\n"), Ansichtsform::Text,
       Textkodierung::Windows1252, {"Grüße", "€ 5"}},
      {"Text mit Bildendung", datei("text.png", "kein Bild\n"), Ansichtsform::Text, Textkodierung::Utf8,
       {"kein Bild"}},
      {"XBM-artiger Quelltext", datei("icon.h", "#define icon_width 16\n#define icon_height 16\n"),
       Ansichtsform::Text, Textkodierung::Utf8, {"#define icon_width 16", "#define icon_height 16"}},
      {"binaer", datei("daten.bin", alleBytes()), Ansichtsform::Hex, Textkodierung::Utf8,
       {"00000000  00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f  ................",
        "00000010  10 11 12 13 14 15 16 17  18 19 1a 1b 1c 1d 1e 1f  ................",
        "00000020  20 21 22 23 24 25 26 27  28 29 2a 2b 2c 2d 2e 2f   !\"#$%&'()*+,-./"}},
      {"Steuerzeichen ohne NUL", datei("steuer.bin", QByteArray(100, '\x01') + "abc"), Ansichtsform::Hex,
       Textkodierung::Utf8, {}},
      {"leer", datei("leer", ""), Ansichtsform::Leer, Textkodierung::Utf8, {}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    Dateiansicht ansicht;
    // The view is not shown here, so this size settles how many lines count as visible; it must
    // hold the three hex rows compared below.
    ansicht.resize(900, 400);
    ASSERT_TRUE(ansicht.ladeDatei(f.pfad));
    EXPECT_EQ(ansicht.formwahl().form, f.form);
    EXPECT_TRUE(ansicht.meldung().isEmpty());
    if (f.form == Ansichtsform::Text) {
      EXPECT_EQ(ansicht.formwahl().kodierung, f.kodierung);
    }
    if (f.form == Ansichtsform::Bild) {
      EXPECT_EQ(ansicht.bild().size(), QSize(40, 30));
    }
    // The length is asserted first, because indexing past the end of the list would be undefined.
    // A case with an empty list compares no lines.
    for (int i = 0; i < f.zeilen.size(); ++i) {
      ASSERT_LT(i, ansicht.sichtbareZeilen().size());
      EXPECT_EQ(ansicht.sichtbareZeilen()[i], f.zeilen[i]);
    }
  }
}

// A refused file must return false, leave a fitting message and show no line. The FIFO has no
// writer, so an ordinary blocking open for reading would wait and hang the test instead of failing
// it.
TEST_F(Viewer, WasNichtGeoeffnetWirdZeigtEineMeldung) {
  const QString fifo = verzeichnis() + "/rohr";
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
  const QByteArray gesperrt = datei("gesperrt.txt", "geheim\n");
  ASSERT_EQ(::chmod(gesperrt.constData(), 0), 0);
  // QTemporaryDir creates its directory for the owner alone. Without search rights for others,
  // user 65534 would already fail at the directory, and the file's own mode 0 would go untested.
  ASSERT_EQ(::chmod(QFile::encodeName(verzeichnis()).constData(), 0755), 0);
  struct Fall {
    const char* was;
    QByteArray pfad;
    bool alsNobody;
    const char* teil;
  };
  const Fall faelle[] = {
      {"FIFO ohne Schreiber", QFile::encodeName(fifo), false, "Pipe"},
      {"Verzeichnis", QFile::encodeName(verzeichnis()), false, "Verzeichnis"},
      {"Geraet", "/dev/null", false, "Gerät"},
      {"fehlt", QFile::encodeName(verzeichnis() + "/weg"), false, "kann nicht"},
      {"keine Leserechte", gesperrt, true, "kann nicht gelesen"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    Dateiansicht ansicht;
    // Root can read a file whatever its mode, so under root the load runs with another effective
    // user. The change leaves the saved user ID at 0, which lets seteuid(0) take the rights back
    // before the checks and the next case.
    const bool nobody = f.alsNobody && ::geteuid() == 0;
    if (nobody) {
      ASSERT_EQ(::seteuid(65534), 0);
    }
    const bool ok = ansicht.ladeDatei(f.pfad);
    if (nobody) {
      ASSERT_EQ(::seteuid(0), 0);
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(ansicht.meldung().contains(QString::fromUtf8(f.teil))) << ansicht.meldung().toStdString();
    EXPECT_TRUE(ansicht.sichtbareZeilen().isEmpty());
  }
}

// The directory part of the shown path is resolved as for deleting: a swapped
// directory link or ".." shows nothing of the file behind it; a listed link
// itself is still shown as its target.
TEST_F(Viewer, NieUeberEinenLinkImVerzeichnisteil) {
  // First link.txt, a link in the last part of its path, is followed to its target. Then liste
  // itself gives way to a link to echt, so the unchanged path liste/geheim.txt would lead to the
  // text "geheim" instead of the "harmlos" that was listed.
  const std::string v = QFile::encodeName(verzeichnis()).toStdString();
  ASSERT_EQ(::mkdir((v + "/echt").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((v + "/liste").c_str(), 0755), 0);
  datei("echt/geheim.txt", "geheim\n");
  datei("liste/geheim.txt", "harmlos\n");
  ASSERT_EQ(::symlink((v + "/echt/geheim.txt").c_str(), (v + "/liste/link.txt").c_str()), 0);
  {
    Dateiansicht ansicht;
    ASSERT_TRUE(ansicht.ladeDatei(QByteArray::fromStdString(v + "/liste/link.txt")));
    EXPECT_EQ(ansicht.sichtbareZeilen().value(0), "geheim");
  }
  ASSERT_EQ(::rename((v + "/liste").c_str(), (v + "/liste.orig").c_str()), 0);
  ASSERT_EQ(::symlink((v + "/echt").c_str(), (v + "/liste").c_str()), 0);
  // In the second path liste.orig is a real directory and only the ".." is the reason to refuse;
  // the message is the same as for a link.
  for (const std::string& pfad : {v + "/liste/geheim.txt", v + "/liste.orig/../echt/geheim.txt"}) {
    SCOPED_TRACE(pfad);
    Dateiansicht ansicht;
    EXPECT_FALSE(ansicht.ladeDatei(QByteArray::fromStdString(pfad)));
    EXPECT_TRUE(ansicht.meldung().contains(QStringLiteral("symbolische Verknüpfung"))) << ansicht.meldung().toStdString();
    EXPECT_TRUE(ansicht.sichtbareZeilen().isEmpty());
    // No reader at all counts as closed too: a refusal must not leave the file open.
    EXPECT_EQ(ansicht.leser() ? ansicht.leser()->offen() : false, false);
  }
}

TEST_F(Viewer, AendertNichtsAuchNichtDieZugriffszeit) {
  const QByteArray pfad = datei("alt.txt", "eine Zeile\n");
  // The access time is the older of the two because a file system mounted with relatime, the usual
  // Linux setting, updates it on a plain read in that case. A viewer that read the file without
  // care would therefore show up here.
  const timespec zeiten[2] = {{978307200, 0}, {1009843200, 0}};  // atime 2001, mtime 2002
  ASSERT_EQ(::utimensat(AT_FDCWD, pfad.constData(), zeiten, 0), 0);
  {
    Dateiansicht ansicht;
    ansicht.resize(400, 300);
    ASSERT_TRUE(ansicht.ladeDatei(pfad));
    ansicht.zumEnde();
  }
  // Read after the block above has destroyed the view, so that closing the file is covered as
  // well.
  struct stat st {};
  ASSERT_EQ(::stat(pfad.constData(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 978307200);
  EXPECT_EQ(st.st_mtim.tv_sec, 1009843200);
  EXPECT_EQ(st.st_size, 11);
}

// Sparse files of 6 and 64 GiB: they open at once, show their end, follow
// the slider (whose range is scaled beyond 2^30 rows), and the viewer never
// holds more than its small cache of them.
TEST_F(Viewer, RiesigeDateiWirdStueckweiseGelesen) {
  struct Fall {
    uint64_t groesse;
    const char* letzteZeile;
  };
  // The last row starts 16 bytes before the end: 6 GiB is 0x180000000, which gives 17ffffff0, and
  // 64 GiB is 0x1000000000, which gives ffffffff0. ENDE fills the last four bytes, hence the
  // twelve zero bytes before it.
  const Fall faelle[] = {
      {6ull << 30, "17ffffff0  00 00 00 00 00 00 00 00  00 00 00 00 45 4e 44 45  ............ENDE"},
      {64ull << 30, "ffffffff0  00 00 00 00 00 00 00 00  00 00 00 00 45 4e 44 45  ............ENDE"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.groesse);
    const QByteArray pfad = QFile::encodeName(verzeichnis() + "/riesig.img");
    {
      const int fd = ::open(pfad.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      // This sets only the length; on a file system with sparse files the zeros before ENDE take
      // up no room.
      ASSERT_EQ(::ftruncate(fd, off_t(f.groesse)), 0);
      ASSERT_EQ(::pwrite(fd, "ENDE", 4, off_t(f.groesse - 4)), 4);
      ::close(fd);
    }
    Dateiansicht ansicht;
    ansicht.resize(800, 600);
    ASSERT_TRUE(ansicht.ladeDatei(pfad));
    EXPECT_EQ(ansicht.formwahl().form, Ansichtsform::Hex);
    EXPECT_EQ(ansicht.dateigroesse(), f.groesse);
    ansicht.zumEnde();
    ASSERT_FALSE(ansicht.sichtbareZeilen().isEmpty());
    EXPECT_EQ(ansicht.sichtbareZeilen().last(), f.letzteZeile);
    QScrollBar* s = ansicht.verticalScrollBar();
    EXPECT_EQ(s->value(), s->maximum());
    // Dragging the slider to the middle shows the middle of the file.
    s->setSliderPosition(s->maximum() / 2);
    // One slider step covers many rows: 64 GiB in rows of 16 bytes are 2^32 rows, more than the
    // slider's int can count. The check therefore allows a thousandth of the size, about 6.4 MB
    // for the smaller file.
    EXPECT_NEAR(double(ansicht.obenOffset()), double(f.groesse / 2), double(f.groesse / 1000));
    // One row down moves one row, even where one slider step is many rows.
    const uint64_t vorher = ansicht.obenOffset();
    ansicht.zeilenBlaettern(1);
    EXPECT_EQ(ansicht.obenOffset(), vorher + 16);
    s->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(ansicht.obenOffset(), vorher + 32);
    // Even passes go 11 pages up and odd ones 37 down, 2600 pages down in sum, so the view has
    // read in both directions before its cache is measured.
    for (int i = 0; i < 200; ++i) ansicht.seitenBlaettern(i % 2 ? 37 : -11);
    EXPECT_LE(ansicht.leser()->speicherbelegung(), Dateileser::kMaxBloecke * Dateileser::kBlockGroesse);
  }
}

// Numbered lines: paging by lines, pages and the slider lands on line starts.
TEST_F(Viewer, TextWirdZeilenweiseGeblaettert) {
  QByteArray inhalt;
  const int zeilen = 200000;
  for (int i = 1; i <= zeilen; ++i) inhalt += QByteArray("Zeile ") + QByteArray::number(i).rightJustified(6, '0') + "\n";
  const QByteArray pfad = datei("lang.txt", inhalt);
  Dateiansicht ansicht;
  ansicht.resize(600, 300);
  ASSERT_TRUE(ansicht.ladeDatei(pfad));
  ASSERT_EQ(ansicht.formwahl().form, Ansichtsform::Text);
  EXPECT_EQ(ansicht.sichtbareZeilen().first(), "Zeile 000001");
  ansicht.zeilenBlaettern(1000);
  EXPECT_EQ(ansicht.sichtbareZeilen().first(), "Zeile 001001");
  ansicht.zeilenBlaettern(-1);
  EXPECT_EQ(ansicht.sichtbareZeilen().first(), "Zeile 001000");
  ansicht.zumEnde();
  EXPECT_TRUE(ansicht.sichtbareZeilen().contains("Zeile 200000"));
  // The file ends with a line feed, and what follows it must not appear as an empty last row.
  EXPECT_NE(ansicht.sichtbareZeilen().last(), "");
  const QString letzteOben = ansicht.sichtbareZeilen().first();
  ansicht.zeilenBlaettern(5);  // already at the end
  EXPECT_EQ(ansicht.sichtbareZeilen().first(), letzteOben);
  QScrollBar* s = ansicht.verticalScrollBar();
  s->setSliderPosition(s->maximum() / 3 + 5);
  EXPECT_TRUE(ansicht.sichtbareZeilen().first().startsWith("Zeile 0"));
  EXPECT_EQ(ansicht.sichtbareZeilen().first().size(), 12);
  ansicht.zumAnfang();
  EXPECT_EQ(ansicht.sichtbareZeilen().first(), "Zeile 000001");
}

// An endless line in pieces: never cut inside a character, nothing lost.
TEST_F(Viewer, EndloseZeileWirdAnZeichengrenzenGeteilt) {
  // With two bytes for ä and three for €, the 6000 pairs make 30,000 bytes without a line feed. A
  // cut inside a character would decode to the replacement character, and lost or doubled text
  // would break the comparison of the joined pieces.
  QString text;
  for (int i = 0; i < 6000; ++i) text += QStringLiteral("ä€");
  const QByteArray pfad = datei("eine-zeile.txt", text.toUtf8());
  Dateileser leser;
  ASSERT_TRUE(leser.oeffnen(pfad));
  Textzeilen zeilen(leser, Textkodierung::Utf8);
  QString zusammen;
  uint64_t s = 0;
  int stuecke = 0;
  while (s < leser.groesse()) {
    const Textzeilen::Zeile z = zeilen.zeileAb(s);
    const QString t = textDekodieren(z.bytes, Textkodierung::Utf8);
    EXPECT_FALSE(t.contains(QChar::ReplacementCharacter));
    EXPECT_LE(z.bytes.size(), Textzeilen::kZeilenMax);
    // Looking back must agree with reading forward: the last byte of a piece belongs to the piece
    // that starts at s.
    EXPECT_EQ(zeilen.anfangVon(z.naechste - 1), s);
    zusammen += t;
    s = z.naechste;
    ++stuecke;
  }
  EXPECT_GT(stuecke, 1);
  EXPECT_EQ(zusammen, text);
}

// A line of several MiB without a line feed pages up and down by pieces.
TEST_F(Viewer, RiesigeZeileBlaettertStueckweise) {
  const QByteArray pfad = datei("ohne-zeilenende.txt", QByteArray(3 << 20, 'a'));
  Dateiansicht ansicht;
  ansicht.resize(600, 300);
  ASSERT_TRUE(ansicht.ladeDatei(pfad));
  ASSERT_EQ(ansicht.formwahl().form, Ansichtsform::Text);
  ansicht.zumEnde();
  const uint64_t ende = ansicht.obenOffset();
  // The top row must lie within 64 pieces of the file's end; a jump to the start of this single
  // line of 3 MiB would fail here.
  EXPECT_GT(ende, uint64_t(3 << 20) - 64 * Textzeilen::kZeilenMax);
  for (int i = 1; i <= 3; ++i) {
    ansicht.zeilenBlaettern(-1);
    // The line holds single-byte letters, so no piece is shortened to spare a character and each
    // row up goes back by exactly kZeilenMax. Three rows up and then one down leave the top two
    // pieces before ende.
    EXPECT_EQ(ansicht.obenOffset(), ende - i * Textzeilen::kZeilenMax);
  }
  ansicht.zeilenBlaettern(1);
  EXPECT_EQ(ansicht.obenOffset(), ende - 2 * Textzeilen::kZeilenMax);
  EXPECT_EQ(ansicht.sichtbareZeilen().first(), QString(int(Textzeilen::kZeilenMax), 'a'));
}

// The screen as the whole lines drew it: every line drawn in full from the
// left margin, whatever part of it is visible.
QImage alteRegel(Dateiansicht& a, const QImage& vorlage) {
  // Paints the expected picture without the view's own drawing, from its visible lines, palette,
  // font and scroll position. Size, format and pixel ratio come from the grabbed picture, so that
  // the two can be compared pixel by pixel.
  QImage bild(vorlage.size(), vorlage.format());
  bild.setDevicePixelRatio(vorlage.devicePixelRatio());
  bild.fill(a.viewport()->palette().color(QPalette::Base));
  QPainter p(&bild);
  p.setPen(a.palette().color(QPalette::Text));
  p.setFont(a.font());
  const QFontMetrics fm(a.font());
  const int rand = 4;
  // Scrolling moves x to the left, often far outside the picture, where the painter clips the
  // text. drawText() takes the baseline, so the first y is the margin plus the ascent.
  const int x = rand - a.horizontalScrollBar()->value();
  int y = rand + fm.ascent();
  for (const QString& z : a.sichtbareZeilen()) {
    p.drawText(x, y, z);
    y += std::max(1, fm.lineSpacing());
  }
  return bild;
}

// Long lines draw only their visible columns: the screen stays pixel for pixel
// what whole lines gave, at the left, in the middle and at the right end, for
// lines of plain columns and lines with characters of another width.
TEST_F(Viewer, SichtbarerTextBleibtGleich) {
  QByteArray inhalt;
  QByteArray lang;
  // The values run from 0x21 to 0x7E, the printable ASCII characters without the space, so
  // neighbouring columns differ and a shift by one column shows.
  for (int i = 0; i < 70000; ++i) lang += char(0x21 + i % 94);
  for (int i = 0; i < 30; ++i) {
    inhalt += lang + "\n";
    inhalt += QString("Tab\tund Umlaute äöü €, Zeile %1\n").arg(i).toUtf8();
    // Wide characters, an emoji and, below, an e with a combining accent do not fit a fixed width
    // for each character. The long tail behind them shows whether the columns that follow still
    // land in the right place.
    if (i % 7 == 0) inhalt += QString("Breite Zeichen 漢字かな und ein Emoji 😀 %1").arg(i).toUtf8() + lang.left(9000) + "\n";
    if (i % 5 == 0) inhalt += "e\xCC\x81 kombiniert " + lang.left(5000) + "\n";
  }
  const QByteArray pfad = datei("lange-zeilen.txt", inhalt);
  Dateiansicht a;
  a.resize(700, 400);
  a.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&a));
  ASSERT_TRUE(a.ladeDatei(pfad));
  ASSERT_EQ(a.formwahl().form, Ansichtsform::Text);
  QScrollBar* h = a.horizontalScrollBar();
  QScrollBar* v = a.verticalScrollBar();
  // The widest line sets the scroll range as its measured width did.
  ASSERT_GT(h->maximum(), 0);

  int verglichen = 0;
  // Three vertical places, the top, three pages down and the slider's middle, with six horizontal
  // offsets at each give the 18 comparisons counted at the end.
  for (int senkrecht : {0, 1, 2}) {
    if (senkrecht == 1) a.seitenBlaettern(3);
    if (senkrecht == 2) {
      v->setSliderPosition(v->maximum() / 2);
      v->triggerAction(QAbstractSlider::SliderMove);
    }
    const QFontMetrics fm(a.font());
    int breiteste = 0;
    for (const QString& z : a.sichtbareZeilen()) breiteste = std::max(breiteste, fm.horizontalAdvance(z));
    // The 8 is twice the margin of 4 that alteRegel() uses. Scrolled fully to the right, the view
    // must reach the end of the widest visible line.
    EXPECT_GE(h->maximum() + a.viewport()->width(), breiteste + 8);
    for (int waagrecht : {0, 1, 333, h->maximum() / 2, h->maximum() / 2 + 3, h->maximum()}) {
      h->setValue(waagrecht);
      const QImage neu = a.viewport()->grab().toImage();
      const QImage alt = alteRegel(a, neu);
      EXPECT_TRUE(neu == alt) << "rows from " << a.obenOffset() << ", column offset " << waagrecht;
      // Both pictures go to the system's temporary directory, since the test's own is deleted with
      // the fixture. A later difference overwrites them.
      if (neu != alt) {
        neu.save(QDir::tempPath() + "/viewer-neu.png");
        alt.save(QDir::tempPath() + "/viewer-alt.png");
      }
      ++verglichen;
    }
  }
  EXPECT_EQ(verglichen, 18);
}

// Stepping through long lines with what a reader has learned of them lands
// on the display lines that reading every line from its start gives.
TEST_F(Viewer, LangeZeilenSchrittweiseWieNeuGelesen) {
  QByteArray inhalt;
  QString breit;
  for (int i = 0; i < 500000; ++i) breit += (i % 3 ? QStringLiteral("ä") : QStringLiteral("€x"));
  // Of every three steps one adds € and x, 4 bytes, and two add ä, 2 bytes each, so breit repeats
  // every 8 bytes and reaches 1,333,334 bytes, more than the MiB looked back over below. 1,300,001
  // is one more than a multiple of 8, so the last copy breaks off after the first byte of a € and
  // the file holds an incomplete character as well.
  inhalt += breit.toUtf8() + "\nkurz\n\n" + QByteArray(1500000, 'b') + "\n" + breit.toUtf8().left(1300001) + "ende";
  const QByteArray pfad = datei("gemischt.txt", inhalt);
  Dateileser leser;
  ASSERT_TRUE(leser.oeffnen(pfad));
  const uint64_t groesse = leser.groesse();

  // The rule itself, from whole reads: a line starts behind the last line
  // feed of the MiB before it, and is cut into pieces from there.
  Textzeilen rein(leser, Textkodierung::Utf8);  // only its zeileAb() is used
  auto anfangVon = [&](uint64_t offset) {
    const uint64_t grenze = offset > (1u << 20) ? offset - (1u << 20) : 0;
    uint64_t s = grenze;
    // The search begins one byte before offset: a line feed at offset itself still belongs to the
    // line it ends.
    const qsizetype nl = inhalt.lastIndexOf('\n', qsizetype(offset) - 1);
    if (nl >= 0 && uint64_t(nl) + 1 > grenze) s = uint64_t(nl) + 1;
    // Walks on piece by piece to the one that holds offset; n > s ends the walk should a piece
    // make no progress.
    for (uint64_t n; (n = rein.zeileAb(s).naechste) <= offset && n > s;) s = n;
    return s;
  };
  // The piece holding the byte before anfang usually ends at anfang and is the answer. When the
  // MiB limit puts the cuts elsewhere it does not, and the answer lies kZeilenMax bytes back, or
  // at 0. From there up to three continuation bytes are skipped, the most a UTF-8 character has:
  // A4, the second byte of ä, is passed over, its first byte C3 is not.
  auto vorige = [&](uint64_t anfang) {
    const uint64_t s = anfangVon(anfang - 1);
    if (rein.zeileAb(s).naechste == anfang) return s;
    uint64_t zurueck = anfang > Textzeilen::kZeilenMax ? anfang - Textzeilen::kZeilenMax : 0;
    for (int i = 0; i < 3 && (uchar(inhalt[qsizetype(zurueck)]) & 0xC0) == 0x80; ++i) ++zurueck;
    return zurueck;
  };

  std::vector<uint64_t> anfaenge;
  for (uint64_t s = 0; s < groesse; s = rein.zeileAb(s).naechste) anfaenge.push_back(s);
  ASSERT_GT(anfaenge.size(), 700u);
  // One object serves the four loops below, so a wrong entry learned in one of them can show in
  // the next.
  Textzeilen gelernt(leser, Textkodierung::Utf8);
  // Back from the end line by line (this learns the long lines), forward
  // again through what was learned, and to arbitrary offsets.
  for (std::size_t i = anfaenge.size() - 1; i > 0; --i) ASSERT_EQ(gelernt.vorige(anfaenge[i]), vorige(anfaenge[i])) << i;
  for (uint64_t s : anfaenge) ASSERT_EQ(gelernt.naechste(s), rein.zeileAb(s).naechste) << s;
  for (uint64_t offset = 1; offset < groesse; offset += 77777) ASSERT_EQ(gelernt.anfangVon(offset), anfangVon(offset)) << offset;
  // Two kinds of query now alternate on the same object, from back to front. Nothing lies before
  // offset 0, so vorige(0) must answer 0.
  for (uint64_t offset = groesse - 1; offset > 5000; offset -= 4099) {
    const uint64_t s = gelernt.anfangVon(offset);
    ASSERT_EQ(s, anfangVon(offset)) << offset;
    ASSERT_EQ(gelernt.vorige(s), s > 0 ? vorige(s) : 0) << s;
  }
}

TEST(Ansichtsform, TabsUndSteuerzeichen) {
  struct Fall {
    std::string_view bytes;
    QString erwartet;
  };
  // After seven digits a tab is one space, after eight it is eight. Control character n shows as
  // U+2400 + n, so ESC (1b) becomes U+241B, while 7f has its own sign U+2421. The explicit length
  // of 8 keeps the text behind the NUL, where a string_view made from the plain literal would end.
  const Fall faelle[] = {
      {"ohne alles", "ohne alles"},
      {"\tA", "        A"},
      {"1234567\tA", "1234567 A"},
      {"12345678\tA", "12345678        A"},
      {"a\t\tb", "a               b"},
      {"\xC3\xA4\tb", QString::fromUtf8("\xC3\xA4") + "       b"},  // a column is a character, not a byte
      {std::string_view("x\0y\x1b[0m\x7f", 8), QString::fromUtf16(u"x\u2400y\u241b[0m\u2421")},
      {"\x01\t", QString::fromUtf16(u"\u2401       ")},
  };
  for (const Fall& f : faelle) EXPECT_EQ(textDekodieren(f.bytes, Textkodierung::Utf8), f.erwartet) << f.bytes;
}

TEST(Ansichtsform, HexzeileUndOffsetbreite) {
  // Five bytes in a row of sixteen: spaces stand in for the other eleven, so the text part keeps
  // its column. The bytes 00, 7f and ff are not printable ASCII and show as dots.
  EXPECT_EQ(hexZeile(0x10, std::string_view("AB\0\x7f\xff", 5), 8),
            "00000010  41 42 00 7f ff                                    AB...");
  // The argument is a file size, so the largest offset is one less. 2^32 bytes end at offset
  // ffffffff, eight digits; one byte more needs 100000000, nine digits; 2^40 bytes end at
  // ffffffffff, ten. An empty file still gets eight.
  EXPECT_EQ(offsetStellen(0), 8);
  EXPECT_EQ(offsetStellen(1ull << 32), 8);
  EXPECT_EQ(offsetStellen((1ull << 32) + 1), 9);
  EXPECT_EQ(offsetStellen(1ull << 40), 10);
}

// Adds a shown main window and a small text file, A.TMP, for the tests that open frmViewer. The
// window gets a set geometry, which the viewer is expected to take over when it opens.
class ViewerFenster : public test::Testumgebung {
 protected:
  void SetUp() override {
    Testumgebung::SetUp();
    haupt = std::make_unique<frmMain>();
    haupt->setGeometry(60, 50, 900, 640);
    haupt->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(haupt.get()));
    haupt->ListenBefehle(true);
    QFile f(verzeichnis() + "/A.TMP");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The second line is wider than the view before its first layout;
    // TitelLageUndGesperrtesBearbeitenMenue uses it to find a scroll range left over from that
    // moment. The text reaches the disk when f closes at the end of SetUp.
    f.write("Inhalt\nEine zweite Zeile, breiter als die Ansicht vor ihrer ersten Anordnung\n");
    pfad = QFile::encodeName(f.fileName());
  }
  void TearDown() override {
    haupt.reset();
    Testumgebung::TearDown();
  }
  std::unique_ptr<frmMain> haupt;
  QByteArray pfad;
};

TEST_F(ViewerFenster, TitelLageUndGesperrtesBearbeitenMenue) {
  // The action is watched through the viewer's life: enabled before, disabled while the viewer is
  // open, and enabled again once the button has closed it, while the object v still exists.
  QAction* bearbeiten = haupt->bearbeitenMenu()->menuAction();
  ASSERT_TRUE(bearbeiten->isEnabled());
  {
    frmViewer v(pfad, haupt.get());
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    EXPECT_EQ(v.windowTitle(), "Dateiansicht: " + QFile::decodeName(pfad));
    EXPECT_EQ(v.geometry(), haupt->geometry());
    EXPECT_FALSE(bearbeiten->isEnabled());
    EXPECT_EQ(v.Grafik()->sichtbareZeilen().value(0), "Inhalt");
    EXPECT_TRUE(v.statuszeile().startsWith("Text (UTF-8)"));
    // Every line fits: no horizontal scroll bar left over from the first layout.
    EXPECT_EQ(v.Grafik()->horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(v.Grafik()->horizontalScrollBar()->isVisible());
    EXPECT_EQ(v.TBtnBeenden()->toolTip(), "Schließt das aktuelle Fenster");

    v.resize(800, 500);
    // The layout is reckoned in twips, 1/1440 inch, so the expected sizes take the same way there
    // and back to meet the same rounding. At 96 dpi a pixel is 15 twips: 90 twips are 6 pixels and
    // the button's 540 are 36.
    const int breite = twipsZuPixelX(PositivDifferenz(pixelZuTwipsX(800), 90));
    const int hoehe = twipsZuPixelY(PositivDifferenz(pixelZuTwipsY(500), 820));
    EXPECT_EQ(v.Grafik()->size(), QSize(breite, hoehe));
    EXPECT_EQ(v.TBtnBeenden()->x(), 800 - twipsZuPixelX(540));
    EXPECT_EQ(v.Toolbar()->width(), 800);

    v.TBtnBeenden()->click();
    EXPECT_FALSE(v.isVisible());
    EXPECT_TRUE(bearbeiten->isEnabled());
  }
}

TEST_F(ViewerFenster, DateiAnzeigenIstModalUndSchliesstMitDemKnopf) {
  QString titel;
  bool modal = false;
  // DateiAnzeigen() returns only after the window has closed, so the timer is set beforehand and
  // fires inside the window's loop. Title and modality must be noted there, as the window is
  // closed in the same call.
  QTimer::singleShot(0, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    titel = w->windowTitle();
    modal = w->isModal();
    if (auto* v = qobject_cast<frmViewer*>(w)) v->TBtnBeenden()->click();
    else w->close();
  });
  DateiAnzeigen(pfad, haupt.get());
  EXPECT_TRUE(modal);
  EXPECT_EQ(titel, "Dateiansicht: " + QFile::decodeName(pfad));
}

TEST_F(ViewerFenster, GeloeschteDateiZeigtNichts) {
  bool gezeigt = false;
  QTimer waechter;
  // A repeating timer catches a window whenever it opens and closes it, so a wrongly opened viewer
  // fails the check below instead of blocking the test.
  QObject::connect(&waechter, &QTimer::timeout, [&] {
    if (QWidget* w = QApplication::activeModalWidget()) {
      gezeigt = true;
      w->close();
    }
  });
  waechter.start(10);
  ASSERT_EQ(::unlink(pfad.constData()), 0);
  DateiAnzeigen(pfad, haupt.get());
  EXPECT_FALSE(gezeigt);
  EXPECT_TRUE(haupt->bearbeitenMenu()->menuAction()->isEnabled());
}

TEST_F(ViewerFenster, DieGroesseStehtInBytesUndKbWieUeberallImProgramm) {
  struct Fall {
    qint64 bytes;
    const char* erwartet;  // the size part of the status line
  };
  // The spaces around the small sizes are part of the check: " 1 Byte " matches neither "1 Bytes"
  // nor "11 Byte", and no KB part may follow directly. 15051 / 1024 is 14.698, shown as 14,7;
  // 3,146,240 / 1024 is exactly 3072.5.
  const Fall faelle[] = {
      {1, " 1 Byte "},
      {1023, " 1.023 Bytes "},
      {15051, "15.051 Bytes (14,7 KB)"},
      // No "MB" either: KB of 1024 bytes, one form.
      {3 * 1024 * 1024 + 512, "3.146.240 Bytes (3.072,5 KB)"},
  };
  for (const Fall& f : faelle) {
    QFile d(QDir(verzeichnis()).filePath(QStringLiteral("g%1.txt").arg(f.bytes)));
    ASSERT_TRUE(d.open(QIODevice::WriteOnly));
    d.write(QByteArray(f.bytes, 'a'));
    // Closed here because d lives until the end of the pass and its buffered bytes must be on disk
    // before the viewer takes the size.
    d.close();
    frmViewer v(QFile::encodeName(d.fileName()), haupt.get());
    EXPECT_TRUE(v.statuszeile().contains(QString::fromUtf8(f.erwartet))) << v.statuszeile().toStdString();
    EXPECT_FALSE(v.statuszeile().contains("kB"));
  }
}

}  // namespace
}  // namespace dust
