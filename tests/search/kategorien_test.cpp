// SPDX-License-Identifier: GPL-3.0-or-later
// The categories behind the classic ones, end to end: chosen in the real
// search dialog (with their numbers), run into a real list window through the
// collector library, on temporary trees.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QSpinBox>
#include <QTest>
#include <ctime>

#include "app/common/frmstatussuchen.h"
#include "app/common/programmzustand.h"
#include "app/lists/frmtabelle.h"
#include "tests/search/suchtest.h"
#include "tests/support/bibliotheken.h"
#include "tests/support/paketdatenbank.h"
#include "tests/support/umgebung.h"

namespace dust::test {
namespace {

class Kategoriesuche : public Suchtest {
 protected:
  void TearDown() override {
    setzePaketquellen(std::nullopt);
    Suchtest::TearDown();
  }
  // Runs the search the dialog was confirmed with into a new list window.
  std::unique_ptr<frmTabelle> suchen() {
    auto fenster = std::make_unique<frmTabelle>(1, 3);
    Suchlauf(*fenster, anfrage);
    laufAbwarten();
    ereignisseVerarbeiten(20);
    return fenster;
  }
  static std::vector<std::string> reihe(const frmTabelle& f, std::size_t abschneiden) {
    std::vector<std::string> r;
    for (const Dateisatz& s : f.Fundliste()) r.push_back(s.vollerPfad().substr(abschneiden));
    return r;
  }
  static void alter(const std::string& pfad, int tage) {
    const timespec t[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - time_t{tage} * 86400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, pfad.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << pfad;
  }
  // Every record of a list carries its kind and the identity of what it names.
  static void kennungen(const frmTabelle& f, Satzart art) {
    for (const Dateisatz& s : f.Fundliste()) {
      struct stat st;
      ASSERT_EQ(lstat(s.vollerPfad().c_str(), &st), 0) << s.vollerPfad();
      EXPECT_EQ(s.Art, art) << s.vollerPfad();
      ASSERT_TRUE(s.Kennung) << s.vollerPfad();
      EXPECT_EQ(*s.Kennung, (Dateikennung{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                                          int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec}))
          << s.vollerPfad();
    }
  }
};

// The numbers of "Große Dateien" and "Alte Dateien": shown only for those,
// each its own, in the criterion and the request; OK keeps them, Escape not.
TEST_F(Kategoriesuche, DialogMitDenZahlenDerKategorien) {
  zustand().GrossMB = 100;
  zustand().AltTage = 365;
  {
    frmSuchUnbenutzteDateien dlg;
    dlg.show();
    ASSERT_EQ(dlg.CBSuchennach()->count(), kAnzahlKategorien);
    EXPECT_EQ(dlg.CBSuchennach()->itemText(kKategorieGross), "Große Dateien");
    EXPECT_EQ(dlg.CBSuchennach()->itemText(kKategorieLeereVerzeichnisse), "Leere Verzeichnisse");
    for (int i = 0; i < kAnzahlKategorien; ++i) {
      dlg.CBSuchennach()->setCurrentIndex(i);
      EXPECT_EQ(dlg.EDGrenze()->isVisible(), i == kKategorieGross || i == kKategorieAlt) << i;
      EXPECT_EQ(dlg.lblGrenze()->isVisible(), dlg.EDGrenze()->isVisible()) << i;
      if (i > kKategorieDoppelte) {
        EXPECT_FALSE(KategorieStatustext(i).isEmpty()) << i;
      }
      EXPECT_EQ(dlg.CBSuchennach()->itemData(i, Qt::StatusTipRole).toString(), KategorieStatustext(i));
    }
    dlg.CBSuchennach()->setCurrentIndex(kKategorieGross);
    EXPECT_EQ(dlg.EDGrenze()->value(), 100);
    EXPECT_EQ(dlg.kriterium(), "Dateien ab 100 MB");
    EXPECT_EQ(dlg.lblGrenze()->text(), "Mindestgröße: ");
    // Typed, as a user does.
    dlg.EDGrenze()->selectAll();
    QTest::keyClicks(dlg.EDGrenze(), "5");
    EXPECT_EQ(dlg.kriterium(), "Dateien ab 5 MB");
    dlg.CBSuchennach()->setCurrentIndex(kKategorieAlt);
    EXPECT_EQ(dlg.EDGrenze()->value(), 365);
    EXPECT_EQ(dlg.lblGrenze()->text(), "Mindestalter: ");
    EXPECT_EQ(dlg.kriterium(), "Dateien, seit 365 Tagen nicht geändert");
    dlg.EDGrenze()->setValue(30);
    EXPECT_EQ(dlg.kriterium(), "Dateien, seit 30 Tagen nicht geändert");
    dlg.CBSuchennach()->setCurrentIndex(kKategorieGross);
    EXPECT_EQ(dlg.EDGrenze()->value(), 5) << "each category keeps its own number";
    // Escape: the settings stay as they were.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(dlg.tag(), QString());
    EXPECT_EQ(zustand().GrossMB, 100);
    EXPECT_EQ(zustand().AltTage, 365);
  }
  frmSuchUnbenutzteDateien dlg;
  EXPECT_EQ(dlg.CBSuchennach()->currentIndex(), 0);
  dlg.CBSuchennach()->setCurrentIndex(kKategorieAlt);
  EXPECT_EQ(dlg.EDGrenze()->value(), 365);
  dlg.EDGrenze()->setValue(30);
  dlg.CBSuchennach()->setCurrentIndex(kKategorieGross);
  dlg.EDGrenze()->setValue(5);
  dlg.BtnOk()->click();
  EXPECT_EQ(zustand().GrossMB, 5);
  EXPECT_EQ(zustand().AltTage, 30);
  const Suchanfrage a = dlg.anfrage();
  EXPECT_EQ(a.index, kKategorieGross);
  EXPECT_EQ(a.muster, "::GROSS 5242880");
  EXPECT_EQ(a.kriterium, "Dateien ab 5 MB");
}

// Large files come largest first, from the number of the dialog; old files
// by theirs; both with kind and identity.
TEST_F(Kategoriesuche, GrosseDateienDieGroesstenZuerstUndAlteDateien) {
  Laufwerksbaum c;
  const int mb = 1024 * 1024;
  c.datei("mitte.bin", 3 * mb);
  c.datei("knapp.bin", 2 * mb - 1);
  c.datei("tief/gross.iso", 5 * mb);
  c.datei("genau.bin", 2 * mb);
  c.datei("alt/brief.txt", 10);
  c.datei("neu.txt", 10);
  const std::string r = c.bytes();
  for (const char* f : {"mitte.bin", "knapp.bin", "tief/gross.iso", "genau.bin", "neu.txt"})
    ASSERT_NO_FATAL_FAILURE(alter(r + "/" + f, 10));
  ASSERT_NO_FATAL_FAILURE(alter(r + "/alt/brief.txt", 40));
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});

  zustand().GrossMB = 2;
  bestaetigen(kKategorieGross, 1);
  auto gross = suchen();
  EXPECT_EQ(reihe(*gross, r.size() + 1), (std::vector<std::string>{"tief/gross.iso", "mitte.bin", "genau.bin"}));
  EXPECT_EQ(gross->Fundsumme(), uint64_t{10} * mb);
  EXPECT_EQ(gross->windowTitle(), "Suchergebnis: Große Dateien auf " + c.pfad());
  kennungen(*gross, Satzart::Datei);
  SuchdialogSchliessen();

  zustand().AltTage = 30;
  bestaetigen(kKategorieAlt, 1);
  auto alt = suchen();
  EXPECT_EQ(reihe(*alt, r.size() + 1), std::vector<std::string>{"alt/brief.txt"});
  kennungen(*alt, Satzart::Datei);
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
}

// The cache, whatever drive is chosen, thumbnails included; never the
// program's own files there (its package index, the copies of files it
// saves in place).
TEST_F(Kategoriesuche, ZwischenspeicherOhneDieEigenenDateien) {
  Laufwerksbaum c;
  c.datei("anderes/x.bin", 5);
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});
  const QString cache = Zwischenspeicherverzeichnis();
  ASSERT_EQ(cache, QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME")));
  const std::string w = QFile::encodeName(cache).toStdString();
  for (const char* d : {"", "/thumbnails", "/thumbnails/normal", "/dustbane", "/dustbane/unter", "/programm",
                        "/dustbane-nicht"})
    mkdir((w + d).c_str(), 0755);
  const char* dateien[] = {"/a.bin", "/thumbnails/normal/bild.png", "/programm/daten", "/dustbane-nicht/f",
                           "/dustbane/paketindex", "/dustbane/brief.txt.sik", "/dustbane/unter/x"};
  for (const char* d : dateien) {
    QFile f(QString::fromStdString(w + d));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12");
  }
  bestaetigen(kKategorieZwischenspeicher, 1);  // a drive is chosen: the cache is searched all the same
  auto fenster = suchen();
  const std::vector<std::string> r = reihe(*fenster, w.size());
  EXPECT_EQ(std::set<std::string>(r.begin(), r.end()),
            (std::set<std::string>{"/a.bin", "/thumbnails/normal/bild.png", "/programm/daten", "/dustbane-nicht/f"}));
  EXPECT_EQ(fenster->windowTitle(), "Suchergebnis: Zwischenspeicher in " + cache);
  EXPECT_EQ(anfrage.kriterium, "Alle Dateien in " + cache);
  kennungen(*fenster, Satzart::Datei);
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
}

// As root only root's cache: a cache directory of another user (a variable
// that sudo kept) gives way to root's own.
TEST_F(Kategoriesuche, AlsRootNurDerEigeneZwischenspeicher) {
  if (::geteuid() != 0) GTEST_SKIP() << "only as root";
  QTemporaryDir fremd;
  ASSERT_TRUE(fremd.isValid());
  const QString ort = fremd.path() + "/cache";
  ASSERT_TRUE(QDir().mkpath(ort));
  const passwd* root = ::getpwuid(0);
  ASSERT_NE(root, nullptr);
  const QString eigen = QFile::decodeName(root->pw_dir) + "/.cache";
  Umgebungsvariable cacheVariable("XDG_CACHE_HOME", QFile::encodeName(ort));
  Umgebungsvariable heim("HOME", QFile::encodeName(fremd.path()));
  EXPECT_EQ(Zwischenspeicherverzeichnis(), ort) << "root's own directory elsewhere";
  ASSERT_EQ(::chown(QFile::encodeName(ort).constData(), 1000, 1000), 0);
  EXPECT_EQ(Zwischenspeicherverzeichnis(), eigen);
  Umgebungsvariable ohne("XDG_CACHE_HOME", QByteArray());
  EXPECT_EQ(Zwischenspeicherverzeichnis(), eigen) << "root's home from the user database, not from HOME";
}

// Links that point nowhere as the list is made, a link to such a link among
// them; the rows say they are links. A target that appears after the search
// leaves the list as it was made.
TEST_F(Kategoriesuche, DefekteVerknuepfungen) {
  Laufwerksbaum c;
  c.datei("da.txt", 3);
  const std::string r = c.bytes();
  ASSERT_EQ(::symlink("fehlt.txt", (r + "/weg").c_str()), 0);
  ASSERT_EQ(::symlink("weg", (r + "/zum-weg").c_str()), 0);
  ASSERT_EQ(::symlink("da.txt", (r + "/gut").c_str()), 0);
  ASSERT_EQ(::symlink("gut", (r + "/zum-gut").c_str()), 0);
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});
  bestaetigen(kKategorieDefekteLinks, 1);
  auto fenster = suchen();
  const std::vector<std::string> namen = reihe(*fenster, r.size() + 1);
  EXPECT_EQ(std::set<std::string>(namen.begin(), namen.end()), (std::set<std::string>{"weg", "zum-weg"}));
  kennungen(*fenster, Satzart::Verknuepfung);
  c.datei("fehlt.txt", 1);
  ereignisseVerarbeiten(20);
  EXPECT_EQ(fenster->Fundliste().size(), 2u);
  SuchdialogSchliessen();
  bestaetigen(kKategorieDefekteLinks, 1);
  EXPECT_TRUE(suchen()->Fundliste().empty()) << "a new search sees the target";
}

// Empty directories deepest first; a package's directory is never listed
// (nor, then, the ones above it), neither is dpkg's own state, and the closing
// note counts the package's directories.
TEST_F(Kategoriesuche, LeereVerzeichnisseOhneDieDerPakete) {
  Laufwerksbaum c;
  const std::string r = c.bytes();
  for (const char* d : {"home/anna/a/b/c", "home/anna/voll", "usr/share/paket-leer", "usr/share/paket/leer", "var/lib"})
    ASSERT_TRUE(QDir().mkpath(c.pfad() + "/" + d));
  c.datei("home/anna/voll/datei", 1);
  c.datei("usr/share/paket/datei", 1);
  Paketdatenbank db(r + "/var/lib/dpkg");
  ASSERT_EQ(::mkdir((r + "/var/lib/dpkg/updates").c_str(), 0755), 0);  // dpkg's own, empty between runs
  db.liste("paket", {r + "/usr", r + "/usr/share", r + "/usr/share/paket-leer", r + "/usr/share/paket",
                     r + "/usr/share/paket/datei"});
  setzePaketquellen(db.quellen());
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});
  zustand().Paketschutz = true;
  antworteMeldungen(Antwort::Ok);
  bestaetigen(kKategorieLeereVerzeichnisse, 1);
  auto fenster = suchen();
  std::vector<std::string> liste = reihe(*fenster, r.size() + 1);
  const std::vector<std::string> kette = {"home/anna/a/b/c", "home/anna/a/b", "home/anna/a"};
  EXPECT_EQ(std::set<std::string>(liste.begin(), liste.end()),
            (std::set<std::string>{"home/anna/a/b/c", "home/anna/a/b", "home/anna/a", "usr/share/paket/leer"}));
  liste.erase(std::remove(liste.begin(), liste.end(), "usr/share/paket/leer"), liste.end());
  EXPECT_EQ(liste, kette) << "deepest first";
  kennungen(*fenster, Satzart::Verzeichnis);
  // The package's empty directory and dpkg's own.
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].text, AusgelassenText(2, true));
  EXPECT_EQ(AusgelassenText(1, true).section(u'\n', 0, 0),
            "1 Verzeichnis eines installierten Pakets wurde nicht aufgenommen.");
  EXPECT_EQ(AusgelassenText(3, true).section(u'\n', 0, 0),
            " 3 Verzeichnisse installierter Pakete wurden nicht aufgenommen.");
}

// A mount point of /etc/fstab with nothing mounted on it now is an empty
// directory, but never listed, nor are the directories above it.
TEST_F(Kategoriesuche, EinhaengepunktDerFstabOhneEinhaengung) {
  Laufwerksbaum c;
  const std::string r = c.bytes();
  for (const char* d : {"mnt/daten", "mnt/frei", "boot/efi"}) ASSERT_TRUE(QDir().mkpath(c.pfad() + "/" + d));
  QTemporaryDir etc;
  QFile fstab(etc.path() + "/fstab");
  ASSERT_TRUE(fstab.open(QIODevice::WriteOnly));
  fstab.write(QByteArray::fromStdString("UUID=1 " + r + "/mnt/daten ext4 noauto 0 2\nUUID=2 " + r +
                                        "/boot/efi/ vfat umask=0077 0 1\n"));
  fstab.close();
  setzeFstab(QFile::encodeName(fstab.fileName()).toStdString());
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});
  bestaetigen(kKategorieLeereVerzeichnisse, 1);
  auto fenster = suchen();
  EXPECT_EQ(reihe(*fenster, r.size() + 1), std::vector<std::string>{"mnt/frei"});
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
}

// The home directory and the desktop's own folders stay, however empty.
TEST_F(Kategoriesuche, HeimUndBenutzerverzeichnisseBleiben) {
  Laufwerksbaum c;
  const std::string r = c.bytes();
  for (const char* d : {"home/anna/Musik", "home/anna/leer", "home/leer-heim"})
    ASSERT_TRUE(QDir().mkpath(c.pfad() + "/" + d));
  QTemporaryDir konfiguration;
  QFile dirs(konfiguration.path() + "/user-dirs.dirs");
  ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
  dirs.write(QByteArray::fromStdString("# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"" + r +
                                       "/home/anna/Musik/\"\nXDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n"));
  dirs.close();
  Umgebungsvariable heim("HOME", QByteArray::fromStdString(r + "/home/leer-heim"));
  Umgebungsvariable konf("XDG_CONFIG_HOME", QFile::encodeName(konfiguration.path()));
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});
  bestaetigen(kKategorieLeereVerzeichnisse, 1);
  auto fenster = suchen();
  EXPECT_EQ(reihe(*fenster, r.size() + 1), std::vector<std::string>{"home/anna/leer"});
}

// Files of installed packages stay out of every category, and the closing
// note counts them.
TEST_F(Kategoriesuche, PaketdateienInJederKategorieGeschuetzt) {
  Laufwerksbaum c;
  const std::string r = c.bytes();
  const int mb = 1024 * 1024;
  c.datei("usr/share/p/gross.bin", 2 * mb);
  c.datei("home/anna/gross.bin", 2 * mb);
  ASSERT_NO_FATAL_FAILURE(alter(r + "/usr/share/p/gross.bin", 100));
  ASSERT_NO_FATAL_FAILURE(alter(r + "/home/anna/gross.bin", 100));
  ASSERT_EQ(::symlink("fehlt", (r + "/usr/share/p/weg").c_str()), 0);
  ASSERT_EQ(::symlink("fehlt", (r + "/home/anna/weg").c_str()), 0);
  ASSERT_TRUE(QDir().mkpath(c.pfad() + "/var/lib"));
  Paketdatenbank db(r + "/var/lib/dpkg");
  db.liste("p", {r + "/usr/share/p", r + "/usr/share/p/gross.bin", r + "/usr/share/p/weg"});
  setzePaketquellen(db.quellen());
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});
  zustand().Paketschutz = true;
  zustand().GrossMB = 1;
  zustand().AltTage = 30;
  for (const int kategorie : {kKategorieGross, kKategorieAlt, kKategorieDefekteLinks}) {
    SCOPED_TRACE(kategorie);
    meldungsprotokollLeeren();
    antworteMeldungen(Antwort::Ok);
    bestaetigen(kategorie, 1);
    auto fenster = suchen();
    const std::vector<std::string> liste = reihe(*fenster, r.size() + 1);
    EXPECT_EQ(liste, std::vector<std::string>{kategorie == kKategorieDefekteLinks ? "home/anna/weg" : "home/anna/gross.bin"});
    ASSERT_EQ(protokollierteMeldungen().size(), 1);
    EXPECT_EQ(protokollierteMeldungen()[0].text, AusgelassenText(1));
    SuchdialogSchliessen();
  }
}

// A collector of version 1 cannot select for these categories: the run says
// so and lists nothing, where the classic categories still run.
TEST_F(Kategoriesuche, AlteBibliothekWirdFuerDieNeuenKategorienAbgelehnt) {
  Laufwerksbaum c;
  c.datei("a.bak", 1);
  setzeLaufwerkstabelle(std::vector<Laufwerk>{c.laufwerk()});
  static DustfileFunktionen alt;
  alt = geladeneDustfile();
  alt.Version = nullptr;
  setzeDustfileLader([](std::string&) -> const DustfileFunktionen* { return &alt; });
  antworteMeldungen(Antwort::Ok);
  bestaetigen(kKategorieLeereVerzeichnisse, 1);
  EXPECT_TRUE(suchen()->Fundliste().empty());
  ASSERT_EQ(protokollierteMeldungen().size(), 1);
  EXPECT_EQ(protokollierteMeldungen()[0].text, BibliothekZuAltText());
  EXPECT_FALSE(EinLaufAktiv());
  SuchdialogSchliessen();
  meldungsprotokollLeeren();
  bestaetigen(0, 1);
  auto klassisch = suchen();
  ASSERT_EQ(klassisch->Fundliste().size(), 1u);
  EXPECT_FALSE(klassisch->Fundliste()[0].Kennung) << "no identity from a library that does not give one";
  EXPECT_TRUE(protokollierteMeldungen().isEmpty());
}

}  // namespace
}  // namespace dust::test
