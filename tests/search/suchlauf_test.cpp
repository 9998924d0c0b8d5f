// SPDX-License-Identifier: GPL-3.0-or-later
// The search run end to end: the real collector library walks temporary
// trees that stand for drives; the list window receives the records.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/lists/frmtabelle.h"
#include "app/common/frmstatussuchen.h"
#include "app/common/programmzustand.h"
#include "app/jobs/auftrag.h"
#include "tests/search/suchtest.h"

namespace dust::test {
namespace {

class SuchlaufTest : public Suchtest {};

TEST_F(SuchlaufTest, JedeKategorieAufEinemLaufwerk) {
  Laufwerksbaum c, d;
  // The files that have a size get different ones, so the sum in the table below reveals a wrong
  // hit as well as a missing one.
  c.datei("a.bak", 1);
  c.datei("B.SIK", 2);
  c.datei("c.OLD", 3);
  c.datei("sub/tiefer/deep.bak", 4);
  // Only the last extension counts. This file belongs to the backups and must not appear for the
  // own extension DOC.
  c.datei("report.doc.BAK", 5);
  c.datei("x.tmp", 6);
  // A file named just "TMP", without any dot, is expected among the temporary files.
  c.datei("TMP", 7);
  c.datei("a.zip", 8);
  c.datei("b.ARJ", 9);
  c.datei("sub/c.lha", 10);
  c.datei("d.arc", 11);
  c.datei("p.jpg", 12);
  c.datei("q.GIF", 13);
  c.datei("r.wpg", 14);
  c.datei("leer.txt", 0);
  c.datei("sub/leer2.dat", 0);
  c.datei("readme.txt", 15);
  // This file and notes.bakx come close to "bak" but are one character short or long; neither may
  // be found as a backup.
  c.datei("x.ba", 16);
  c.datei("notes.bakx", 17);
  c.datei("own.xyz", 18);
  d.datei("anderes.bak", 19);  // another drive: never searched here
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk(), d.laufwerk()});
  zustand().Indexliste = QStringList{"XYZ", "DOC"};

  struct Fall {
    int kategorie;
    std::set<std::string> namen;
    uint64_t summe;
  };
  // `summe` adds up the sizes given above: category 0 is 1 + 2 + 3 + 4 + 5 = 15, category 2 is 8 +
  // 9 + 10 + 11 = 38. Category 4 finds two files and still has sum 0, because it collects the
  // empty ones.
  const Fall faelle[] = {
      {0, {"a.bak", "B.SIK", "c.OLD", "deep.bak", "report.doc.BAK"}, 15},
      {1, {"x.tmp", "TMP"}, 13},
      {2, {"a.zip", "b.ARJ", "c.lha", "d.arc"}, 38},
      {3, {"p.jpg", "q.GIF", "r.wpg"}, 39},
      {4, {"leer.txt", "leer2.dat"}, 0},
      {5, {"own.xyz"}, 18},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.kategorie);
    // Confirms a search dialog with this category and drive position 1, the first drive, and
    // leaves the request in `anfrage` for the run.
    bestaetigen(f.kategorie, 1);
    EXPECT_EQ(zustand().Drive, c.pfad());
    frmTabelle fenster(1, 3);
    Suchlauf(fenster, anfrage);
    laufAbwarten();
    EXPECT_EQ(namen(fenster.Fundliste()), f.namen);
    EXPECT_EQ(fenster.Fundsumme(), f.summe);
    const QString kategorie = Kategorieneintraege()[f.kategorie];
    EXPECT_EQ(fenster.windowTitle(), QStringLiteral("Suchergebnis: ") + kategorie + QStringLiteral(" auf ") + c.pfad());
    // Everything must be back at rest here, since the next round could not start while a run is
    // still active.
    EXPECT_FALSE(EinLaufAktiv());
    EXPECT_FALSE(fenster.beschaeftigt());
    EXPECT_EQ(frmStatusSuchen::offen(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass of the dialog ended";
    // The dialog outlives its run and is closed before the next round confirms another one.
    SuchdialogSchliessen();
  }
}

TEST_F(SuchlaufTest, SatzInhalt) {
  Laufwerksbaum c;
  c.datei("sub/Alte Datei.BAK", 42);
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});
  bestaetigen(0, 1);
  frmTabelle fenster(1, 3);
  Suchlauf(fenster, anfrage);
  laufAbwarten();
  ASSERT_EQ(fenster.Fundliste().size(), 1u);
  const Dateisatz& s = fenster.Fundliste()[0];
  EXPECT_EQ(s.Name, "Alte Datei.BAK");
  // The path ends with a slash and does not contain the name, so path and name can simply be
  // joined.
  EXPECT_EQ(s.Pfad, c.bytes() + "/sub/");
  EXPECT_EQ(s.Groesse, 42u);
  // The expected time comes from the file itself, so the check does not depend on the clock moving
  // on during the test.
  const QDateTime zeit = QFileInfo(c.pfad() + "/sub/Alte Datei.BAK").lastModified();
  EXPECT_EQ(QString::fromStdString(s.Datum), zeit.toString(QStringLiteral("dd.MM.yy")));
  // Hours and minutes with a separator take five characters; of these, only the hour is compared.
  EXPECT_EQ(s.Uhrzeit.size(), 5u);
  EXPECT_EQ(QString::fromStdString(s.Uhrzeit).left(2), zeit.toString(QStringLiteral("HH")));
}

TEST_F(SuchlaufTest, KeineTrefferGibtLeereListe) {
  Laufwerksbaum c;
  c.datei("readme.txt", 10);
  c.datei("sub/programm.c", 20);
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});
  // Runs once for the single drive and once for all drives. The results are the same and only the
  // window title differs.
  for (int laufwerk : {1, 0}) {
    SCOPED_TRACE(laufwerk);
    bestaetigen(1, laufwerk);
    frmTabelle fenster(1, 3);
    // Adds no record but a sum of 77, so a run that merely appended to the old state would end
    // with 77 instead of 0.
    fenster.modell().anhaengen({}, 77);  // left over: the run starts from 0
    Suchlauf(fenster, anfrage);
    laufAbwarten();
    EXPECT_TRUE(fenster.Fundliste().empty());
    EXPECT_EQ(fenster.Fundsumme(), 0u);
    EXPECT_EQ(fenster.windowTitle(), laufwerk ? QStringLiteral("Suchergebnis: Temporäre Dateien auf ") + c.pfad()
                                              : QStringLiteral("Suchergebnis: Temporäre Dateien auf allen Laufwerken"));
    EXPECT_TRUE(protokollierteMeldungen().isEmpty());
    SuchdialogSchliessen();
  }
}

TEST_F(SuchlaufTest, KapazitaetUeberAlleLaufwerke) {
  // 32767 records over all drives: all 20000 of the first drive, the first
  // 12767 of the second, nothing of the third; the user is told once.
  Laufwerksbaum c, d, e;
  // i % 20 spreads the files over 20 folders with 1000 each, and the zero-padded number keeps
  // every name distinct.
  for (int i = 0; i < 20000; ++i) c.datei(QStringLiteral("dir%1/c%2.bak").arg(i % 20).arg(i, 5, 10, QLatin1Char('0')));
  // 20000 + 13000 is 233 more than the list holds, so the limit is reached within the second drive
  // and the third must not contribute a record.
  for (int i = 0; i < 13000; ++i) d.datei(QStringLiteral("d%1.bak").arg(i, 5, 10, QLatin1Char('0')));
  for (int i = 0; i < 10; ++i) e.datei(QStringLiteral("e%1.bak").arg(i));
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk(), d.laufwerk(kTypWechselbar), e.laufwerk()});
  bestaetigen(0, 0);
  EXPECT_EQ(zustand().Drive, QString());
  antworteMeldungen(Antwort::Ok);
  frmTabelle fenster(1, 3);
  Suchlauf(fenster, anfrage);
  laufAbwarten();
  ASSERT_EQ(fenster.Fundliste().size(), 32767u);
  EXPECT_EQ(fenster.Fundsumme(), 32767u);
  int vonC = 0, vonD = 0, sonst = 0;
  for (const Dateisatz& s : fenster.Fundliste()) {
    // rfind(..., 0) == 0 is a starts-with test, needed because these files lie in subfolders. The
    // slash keeps a folder whose name merely begins the same way from matching. The files of d lie
    // in its root, so a full comparison is enough there.
    if (s.Pfad.rfind(c.bytes() + "/", 0) == 0) {
      ++vonC;
    } else if (s.Pfad == d.bytes() + "/") {
      ++vonD;
    } else {
      ++sonst;
    }
  }
  EXPECT_EQ(vonC, 20000);
  EXPECT_EQ(vonD, 12767);
  EXPECT_EQ(sonst, 0);
  // Drive order: every record of the first drive before those of the second.
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(fenster.Fundliste()[i].Pfad.rfind(c.bytes() + "/", 0), 0u) << i;
  EXPECT_EQ(fenster.windowTitle(), QStringLiteral("Suchergebnis: Sicherungsdateien auf allen Laufwerken"));
  // Events are processed a little longer so that a second, delayed message would be recorded
  // before the count is checked.
  ereignisseVerarbeiten(50);
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].text,
            "Die Liste ist voll: es werden nur die ersten 32767 gefundenen Dateien angezeigt.");
  EXPECT_EQ(protokollierteMeldungen()[0].symbol, MeldungSymbol::Information);
  EXPECT_EQ(protokollierteMeldungen()[0].knoepfe, MeldungKnoepfe::Ok);
  SuchdialogSchliessen();

  // A search that ends below the capacity says nothing.
  bestaetigen(0, 3);
  // Position 3 is the third drive, with ten files, far below the capacity.
  ASSERT_EQ(zustand().Drive, e.pfad());
  frmTabelle klein(2, 3);
  Suchlauf(klein, anfrage);
  laufAbwarten();
  EXPECT_EQ(klein.Fundliste().size(), 10u);
  ereignisseVerarbeiten(50);
  // Still the one message from the first run, so the second run added none.
  EXPECT_EQ(protokollierteMeldungen().size(), 1);
}

enum class Weg { Knopf, Escape, Schliessen };

struct Abbruchfall {
  Weg weg;
  Antwort antwort;
};

class SuchlaufAbbruch : public SuchlaufTest, public ::testing::WithParamInterface<Abbruchfall> {};

// The walk is held at the third record; the progress window is then asked to
// cancel in one of its three ways and answered through the message service.
TEST_P(SuchlaufAbbruch, FrageUndFolgen) {
  const Abbruchfall fall = GetParam();
  Laufwerksbaum c, d;
  for (int i = 0; i < 20; ++i) c.datei(QStringLiteral("c%1.bak").arg(i));
  for (int i = 0; i < 5; ++i) d.datei(QStringLiteral("d%1.bak").arg(i));
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk(), d.laufwerk()});
  antworteMeldungen(fall.antwort);
  bestaetigen(0, 0);

  frmTabelle fenster(1, 3);
  QString titel, zahl, pfad;
  // The callback only records these values and the checks follow after the run. The starting
  // values are chosen to fail: if no progress window was found, titel stays empty and the pointer
  // stays WaitCursor.
  bool beschaeftigt = false, aktiv = false, sichtbarDanach = false, abgebrochen = false;
  Qt::CursorShape zeiger = Qt::WaitCursor;
  Haltestelle halt("3", [&] {
    frmStatusSuchen* status = frmStatusSuchen::offen();
    if (status) {
      titel = status->windowTitle();
      status->spiegeln();
      zahl = status->SSCount()->text();
      pfad = status->pfadText();
      beschaeftigt = fenster.beschaeftigt();
      aktiv = EinLaufAktiv();
      // The run is fetched before the window is asked to cancel, so that its state can be read
      // after the answer.
      Auftrag* lauf = Auftrag::aktiver();
      // No override cursor at all counts as the normal pointer too.
      zeiger = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
      switch (fall.weg) {
        case Weg::Knopf: status->BtnAbbruch()->click(); break;
        case Weg::Escape: QTest::keyClick(status, Qt::Key_Escape); break;
        case Weg::Schliessen: status->close(); break;
      }
      sichtbarDanach = status->isVisible();
      abgebrochen = lauf && lauf->abgebrochen();
    }
  });
  Suchlauf(fenster, anfrage);
  laufAbwarten();
  ASSERT_TRUE(halt.erreicht());
  EXPECT_EQ(titel, QStringLiteral("Suche: Sicherungsdateien auf auf allen Laufwerken"));
  EXPECT_EQ(zahl, QStringLiteral("3"));
  EXPECT_EQ(pfad, c.pfad());
  EXPECT_TRUE(beschaeftigt) << "the list being filled cannot be closed";
  EXPECT_TRUE(aktiv);
  EXPECT_EQ(zeiger, Qt::ArrowCursor) << "the normal pointer during the walk";
  // One question for each way of cancelling; closing the window must not ask a second time.
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  const Meldungsanfrage& frage = protokollierteMeldungen().first();
  EXPECT_EQ(frage.text, QStringLiteral("Wollen Sie wirklich abbrechen?"));
  EXPECT_EQ(frage.symbol, MeldungSymbol::Frage);
  EXPECT_EQ(frage.knoepfe, MeldungKnoepfe::JaNein);
  EXPECT_EQ(frage.titel, kProgrammTitel);

  if (fall.antwort == Antwort::Ja) {
    // Exactly the records stored before the cancel; the second drive is not searched.
    EXPECT_EQ(fenster.Fundliste().size(), 3u);
    for (const Dateisatz& s : fenster.Fundliste()) EXPECT_EQ(s.Pfad, c.bytes() + "/");
    // The files were created without a given size and count one byte each, so sum and number of
    // records agree.
    EXPECT_EQ(fenster.Fundsumme(), 3u);
    EXPECT_TRUE(abgebrochen);
    // After a Yes, button and Escape leave the window up until the run has wound down, while
    // closing takes it off the screen at once.
    EXPECT_EQ(sichtbarDanach, fall.weg != Weg::Schliessen);
  } else {
    // After a No the walk goes on as if nothing had happened: 20 files of the first drive plus 5
    // of the second.
    EXPECT_EQ(fenster.Fundliste().size(), 25u);
    EXPECT_EQ(fenster.Fundsumme(), 25u);
    EXPECT_FALSE(abgebrochen);
    EXPECT_TRUE(sichtbarDanach);
  }
  EXPECT_EQ(fenster.windowTitle(), QStringLiteral("Suchergebnis: Sicherungsdateien auf allen Laufwerken"));
  EXPECT_FALSE(EinLaufAktiv());
  EXPECT_FALSE(fenster.beschaeftigt());
  EXPECT_EQ(frmStatusSuchen::offen(), nullptr);
}

// Each of the three ways is paired with both answers, which makes six cases.
INSTANTIATE_TEST_SUITE_P(Wege, SuchlaufAbbruch,
                         ::testing::Values(Abbruchfall{Weg::Knopf, Antwort::Ja}, Abbruchfall{Weg::Knopf, Antwort::Nein},
                                           Abbruchfall{Weg::Escape, Antwort::Ja},
                                           Abbruchfall{Weg::Escape, Antwort::Nein},
                                           Abbruchfall{Weg::Schliessen, Antwort::Ja},
                                           Abbruchfall{Weg::Schliessen, Antwort::Nein}));

TEST_F(SuchlaufTest, ProgrammSchliesstFortschrittsfensterOhneFrage) {
  // Must come before setzeAnimationstakt(), because the check is on the normal interval of a newly
  // built window.
  EXPECT_EQ(frmStatusSuchen().Wecker()->interval(), 500);
  // The frames come at the seam's pace instead of every 500 ms.
  setzeAnimationstakt(1);
  frmStatusSuchen status;
  status.show();
  // The animation runs through its four frames and starts again.
  for (int bild : {1, 2, 3, 0}) EXPECT_TRUE(warteBis([&] { return status.bildnummer() == bild; })) << bild;
  const QImage erstes = status.PicIcon()->pixmap().toImage();
  EXPECT_TRUE(warteBis([&] { return status.bildnummer() == 1; }));
  EXPECT_NE(status.PicIcon()->pixmap().toImage(), erstes) << "each frame is another picture";
  // Unlike close(), which asks the user, this way ends the window without a question; the empty
  // message log below confirms it.
  status.schliessenDurchProgramm();
  EXPECT_FALSE(status.isVisible());
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
  EXPECT_EQ(status.SSText()->text(), QStringLiteral("Gefundene Dateien: "));
  EXPECT_EQ(status.SSCount()->text(), QStringLiteral("0"));
  EXPECT_EQ(status.BtnAbbruch()->text(), QStringLiteral("&Abbruch"));
}

TEST_F(SuchlaufTest, FehlendeBibliothekMeldetUndLaesstListeLeer) {
  Laufwerksbaum c;
  c.datei("a.bak");
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});
  // The replacement loader tries a path that does not exist, so `fehler` is filled by the real
  // loading code, and then returns null as a failed load does.
  setzeDustfileLader([](std::string& fehler) -> const DustfileFunktionen* {
    (void)dustfileLadenAus("/nicht/vorhanden/libdustfile.so", fehler);
    return nullptr;
  });
  antworteMeldungen(Antwort::Ok);
  bestaetigen(0, 1);
  frmTabelle fenster(1, 3);
  Suchlauf(fenster, anfrage);
  laufAbwarten();
  EXPECT_TRUE(fenster.Fundliste().empty());
  EXPECT_EQ(fenster.Fundsumme(), 0u);
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].symbol, MeldungSymbol::Stopp);
  // Only the library name is checked, since the rest of the text may come from the system's loader
  // and differ between machines.
  EXPECT_TRUE(protokollierteMeldungen()[0].text.contains(QStringLiteral("dustfile")))
      << protokollierteMeldungen()[0].text.toStdString();
  EXPECT_FALSE(EinLaufAktiv());
  EXPECT_EQ(frmStatusSuchen::offen(), nullptr);
}

TEST_F(SuchlaufTest, KeinZweiterLaufWaehrendEinerLaeuft) {
  Laufwerksbaum c;
  c.datei("a.bak");
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});
  bestaetigen(0, 1);
  // Keeps a run active until beenden() is called, so that everything in between meets a busy
  // program.
  Lauffesthalter lauf;
  ASSERT_TRUE(lauf.gestartet());
  frmTabelle fenster(1, 3);
  // There is no laufAbwarten() here: the call has to return without starting anything, and the run
  // being held would not end by itself.
  Suchlauf(fenster, anfrage);
  EXPECT_TRUE(fenster.Fundliste().empty());
  EXPECT_EQ(frmStatusSuchen::offen(), nullptr);
  EXPECT_FALSE(SuchdialogAusfuehren(nullptr).has_value()) << "no search dialog while a run is active";
  // The refused attempts must not end or replace the run that is already active.
  EXPECT_TRUE(EinLaufAktiv());
  lauf.beenden();
  // Both refusals are silent; the user gets no message.
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
}

}  // namespace
}  // namespace dust::test
