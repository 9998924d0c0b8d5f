// SPDX-License-Identifier: GPL-3.0-or-later
// The list font: the font command, the printer font check, applying the font.
#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QTimer>
#include <QTranslator>
#include <QFontInfo>
#include <QTableView>

#include "app/lists/frmtabelle.h"
#include "app/common/einstellungen.h"
#include "app/lists/listenschrift.h"
#include "app/common/programmzustand.h"
#include "app/shell/start.h"
#include "tests/support/modalwaechter.h"
#include "tests/support/testumgebung.h"

namespace dust {
namespace {

using test::Testumgebung;

const QString kWarnungAnfang = QStringLiteral("Die Schriftart ");
const QString kWarnungEnde = QStringLiteral(
    " existiert nicht als Druckerschriftart! Wenn Sie OK wählen, wird die Schriftart für die Listen "
    "installiert, Sie können aber jedoch nicht ausdrucken!");

class Listenschriftprobe : public Testumgebung {
 protected:
  void SetUp() override {
    Testumgebung::SetUp();
    setzeDruckerschriften(QStringList{"Arial", "Courier New", "Times New Roman"});
    Listenfenster().leeren();
    Analysefenster().leeren();
  }
  void TearDown() override {
    setzeDruckerschriften(std::nullopt);
    setzeSchriftDialogBeantworter({});
    Listenfenster().leeren();
    Analysefenster().leeren();
    Testumgebung::TearDown();
  }

  static QFont schrift(const QString& name, int groesse, bool fett, bool kursiv) {
    QFont f(name, groesse);
    f.setBold(fett);
    f.setItalic(kursiv);
    return f;
  }
};

TEST_F(Listenschriftprobe, DruckerschriftWirdOhneMeldungAngenommen) {
  const struct {
    const char* name;
    bool meldung;
    Antwort antwort;
    bool angenommen;
  } faelle[] = {
      {"Arial", false, Antwort::Ok, true},
      {"Times New Roman", false, Antwort::Ok, true},
      {"arial", true, Antwort::Abbrechen, false},  // letter case counts
      {"Nur Bildschirm", true, Antwort::Ok, true},
      {"Nur Bildschirm", true, Antwort::Abbrechen, false},
      {"", true, Antwort::Abbrechen, false},
  };
  for (const auto& f : faelle) {
    antworteMeldungen(f.antwort);
    meldungsprotokollLeeren();
    EXPECT_EQ(IstDruckerschrift(f.name), f.angenommen) << f.name;
    ASSERT_EQ(protokollierteMeldungen().size(), f.meldung ? 1 : 0) << f.name;
    if (!f.meldung) continue;
    const Meldungsanfrage& m = protokollierteMeldungen().first();
    EXPECT_EQ(m.text, kWarnungAnfang + f.name + kWarnungEnde);
    EXPECT_EQ(m.titel, "Dustbane!");
    EXPECT_EQ(m.symbol, MeldungSymbol::Stopp);
    EXPECT_EQ(m.knoepfe, MeldungKnoepfe::OkAbbrechen);
  }
}

TEST_F(Listenschriftprobe, AbbrechenDerWarnungOeffnetDenDialogErneut) {
  QList<QFont> vorgaben;
  int runde = 0;
  setzeSchriftDialogBeantworter([&](const QFont& vorgabe) -> std::optional<QFont> {
    vorgaben.append(vorgabe);
    ++runde;
    return schrift("Nur Bildschirm", 14, false, true);
  });
  // Cancel the first warning, accept the second.
  antworteMeldungen([&](const Meldungsanfrage&) { return runde == 1 ? Antwort::Abbrechen : Antwort::Ok; });
  SchriftartDerListenBefehl(nullptr);

  ASSERT_EQ(vorgaben.size(), 2);
  for (const QFont& v : vorgaben) {  // both times preset with the unchanged list font
    EXPECT_EQ(v.family(), "Arial");
    EXPECT_EQ(v.pointSize(), 10);
    EXPECT_TRUE(v.bold());
    EXPECT_FALSE(v.italic());
  }
  EXPECT_EQ(protokollierteMeldungen().size(), 2);
  EXPECT_EQ(zustand().Schrift.name, "Nur Bildschirm");
  EXPECT_EQ(zustand().Schrift.groesse, 14);
  EXPECT_EQ(zustand().Schrift.fett, 0);
  EXPECT_EQ(zustand().Schrift.kursiv, -1);
}

TEST_F(Listenschriftprobe, AbbrechenDesDialogsAendertNichts) {
  int aufrufe = 0;
  setzeSchriftDialogBeantworter([&](const QFont&) -> std::optional<QFont> {
    ++aufrufe;
    return std::nullopt;
  });
  zustand().Schrift = {"Courier New", 9, 0, 0};
  SchriftartDerListenBefehl(nullptr);
  EXPECT_EQ(aufrufe, 1);
  EXPECT_EQ(zustand().Schrift.name, "Courier New");
  EXPECT_EQ(zustand().Schrift.groesse, 9);
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
}

TEST_F(Listenschriftprobe, OffeneErgebnislistenUebernehmenDieSchrift) {
  // Two result lists and one analysis window are open.
  std::vector<std::unique_ptr<frmTabelle>> listen;
  for (int i = 0; i < 2; ++i) {
    const int slot = Listenfenster().belegen(2);
    listen.push_back(std::make_unique<frmTabelle>(slot, 2));
    Listenfenster().setzeFenster(slot, listen.back().get());
  }
  QWidget analyse;
  auto* verzeichnisse = new QTableView(&analyse);
  Analysefenster().setzeFenster(Analysefenster().belegen(3), &analyse);
  ListenschriftSetzen(verzeichnisse);
  const QFont analyseVorher = verzeichnisse->font();

  setzeSchriftDialogBeantworter(
      [&](const QFont&) -> std::optional<QFont> { return schrift("Courier New", 12, true, false); });
  SchriftartDerListenBefehl(nullptr);
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());

  for (const auto& l : listen) {
    const QFont f = l->Liste()->font();
    EXPECT_EQ(f.family(), "Courier New");
    EXPECT_EQ(f.pointSize(), 12);
    EXPECT_TRUE(f.bold());
    EXPECT_FALSE(f.italic());
  }
  EXPECT_EQ(verzeichnisse->font(), analyseVorher);

  // Quitting after the change stores the new font with "-1" for on.
  EinstellungenSpeichern();
  EXPECT_TRUE(leseIni().contains("TabFontName=Courier New\nTabFontSize= 12\nTabFontBold=-1\nTabFontItalic= 0\n"))
      << leseIni().toStdString();
  Listenfenster().leeren();
}

TEST_F(Listenschriftprobe, SchriftAusDemSchriftsatz) {
  const struct {
    Listenschrift satz;
    int punkte;
    bool fett, kursiv;
  } faelle[] = {
      {{"Arial", 10, 1, 0}, 10, true, false},
      {{"Courier New", 8, 0, -1}, 8, false, true},
      {{"Arial", 12, -1, 5}, 12, true, true},      // any non-zero switch is on
      {{"Arial", 0, 0, 0}, QFont().pointSize(), false, false},  // a damaged size keeps a usable one
  };
  for (const auto& f : faelle) {
    zustand().Schrift = f.satz;
    const QFont s = Listenschriftart();
    EXPECT_EQ(s.family(), f.satz.name);
    EXPECT_EQ(s.pointSize(), f.punkte) << f.satz.groesse;
    EXPECT_EQ(s.bold(), f.fett);
    EXPECT_EQ(s.italic(), f.kursiv);
  }
}

TEST_F(Listenschriftprobe, DruckerschriftenDesSchriftsystems) {
  setzeDruckerschriften(std::nullopt);
  const QStringList drucker = Druckerschriften();
  for (const QString& familie : QFontDatabase::families()) EXPECT_TRUE(drucker.contains(familie)) << familie.toStdString();
  // A name that only falls back to the default family is no printer font.
  EXPECT_FALSE(HatMetrischenErsatz("Dustbane Gibt Es Nicht"));
  EXPECT_FALSE(drucker.contains("Dustbane Gibt Es Nicht"));
  // Arial is a printer font exactly when the font system draws it with a metric twin.
  EXPECT_EQ(drucker.contains("Arial"),
            QFontDatabase::families().contains("Arial") || HatMetrischenErsatz("Arial"));
  if (QFontDatabase::families().contains("Liberation Sans")) {
    EXPECT_TRUE(HatMetrischenErsatz("Arial"));
  }
}

// Qt's German texts, loaded as the program loads them, and removed again.
struct DeutscheQtTexte {
  DeutscheQtTexte() { QtUebersetzungLaden(*qApp); }
  ~DeutscheQtTexte() {
    for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
      QCoreApplication::removeTranslator(t);
      delete t;
    }
  }
};

TEST_F(Listenschriftprobe, OkOhneAenderungBehaeltDenGespeichertenNamen) {
  // The real font dialog in German, as the program shows it, answered with OK
  // as it opens. "Arial" is drawn with a substitute on this system (or is
  // installed): either way the name, size and style stay as they were.
  const DeutscheQtTexte deutsch;
  ASSERT_EQ(QCoreApplication::translate("QFontDatabase", "Bold"), "Fett");
  const QStringList installiert = QFontDatabase::families();
  const struct {
    int fett, kursiv;
  } stile[] = {{-1, 0}, {0, 0}, {0, -1}, {-1, -1}};
  for (const QString& name : {QStringLiteral("Arial"), QStringLiteral("DejaVu Sans"), installiert.value(0)}) {
    if (name.isEmpty()) continue;
    for (const auto& stil : stile) {
      SCOPED_TRACE(name.toStdString() + (stil.fett ? " fett" : "") + (stil.kursiv ? " kursiv" : ""));
      zustand().Schrift = {name, 11, stil.fett, stil.kursiv};
      setzeDruckerschriften(QStringList{name});
      bool gesehen = false;
      test::imModalen<QFontDialog>([](QFontDialog& d) { d.accept(); }, &gesehen);
      SchriftartDerListenBefehl(nullptr);
      ASSERT_TRUE(gesehen);
      EXPECT_EQ(zustand().Schrift.name, name);
      EXPECT_EQ(zustand().Schrift.groesse, 11);
      // A family without a slanted (or upright) face gives what it has: only
      // a family that has the style must keep it.
      const QString familie = QFontInfo(Listenschriftart()).family();
      bool hatKursiv = false, hatAufrecht = false;
      for (const QString& s : QFontDatabase::styles(familie))
        (QFontDatabase::font(familie, s, 11).italic() ? hatKursiv : hatAufrecht) = true;
      if (stil.kursiv ? hatKursiv : hatAufrecht) {
        EXPECT_EQ(zustand().Schrift.kursiv, stil.kursiv) << familie.toStdString();
      }
      if (QFontDatabase::styles(familie).size() >= 4) {
        EXPECT_EQ(zustand().Schrift.fett, stil.fett) << familie.toStdString();
      }
      EXPECT_TRUE(protokollierteMeldungen().isEmpty());
    }
  }
  // Another family chosen in the dialog is taken as chosen.
  const QString andere = installiert.value(installiert.size() - 1);
  zustand().Schrift = {QStringLiteral("Arial"), 11, -1, 0};
  setzeDruckerschriften(QStringList{andere});
  bool gesehen = false;
  test::imModalen<QFontDialog>(
      [&](QFontDialog& dialog) {
        QFont f = dialog.currentFont();
        f.setFamily(andere);
        dialog.setCurrentFont(f);
        dialog.accept();
      },
      &gesehen);
  SchriftartDerListenBefehl(nullptr);
  EXPECT_TRUE(gesehen);
  EXPECT_EQ(zustand().Schrift.name, andere);
}

}  // namespace
}  // namespace dust
