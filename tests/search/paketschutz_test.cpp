// SPDX-License-Identifier: GPL-3.0-or-later
// The search run with "Dateien installierter Pakete schützen": on a tree that
// holds package files and other files of every category, with a fixture dpkg
// database, the package files are left out, counted and reported once; with
// the switch off they are listed as before.
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "app/lists/frmtabelle.h"
#include "app/common/programmzustand.h"
#include "platform/paketdateien.h"
#include "tests/search/suchtest.h"
#include "tests/support/paketdatenbank.h"
#include "tests/support/umgebung.h"

namespace dust::test {
namespace {

class Paketschutz : public Suchtest {
 protected:
  void TearDown() override {
    setzePaketquellen(std::nullopt);
    setzePaketindexLeser({});
    Suchtest::TearDown();
  }
};

TEST_F(Paketschutz, JedeKategorieLaesstPaketdateienAusUndZaehltSie) {
  Laufwerksbaum c;
  const std::string r = c.bytes();
  // Package files (p) and the user's own (e) of every category. The package
  // lists name the /usr/lib ones through the merged-/usr link "lib".
  struct Datei {
    const char* pfad;
    int groesse;
    bool paket;
  };
  const Datei dateien[] = {
      {"usr/lib/paket/alt.bak", 1, true},    {"usr/lib/paket/eigen.bak", 2, false},
      {"etc/paket.OLD", 3, true},            {"home/anna/brief.old", 4, false},
      {"usr/share/paket/cache.tmp", 5, true}, {"home/anna/x.tmp", 6, false},
      {"usr/share/paket/daten.zip", 7, true}, {"home/anna/daten.zip", 8, false},
      {"usr/share/paket/bild.gif", 9, true},  {"home/anna/bild.gif", 10, false},
      {"usr/lib/paket/__init__.py", 0, true}, {"usr/lib/paket/.placeholder", 0, true},
      {"home/anna/__init__.py", 0, false},    {"home/anna/leer.txt", 0, false},
      {"usr/share/paket/eigene.xyz", 11, true}, {"home/anna/eigene.xyz", 12, false},
      {"usr/bin/werkzeug.old", 13, true},  // known only from the diversions
  };
  for (const Datei& d : dateien) c.datei(QString::fromUtf8(d.pfad), d.groesse);
  ASSERT_EQ(::symlink("usr/lib", (r + "/lib").c_str()), 0);
  // A listed link is a package file too; it is selected by its own name.
  ASSERT_EQ(::symlink("alt.bak", (r + "/usr/lib/paket/zeiger.bak").c_str()), 0);

  Paketdatenbank db(r + "/var-lib-dpkg");
  db.umleitung(r + "/usr/bin/werkzeug", r + "/usr/bin/werkzeug.old", "werkzeug-neu");
  db.liste("werkzeug", {r + "/usr/bin", r + "/usr/bin/werkzeug"});
  std::vector<std::string> pfade;
  for (const Datei& d : dateien) {
    std::string p = d.pfad;
    if (p.rfind("usr/lib/", 0) == 0) p = p.substr(4);  // as the package installed it: /lib/...
    if (d.paket && p != "usr/bin/werkzeug.old") pfade.push_back(r + "/" + p);
  }
  pfade.push_back(r + "/lib/paket/zeiger.bak");
  db.liste("python3-paket", pfade);
  setzePaketquellen(db.quellen());
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});
  zustand().Indexliste = QStringList{"XYZ"};

  struct Fall {
    int kategorie;
    std::set<std::string> eigene, pakete;
  };
  const Fall faelle[] = {
      {0, {"eigen.bak", "brief.old"}, {"alt.bak", "zeiger.bak", "paket.OLD", "werkzeug.old"}},
      {1, {"x.tmp"}, {"cache.tmp"}},
      {2, {"daten.zip"}, {"daten.zip"}},
      {3, {"bild.gif"}, {"bild.gif"}},
      {4, {"__init__.py", "leer.txt"}, {"__init__.py", ".placeholder"}},
      {5, {"eigene.xyz"}, {"eigene.xyz"}},
  };
  std::map<std::string, int> groesse;
  for (const Datei& d : dateien) groesse[std::string(d.paket ? "p:" : "e:") + QFileInfo(d.pfad).fileName().toStdString()] = d.groesse;
  groesse["p:zeiger.bak"] = 7;  // the link's own size: its target's name

  for (const bool an : {true, false}) {
    zustand().Paketschutz = an;
    for (const Fall& f : faelle) {
      SCOPED_TRACE(QStringLiteral("Kategorie %1, Schutz %2").arg(f.kategorie).arg(an).toStdString());
      meldungsprotokollLeeren();
      antworteMeldungen(Antwort::Ok);
      std::vector<std::string> zahlen;  // the counts the progress window was given
      setzeAnzeigeBeobachter([&](const Anzeige&, const char* t) {
        if (t && *t >= '0' && *t <= '9') zahlen.emplace_back(t);
      });
      bestaetigen(f.kategorie, 1);
      frmTabelle fenster(1, 3);
      Suchlauf(fenster, anfrage);
      laufAbwarten();
      setzeAnzeigeBeobachter({});
      std::set<std::string> erwartet = f.eigene;
      uint64_t summe = 0;
      for (const std::string& n : f.eigene) summe += groesse["e:" + n];
      if (!an) {
        erwartet.insert(f.pakete.begin(), f.pakete.end());
        for (const std::string& n : f.pakete) summe += groesse["p:" + n];
      }
      std::multiset<std::string> gefunden;
      for (const Dateisatz& s : fenster.Fundliste()) gefunden.insert(s.Name);
      EXPECT_EQ(std::set<std::string>(gefunden.begin(), gefunden.end()), erwartet);
      EXPECT_EQ(fenster.Fundliste().size(), f.eigene.size() + (an ? 0 : f.pakete.size()));
      EXPECT_EQ(fenster.Fundsumme(), summe);
      // The count shown at the end is that of the list (while the index is
      // still being read it may run ahead for a moment).
      ASSERT_FALSE(zahlen.empty());
      EXPECT_EQ(zahlen.back(), std::to_string(fenster.Fundliste().size()));
      ereignisseVerarbeiten(20);
      if (an) {
        ASSERT_EQ(protokollierteMeldungen().size(), 1);
        EXPECT_EQ(protokollierteMeldungen()[0].text, AusgelassenText(static_cast<int>(f.pakete.size())));
        EXPECT_EQ(protokollierteMeldungen()[0].symbol, MeldungSymbol::Information);
      } else {
        EXPECT_TRUE(protokollierteMeldungen().isEmpty());
      }
      SuchdialogSchliessen();
    }
  }
  EXPECT_EQ(AusgelassenText(1).section(u'\n', 0, 0), "1 Datei eines installierten Pakets wurde nicht aufgenommen.");
  EXPECT_EQ(AusgelassenText(981).section(u'\n', 0, 0), " 981 Dateien installierter Pakete wurden nicht aufgenommen.");
}

// dpkg's own state below its admin directory (lock files, triggers, empty
// md5sums), named by no list, is left out as a whole and counted with the
// package files; with the switch off it is listed.
TEST_F(Paketschutz, VerwaltungsverzeichnisWirdNichtAufgenommen) {
  Laufwerksbaum c;
  const std::string r = c.bytes();
  c.datei("home/anna/leer.txt", 0);
  c.datei("usr/share/paket/leer", 0);
  c.datei("var/lib/lock", 0);  // beside the admin directory: the user's
  Paketdatenbank db(r + "/var/lib/dpkg");
  const char* dpkgStand[] = {"lock", "lock-frontend", "triggers/Lock", "triggers/Unincorp", "info/paket.md5sums",
                           "updates/0001"};
  ASSERT_EQ(::mkdir((db.wurzel() + "/triggers").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((db.wurzel() + "/updates").c_str(), 0755), 0);
  for (const char* d : dpkgStand) db.schreiben(d, "");
  db.liste("paket", {r + "/usr/share/paket/leer"});
  setzePaketquellen(db.quellen());
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});
  for (const bool an : {true, false}) {
    SCOPED_TRACE(an ? "Schutz an" : "Schutz aus");
    zustand().Paketschutz = an;
    meldungsprotokollLeeren();
    antworteMeldungen(Antwort::Ok);
    bestaetigen(4, 1);
    frmTabelle fenster(1, 3);
    Suchlauf(fenster, anfrage);
    laufAbwarten();
    std::set<std::string> gefunden;
    for (const Dateisatz& d : fenster.Fundliste()) gefunden.insert(d.Pfad.substr(r.size()) + d.Name);
    std::set<std::string> erwartet{"/home/anna/leer.txt", "/var/lib/lock"};
    if (!an) {
      erwartet.insert("/usr/share/paket/leer");
      for (const char* d : dpkgStand) erwartet.insert(std::string("/var/lib/dpkg/") + d);
    }
    EXPECT_EQ(gefunden, erwartet);
    ereignisseVerarbeiten(20);
    if (an) {
      ASSERT_EQ(protokollierteMeldungen().size(), 1);
      EXPECT_EQ(protokollierteMeldungen()[0].text, AusgelassenText(static_cast<int>(std::size(dpkgStand)) + 1));
    } else {
      EXPECT_TRUE(protokollierteMeldungen().isEmpty());
    }
    SuchdialogSchliessen();
  }
}

// A directory that cannot be resolved when its records are stored (renamed
// away after the walk opened it) is refused, not passed: a name a package
// may own is left out and counted; a name no package has needs no lookup.
TEST_F(Paketschutz, UnaufloesbaresVerzeichnisWirdNichtDurchgelassen) {
  Laufwerksbaum c;
  const std::string r = c.bytes();
  c.datei("a/p/paket.bak", 1);
  c.datei("a/p/eigen.bak", 2);
  c.datei("a/z/anders.bak", 3);
  Paketdatenbank db(QFile::encodeName(verzeichnis()).toStdString() + "/dpkg");
  db.liste("paket", {r + "/a/p/paket.bak"});
  setzePaketquellen(db.quellen());
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});
  zustand().Paketschutz = true;
  // The walk in the calling thread alone reads the directory by the
  // descriptor it opened before it shows its path.
  const Umgebungsvariable sequentiell("DUSTFILE_THREADS", "1");
  // Renamed once the index knows the package's directory (it is read beside the walk).
  std::atomic<bool> gelesen{false};
  setzePaketindexLeser([&, quellen = db.quellen()] {
    Paketdateien index = Paketdateien::lesen(quellen);
    gelesen = true;
    return index;
  });
  Haltestelle halt(r + "/a/p", [&] {
    for (int i = 0; i < 10000 && !gelesen; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(gelesen);
    ASSERT_EQ(::rename((r + "/a/p").c_str(), (r + "/a/q").c_str()), 0);
  });
  antworteMeldungen(Antwort::Ok);
  meldungsprotokollLeeren();
  bestaetigen(0, 1);
  frmTabelle fenster(1, 3);
  Suchlauf(fenster, anfrage);
  laufAbwarten();
  ASSERT_TRUE(halt.erreicht());
  std::set<std::string> gefunden;
  for (const Dateisatz& d : fenster.Fundliste()) gefunden.insert(d.Pfad.substr(r.size()) + d.Name);
  EXPECT_EQ(gefunden, (std::set<std::string>{"/a/p/eigen.bak", "/a/z/anders.bak"}));
  ereignisseVerarbeiten(20);
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].text, AusgelassenText(1));
}

// Left-out files take no place: over all drives the records of the next drive
// follow the kept ones directly, and a run without package files says nothing.
TEST_F(Paketschutz, AusgelasseneNehmenKeinenPlatzUeberAlleLaufwerke) {
  Laufwerksbaum c, d;
  std::vector<std::string> pfade;
  for (int i = 0; i < 40; ++i) {
    c.datei(QStringLiteral("p/paket%1.bak").arg(i), 100);
    pfade.push_back(c.bytes() + "/p/paket" + std::to_string(i) + ".bak");
  }
  c.datei("eigen.bak", 1);
  for (int i = 0; i < 3; ++i) d.datei(QStringLiteral("d%1.bak").arg(i), 2);
  Paketdatenbank db(QFile::encodeName(verzeichnis()).toStdString() + "/dpkg");
  db.liste("paket", pfade);
  setzePaketquellen(db.quellen());
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk(), d.laufwerk()});
  antworteMeldungen(Antwort::Ok);
  bestaetigen(0, 0);
  frmTabelle fenster(1, 3);
  Suchlauf(fenster, anfrage);
  laufAbwarten();
  ASSERT_EQ(fenster.Fundliste().size(), 4u);
  EXPECT_EQ(fenster.Fundliste()[0].Name, "eigen.bak");
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(fenster.Fundliste()[i].Pfad, d.bytes() + "/");
  EXPECT_EQ(fenster.Fundsumme(), 7u);
  ereignisseVerarbeiten(20);
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].text, AusgelassenText(40));
  SuchdialogSchliessen();

  meldungsprotokollLeeren();
  bestaetigen(0, 2);  // the second drive alone: nothing of a package's
  frmTabelle zweites(2, 3);
  Suchlauf(zweites, anfrage);
  laufAbwarten();
  EXPECT_EQ(zweites.Fundliste().size(), 3u);
  ereignisseVerarbeiten(20);
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
}

// The index is read beside the walk: the first record found waits for it
// (the walk goes on reading ahead), so however late the index comes, nothing
// is counted before it, no package file is kept, and the count shown is the
// list's.
TEST_F(Paketschutz, DerErsteFundWartetAufDenIndex) {
  Laufwerksbaum c, d;
  std::vector<std::string> pfade;
  for (int i = 0; i < 6; ++i) {
    c.datei(QStringLiteral("a/p%1.bak").arg(i), 100);
    c.datei(QStringLiteral("a/e%1.bak").arg(i), 1);
    pfade.push_back(c.bytes() + "/a/p" + std::to_string(i) + ".bak");
  }
  for (int i = 0; i < 4; ++i) {
    d.datei(QStringLiteral("q%1.bak").arg(i), 100);
    d.datei(QStringLiteral("f%1.bak").arg(i), 2);
    pfade.push_back(d.bytes() + "/q" + std::to_string(i) + ".bak");
  }
  Paketdatenbank db(QFile::encodeName(verzeichnis()).toStdString() + "/dpkg");
  db.liste("paket", pfade);
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk(), d.laufwerk()});

  std::mutex m;
  int gezaehlt = 0;
  std::string zuletzt;
  setzeAnzeigeBeobachter([&](const Anzeige&, const char* t) {
    if (!t || *t < '0' || *t > '9') return;
    std::lock_guard<std::mutex> l(m);
    zuletzt = t;
    gezaehlt = std::max(gezaehlt, std::atoi(t));
  });
  // The index comes late; what the walk had counted by then is noted, and
  // the first record is seen to wait for it (once: later ones find it read).
  int gezaehltVorDemIndex = -1;
  std::atomic<int> gewartet{0};
  setzeIndexwarteBeobachter([&] { ++gewartet; });
  setzePaketindexLeser([&, quellen = db.quellen()] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
      std::lock_guard<std::mutex> l(m);
      gezaehltVorDemIndex = gezaehlt;
    }
    return Paketdateien::lesen(quellen);
  });
  antworteMeldungen(Antwort::Ok);
  meldungsprotokollLeeren();
  bestaetigen(0, 0);
  frmTabelle fenster(1, 3);
  Suchlauf(fenster, anfrage);
  laufAbwarten();
  setzeAnzeigeBeobachter({});
  EXPECT_EQ(gezaehltVorDemIndex, 0);
  EXPECT_EQ(gewartet, 1);
  std::vector<std::string> namen;
  for (const Dateisatz& s : fenster.Fundliste()) namen.push_back(s.Name);
  std::vector<std::string> c6(namen.begin(), namen.begin() + std::min<std::size_t>(6, namen.size()));
  ASSERT_EQ(namen.size(), 10u);
  std::sort(c6.begin(), c6.end());
  EXPECT_EQ(c6, (std::vector<std::string>{"e0.bak", "e1.bak", "e2.bak", "e3.bak", "e4.bak", "e5.bak"}));
  for (std::size_t i = 6; i < 10; ++i) EXPECT_EQ(namen[i].front(), 'f') << namen[i];
  EXPECT_EQ(fenster.Fundsumme(), 6u + 8u);
  EXPECT_EQ(zuletzt, "10");  // the count shown at the end is the list's
  ereignisseVerarbeiten(20);
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].text, AusgelassenText(10));
  SuchdialogSchliessen();
}


// Holds the program's reading of the index at its seam until a search
// waits for it (at most 10 s), and counts both.
struct GehaltenesLesen {
  std::atomic<int> gelesen{0}, gewartet{0};
  std::atomic<bool> frei{false};
  GehaltenesLesen() {
    setzePaketindexHalt([this] {
      ++gelesen;
      for (int i = 0; i < 10000 && !frei; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    setzeIndexwarteBeobachter([this] {
      ++gewartet;
      frei = true;
    });
  }
};

// The program's index is still being read when the search starts (the
// dialog began the reading; a test holds it): the first record waits for
// it, and the list is the one a search with the index at hand gives, full
// to the capacity with the user's files and none of a package's.
TEST_F(Paketschutz, SucheWaehrendDasProgrammDenIndexLiest) {
  Laufwerksbaum c;
  std::vector<std::string> pfade;
  for (int d = 0; d < 20; ++d) {
    for (int i = 0; i < 1660; ++i) c.datei(QStringLiteral("d%1/e%2.bak").arg(d).arg(i), 1);
    for (int i = 0; i < 20; ++i) {
      c.datei(QStringLiteral("d%1/p%2.bak").arg(d).arg(i), 100);
      pfade.push_back(c.bytes() + "/d" + std::to_string(d) + "/p" + std::to_string(i) + ".bak");
    }
  }
  Paketdatenbank db(QFile::encodeName(verzeichnis()).toStdString() + "/dpkg");
  db.liste("paket", pfade);
  // Stamps old enough to vouch for the reading: the index read is then held.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  setzePaketquellen(db.quellen());
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});
  zustand().Paketschutz = true;
  Paketindex::vergessen();
  GehaltenesLesen halt;
  std::atomic<int>& gelesen = halt.gelesen;
  std::atomic<int>& gewartet = halt.gewartet;
  antworteMeldungen(Antwort::Ok);
  struct Lauf {
    std::vector<std::string> liste;
    uint64_t summe = 0;
    QStringList meldungen;
  };
  auto suchen = [&] {
    Lauf l;
    meldungsprotokollLeeren();
    bestaetigen(0, 1);
    frmTabelle fenster(1, 3);
    Suchlauf(fenster, anfrage);
    laufAbwarten();
    for (const Dateisatz& s : fenster.Fundliste()) {
      EXPECT_EQ(s.Name.front(), 'e') << s.Pfad << s.Name;
      l.liste.push_back(s.Pfad + s.Name);
    }
    l.summe = fenster.Fundsumme();
    ereignisseVerarbeiten(50);
    for (const auto& m : protokollierteMeldungen()) l.meldungen << m.text;
    SuchdialogSchliessen();
    return l;
  };
  const Lauf waehrend = suchen();
  EXPECT_EQ(gelesen, 1);
  EXPECT_EQ(gewartet, 1);
  ASSERT_EQ(waehrend.liste.size(), 32767u);
  EXPECT_EQ(waehrend.summe, 32767u);
  ASSERT_EQ(waehrend.meldungen.size(), 1);
  EXPECT_TRUE(waehrend.meldungen[0].contains(ListeVollText()));
  // With the index at hand: no reading and no wait, the same list.
  const Lauf danach = suchen();
  EXPECT_EQ(gelesen, 1);
  EXPECT_EQ(gewartet, 1);
  EXPECT_EQ(danach.liste, waehrend.liste);
  EXPECT_EQ(danach.meldungen, waehrend.meldungen);
  Paketindex::vergessen();
}


// With a kept index the names are read ahead of the rest: a search whose
// files no package's name fits ends while the program's reading is still
// held; one that meets a package's name waits for the index there and
// leaves the package's files out.
TEST_F(Paketschutz, DieNamenVorabLassenDieSucheNichtWarten) {
  Laufwerksbaum eigen, gemischt;
  for (int i = 0; i < 50; ++i) eigen.datei(QStringLiteral("a/e%1.bak").arg(i), 1);
  std::vector<std::string> pfade;
  for (int i = 0; i < 10; ++i) {
    gemischt.datei(QStringLiteral("b/p%1.bak").arg(i), 100);
    gemischt.datei(QStringLiteral("b/f%1.bak").arg(i), 2);
    pfade.push_back(gemischt.bytes() + "/b/p" + std::to_string(i) + ".bak");
  }
  const std::string basis = QFile::encodeName(verzeichnis()).toStdString();
  Paketdatenbank db(basis + "/dpkg");
  db.liste("paket", pfade);
  ASSERT_EQ(::mkdir((basis + "/cache").c_str(), 0700), 0);
  Paketquellen q = db.quellen();
  q.zwischenspeicher = basis + "/cache/paketindex";
  // Stamps old enough to vouch for the reading: it is kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_FALSE(Paketdateien::lesen(q).leer());
  struct stat st {};
  ASSERT_EQ(::stat(q.zwischenspeicher.c_str(), &st), 0);
  setzePaketquellen(q);
  setzeLaufwerkstabelle(std::vector<Laufwerk>{eigen.laufwerk(), gemischt.laufwerk()});
  zustand().Paketschutz = true;
  GehaltenesLesen halt;
  std::atomic<int>& gelesen = halt.gelesen;
  std::atomic<int>& gewartet = halt.gewartet;
  std::atomic<bool>& frei = halt.frei;
  antworteMeldungen(Antwort::Ok);
  auto suchen = [&](int laufwerk) {
    Paketindex::vergessen();
    frei = false;
    gelesen = 0;
    gewartet = 0;
    meldungsprotokollLeeren();
    bestaetigen(0, laufwerk);  // the dialog begins the reading, which is held
    frmTabelle fenster(1, 3);
    Suchlauf(fenster, anfrage);
    laufAbwarten();
    std::set<std::string> namen;
    for (const Dateisatz& s : fenster.Fundliste()) namen.insert(s.Name);
    ereignisseVerarbeiten(20);
    SuchdialogSchliessen();
    return namen;
  };
  {
    SCOPED_TRACE("keine Paketnamen");
    const std::set<std::string> namen = suchen(1);
    EXPECT_EQ(gewartet, 0);
    EXPECT_FALSE(frei);  // ended while the reading was held
    EXPECT_EQ(gelesen, 1);
    EXPECT_EQ(namen.size(), 50u);
    EXPECT_TRUE(protokollierteMeldungen().isEmpty());
    frei = true;
  }
  {
    SCOPED_TRACE("mit Paketdateien");
    const std::set<std::string> namen = suchen(2);
    EXPECT_EQ(gewartet, 1);
    std::set<std::string> erwartet;
    for (int i = 0; i < 10; ++i) erwartet.insert("f" + std::to_string(i) + ".bak");
    EXPECT_EQ(namen, erwartet);
    ASSERT_EQ(protokollierteMeldungen().size(), 1);
    EXPECT_EQ(protokollierteMeldungen()[0].text, AusgelassenText(10));
  }
  Paketindex::vergessen();
}

}  // namespace
}  // namespace dust::test
