// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate search end to end: the category chosen in the search dialog,
// the walk and comparison as a job, the list window with the groups, the
// progress window while it compares, cancel, and the files of installed
// packages left out and counted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <fstream>
#include <random>
#include <sstream>

#include "app/common/frmstatussuchen.h"
#include "app/common/programmzustand.h"
#include "app/jobs/auftrag.h"
#include "app/lists/frmtabelle.h"
#include "app/lists/doppeltbefehle.h"
#include "app/lists/gruppen.h"
#include "app/lists/loeschen.h"
#include "app/search/doppeltsuche.h"
#include "duplicates/doppelte.h"
#include "tests/search/suchtest.h"
#include "tests/support/paketdatenbank.h"

namespace dust::test {
namespace {

std::string zufall(std::size_t n, unsigned saat) {
  std::mt19937 z(saat);
  std::string s(n, '\0');
  for (char& c : s) c = char(z());
  return s;
}

void schreiben(const std::string& pfad, const std::string& inhalt) {
  const std::size_t s = pfad.rfind('/');
  QDir().mkpath(QFile::decodeName(QByteArray::fromStdString(pfad.substr(0, s))));
  const int fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << pfad;
  ASSERT_EQ(::write(fd, inhalt.data(), inhalt.size()), ssize_t(inhalt.size()));
  ::close(fd);
}

class Doppeltsuche : public Suchtest {
 protected:
  void TearDown() override {
    doppelt::setzeBlockhaken({});
    setzePaketquellen(std::nullopt);
    Suchtest::TearDown();
  }
  // The groups of a list: group number -> the full paths of its rows.
  static std::map<uint32_t, std::set<std::string>> gruppen(const std::vector<Dateisatz>& l) {
    std::map<uint32_t, std::set<std::string>> g;
    for (const Dateisatz& s : l) g[s.Gruppe].insert(s.vollerPfad());
    return g;
  }
  int doppeltIndex() const { return kKategorieDoppelte; }
};

TEST_F(Doppeltsuche, GruppenImFensterNachFreiemPlatzGeordnet) {
  Laufwerksbaum c;
  const std::string r = c.bytes() + "/";
  const std::string foto = zufall(300000, 1), brief = zufall(5000, 2), seltsam = zufall(100, 4);
  const std::size_t B = doppelt::kBlock;
  std::string mitte1 = zufall(3 * B, 5), mitte2 = mitte1;
  mitte2[B + 17] ^= 1;  // same start and end block, another middle
  schreiben(r + "bilder/a.jpg", foto);
  schreiben(r + "kamera/a.jpg", foto);
  schreiben(r + "kamera/alt/a-kopie.jpg", foto);
  schreiben(r + "texte/b.txt", brief);
  schreiben(r + "texte/b-kopie.txt", brief);
  ASSERT_EQ(::link((r + "texte/b.txt").c_str(), (r + "texte/b-link.txt").c_str()), 0);
  schreiben(r + "texte/c.txt", zufall(5000, 3));  // same size, other content
  schreiben(r + "mitte/e1", mitte1);
  schreiben(r + "mitte/e2", mitte2);
  schreiben(r + "leer/x", "");
  schreiben(r + "leer/y", "");
  ASSERT_EQ(::symlink("../bilder/a.jpg", (r + "texte/verweis.jpg").c_str()), 0);
  ASSERT_EQ(::mkfifo((r + "texte/rohr").c_str(), 0644), 0);
  const std::string odd1 = r + "odd/na\xff\nme", odd2 = r + "odd/\x01zwei";
  schreiben(odd1, seltsam);
  schreiben(odd2, seltsam);
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});
  antworteMeldungen(Antwort::Ok);

  bestaetigen(doppeltIndex(), 1);
  EXPECT_EQ(anfrage.kategorie, QStringLiteral("Doppelte Dateien"));
  EXPECT_EQ(anfrage.kriterium, QStringLiteral("Gleicher Inhalt (Dateien mit Länge über 0)"));
  frmTabelle fenster(1, 3);
  Suchlauf(fenster, anfrage);
  laufAbwarten();
  ereignisseVerarbeiten(20);
  EXPECT_EQ(fenster.windowTitle(), QStringLiteral("Suchergebnis: Doppelte Dateien auf ") + c.pfad());

  const std::map<uint32_t, std::set<std::string>> erwartet{
      {1, {r + "bilder/a.jpg", r + "kamera/a.jpg", r + "kamera/alt/a-kopie.jpg"}},
      {2, {r + "texte/b.txt", r + "texte/b-link.txt", r + "texte/b-kopie.txt"}},
      {3, {odd1, odd2}},
  };
  EXPECT_EQ(gruppen(fenster.Fundliste()), erwartet);
  // The rows of a group stand together, in the order of their numbers.
  uint32_t vorige = 0;
  for (const Dateisatz& s : fenster.Fundliste()) {
    EXPECT_TRUE(s.Gruppe == vorige || s.Gruppe == vorige + 1) << s.vollerPfad();
    vorige = s.Gruppe;
  }
  // Every row knows its file to the nanosecond; hard-link names share it.
  for (const Dateisatz& s : fenster.Fundliste()) {
    struct stat st {};
    ASSERT_EQ(::lstat(s.vollerPfad().c_str(), &st), 0);
    ASSERT_TRUE(s.Kennung.has_value());
    EXPECT_EQ(*s.Kennung, (Dateikennung{uint64_t(st.st_dev), uint64_t(st.st_ino),
                                         int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec}))
        << s.vollerPfad();
    EXPECT_EQ(s.Art, Satzart::Datei);
    EXPECT_EQ(s.Groesse, uint64_t(st.st_size));
  }
  // The grid: a group column, the hard-link names in italics.
  const FundlistenModell& m = fenster.modell();
  ASSERT_EQ(m.columnCount(), 6);
  EXPECT_EQ(m.headerData(kGruppenspalte, Qt::Horizontal).toString(), QStringLiteral("Gruppe"));
  EXPECT_EQ(m.index(0, kGruppenspalte).data().toString(), QStringLiteral("1"));
  int kursiv = 0;
  for (int z = 0; z < m.rowCount(); ++z) kursiv += m.mehrereNamen(z);
  EXPECT_EQ(kursiv, 2);
  // The status pane and the closing note say what deleting all but one frees.
  const Gruppenbilanz b = GruppenBilanz(fenster.Fundliste());
  EXPECT_EQ(b.gruppen, 3u);
  EXPECT_EQ(b.dateien, 7u);
  EXPECT_EQ(b.frei, 2 * 300000u + 5000u + 100u);
  EXPECT_EQ(Gruppenstatus(fenster.Fundliste()),
            QStringLiteral("; 3 Gruppen, Löschen bis auf eine Datei je Gruppe gibt 591 KB frei"));
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].text,
            QStringLiteral("7 Dateien in 3 Gruppen mit gleichem Inhalt. Löschen bis auf eine Datei je Gruppe gibt "
                           "591 KB frei."));
  EXPECT_FALSE(EinLaufAktiv());
  EXPECT_EQ(frmStatusSuchen::offen(), nullptr);
}

TEST_F(Doppeltsuche, KopienAufZweiLaufwerkenUndPaketdateienAusgelassen) {
  Laufwerksbaum c, d;
  const std::string rc = c.bytes() + "/", rd = d.bytes() + "/";
  const std::string text = zufall(20000, 9), paket = zufall(777, 10);
  schreiben(rc + "home/anna/bericht.pdf", text);
  schreiben(rd + "sicherung/bericht.pdf", text);
  // A file of an installed package and its copy in the user's directory:
  // the package's is left out, so its copy has no group left.
  schreiben(rc + "usr/share/paket/daten.bin", paket);
  schreiben(rc + "home/anna/daten.bin", paket);
  QTemporaryDir dbOrt;
  Paketdatenbank db(dbOrt.path().toStdString() + "/var-lib-dpkg");
  db.liste("paket", {rc + "usr/share/paket", rc + "usr/share/paket/daten.bin"});
  setzePaketquellen(db.quellen());
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk(), d.laufwerk()});
  zustand().Paketschutz = true;
  antworteMeldungen(Antwort::Ok);

  bestaetigen(doppeltIndex(), 0);  // all drives
  frmTabelle fenster(1, 3);
  Suchlauf(fenster, anfrage);
  laufAbwarten();
  ereignisseVerarbeiten(20);
  EXPECT_EQ(fenster.windowTitle(), QStringLiteral("Suchergebnis: Doppelte Dateien auf allen Laufwerken"));
  const std::map<uint32_t, std::set<std::string>> erwartet{
      {1, {rc + "home/anna/bericht.pdf", rd + "sicherung/bericht.pdf"}}};
  EXPECT_EQ(gruppen(fenster.Fundliste()), erwartet);
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].text,
            QStringLiteral("2 Dateien in 1 Gruppe mit gleichem Inhalt. Löschen bis auf eine Datei je Gruppe gibt "
                           "19,5 KB frei.\n\n") +
                AusgelassenText(1));
}

// While the contents are compared the progress window shows the phase and
// the counts and the window thread serves it; a cancel then keeps the groups
// confirmed before and drops the pair being read.
TEST_F(Doppeltsuche, FortschrittUndAbbruchBehaeltBestaetigteGruppen) {
  Laufwerksbaum c;
  const std::string r = c.bytes() + "/";
  for (int i = 0; i < 4; ++i) {
    const std::string t = zufall(1000 + std::size_t(i), 20 + unsigned(i));
    schreiben(r + "klein/" + std::to_string(i) + "a", t);
    schreiben(r + "klein/" + std::to_string(i) + "b", t);
  }
  const std::string gross = zufall(6 * doppelt::kBlock, 30);
  schreiben(r + "gross/x", gross);
  schreiben(r + "gross/y", gross);
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});

  std::mutex m;
  std::condition_variable cv;
  bool weiter = false, gehalten = false;
  doppelt::setzeBlockhaken([&](const std::string& pfad, uint64_t offset) {
    if (pfad.find("/gross/") == std::string::npos || offset < 3 * doppelt::kBlock) return;
    std::unique_lock<std::mutex> l(m);
    gehalten = true;
    cv.wait_for(l, std::chrono::seconds(30), [&] { return weiter; });
  });
  antworteMeldungen(Antwort::Ok);
  bestaetigen(doppeltIndex(), 1);
  frmTabelle fenster(1, 3);
  Suchlauf(fenster, anfrage);
  // The reader is held: the window thread still runs and shows the phase.
  QString gezeigt, titel, zaehler;
  const bool gesehen = warteBis([&] {
    frmStatusSuchen* s = frmStatusSuchen::offen();
    if (!s) return false;
    gezeigt = s->SSPfad()->text();
    titel = s->windowTitle();
    zaehler = s->SSCount()->text();
    return gezeigt.startsWith(QStringLiteral("Vergleiche ")) && zaehler == QStringLiteral("8");
  });
  {
    std::lock_guard<std::mutex> l(m);
    EXPECT_TRUE(gehalten);
  }
  EXPECT_TRUE(gesehen) << gezeigt.toStdString() << " / " << zaehler.toStdString();
  EXPECT_EQ(titel, QStringLiteral("Suche: Doppelte Dateien auf ") + c.pfad());
  EXPECT_EQ(frmStatusSuchen::offen()->SSText()->text(), QStringLiteral("Doppelte Dateien: "));
  EXPECT_TRUE(fenster.beschaeftigt());
  Auftrag::aktivenAbbrechen();
  {
    std::lock_guard<std::mutex> l(m);
    weiter = true;
  }
  cv.notify_all();
  laufAbwarten();
  ereignisseVerarbeiten(20);
  const auto g = gruppen(fenster.Fundliste());
  EXPECT_EQ(g.size(), 4u);
  for (const auto& [nummer, namen] : g) {
    EXPECT_EQ(namen.size(), 2u);
    EXPECT_EQ(namen.begin()->find("/gross/"), std::string::npos);
  }
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_TRUE(protokollierteMeldungen()[0].text.startsWith(QStringLiteral("Der Vergleich wurde abgebrochen.")));
  EXPECT_FALSE(fenster.beschaeftigt());
}

// From the search to the delete: whatever the user marks, each group keeps
// a file with its content; marked all but the oldest, exactly the others go.
TEST_F(Doppeltsuche, LoeschenNachDerSucheLaesstJeGruppeEineKopie) {
  Laufwerksbaum c;
  const std::string r = c.bytes() + "/";
  const std::string foto = zufall(70000, 7), brief = zufall(3000, 8);
  schreiben(r + "a/foto.jpg", foto);
  schreiben(r + "b/foto.jpg", foto);
  schreiben(r + "c/foto.jpg", foto);
  schreiben(r + "a/brief.txt", brief);
  ASSERT_EQ(::link((r + "a/brief.txt").c_str(), (r + "a/brief-link.txt").c_str()), 0);
  schreiben(r + "b/brief.txt", brief);
  // The oldest photo is the one in c/.
  const struct timespec alt[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (r + "c/foto.jpg").c_str(), alt, 0), 0);
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});
  const auto inhalt = [](const std::string& pfad) {
    std::ifstream f(pfad, std::ios::binary);
    std::ostringstream o;
    o << f.rdbuf();
    return f ? o.str() : std::string("<fehlt>");
  };
  const auto suchen = [&](frmTabelle& fenster) {
    antworteMeldungen(Antwort::Ok);
    bestaetigen(doppeltIndex(), 1);
    Suchlauf(fenster, anfrage);
    laufAbwarten();
    ereignisseVerarbeiten(20);
  };
  const auto loeschen = [&](frmTabelle& fenster) {
    antworteMeldungen([](const Meldungsanfrage& a) {
      return a.knoepfe == MeldungKnoepfe::Ok ? Antwort::Ok : Antwort::Ja;
    });
    Loeschlauf(fenster);
    laufAbwarten();
    ereignisseVerarbeiten(20);
  };

  {
    frmTabelle fenster(1, 3);
    suchen(fenster);
    ASSERT_EQ(fenster.Fundliste().size(), 6u);
    DoppelteMarkierenBefehl(fenster, Behaltwahl::Aelteste);
    loeschen(fenster);
    EXPECT_EQ(inhalt(r + "c/foto.jpg"), foto);
    EXPECT_EQ(inhalt(r + "a/foto.jpg"), "<fehlt>");
    EXPECT_EQ(inhalt(r + "b/foto.jpg"), "<fehlt>");
    // Of the letters one file stays with both its names, or the other one.
    const bool linkBleibt = inhalt(r + "a/brief.txt") == brief && inhalt(r + "a/brief-link.txt") == brief;
    const bool kopieBleibt = inhalt(r + "b/brief.txt") == brief;
    EXPECT_NE(linkBleibt, kopieBleibt);
  }

  // Every row marked by hand: still one copy of each content stays.
  schreiben(r + "d/foto.jpg", foto);
  {
    frmTabelle fenster(1, 3);
    suchen(fenster);
    ASSERT_EQ(fenster.Fundliste().size(), 2u);
    std::vector<int> alle(fenster.Fundliste().size());
    for (std::size_t i = 0; i < alle.size(); ++i) alle[i] = int(i);
    fenster.markieren(alle);
    loeschen(fenster);
    const int fotos = (inhalt(r + "c/foto.jpg") == foto) + (inhalt(r + "d/foto.jpg") == foto);
    EXPECT_EQ(fotos, 1);
    EXPECT_EQ(fenster.Fundliste().size(), 1u);
    ASSERT_FALSE(protokollierteMeldungen().isEmpty());
  }
}

TEST(DoppeltsucheTexte, FortschrittJePhase) {
  Doppeltstand s;
  s.gesammelt = 67890;
  EXPECT_EQ(DoppeltFortschrittstext(s), QStringLiteral("Sammle Dateien: 67.890"));
  s.vergleicht = true;
  struct Fall {
    doppelt::Phase phase;
    uint64_t erledigt, gesamt;
    const char* text;
  };
  const Fall faelle[] = {
      {doppelt::Phase::Gruppieren, 0, 0, "Ordne 67.890 Dateien nach Größe"},
      {doppelt::Phase::Ordnen, 0, 5000, "Bereite das Lesen von 5.000 Dateien vor"},
      {doppelt::Phase::AnfangUndEnde, 12, 5000, "Vergleiche Anfang und Ende: 12 von 5.000 Dateien"},
      {doppelt::Phase::Inhalt, 12345, 67890, "Vergleiche 12.345 von 67.890 Dateien"},
      {doppelt::Phase::Fertig, 0, 0, "Vergleich beendet"},
  };
  for (const Fall& f : faelle) {
    s.vergleich.phase = int(f.phase);
    s.vergleich.erledigt = f.erledigt;
    s.vergleich.gesamt = f.gesamt;
    EXPECT_EQ(DoppeltFortschrittstext(s), QString::fromUtf8(f.text));
  }
}

}  // namespace
}  // namespace dust::test
