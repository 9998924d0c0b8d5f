// SPDX-License-Identifier: GPL-3.0-or-later
// The package-file index on a fixture dpkg database against a real tree
// (a merged-/usr link, diversions, odd name bytes, hostile lines), without
// any database, and on this machine's own database against dpkg -S.
#include "platform/paketdateien.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <functional>
#include <optional>
#include <thread>

#include "tests/support/baum.h"
#include "tests/support/paketdatenbank.h"

namespace dust {
namespace {

TEST(Paketdateien, FixtureDatenbankGegenEchtenBaum) {
  test::Baum b;
  const std::string r = b.wurzel();
  for (const char* v : {"usr", "usr/lib", "usr/lib/foo", "usr/bin", "usr/share", "etc"}) b.verzeichnis(v);
  b.datei("usr/lib/foo/__init__.py", 0);
  b.datei("usr/lib/foo/eigen.py", 0);
  b.datei("usr/lib/foo/A.BAK", 0);
  b.datei("usr/lib/foo/a.bak", 0);
  b.datei("usr/bin/werkzeug");
  b.datei("usr/bin/werkzeug.distrib");
  b.datei("usr/share/bl ank ");
  b.datei("usr/share/bl ank");
  b.datei("usr/share/\xff\xfe.dat");
  b.datei("etc/conf");
  b.datei("etc/conf.lokal");
  b.link("lib", "usr/lib");  // merged /usr: the lists name /lib/..., the files lie in /usr/lib

  test::Paketdatenbank db(b.pfad("dpkg"));
  db.umleitung(r + "/usr/bin/werkzeug", r + "/usr/bin/werkzeug.distrib", "werkzeug-neu");
  db.umleitung(r + "/etc/conf", r + "/etc/conf.lokal", ":");
  db.liste("python3-foo:amd64", {r, r + "/lib", r + "/lib/foo", r + "/lib/foo/__init__.py", r + "/usr/lib/foo/A.BAK",
                                 r + "/usr/share/bl ank ", r + "/usr/share/\xff\xfe.dat", r + "/gibtsnicht/x"});
  db.liste("werkzeug-alt", {r + "/usr/bin/werkzeug"});
  db.liste("werkzeug-neu", {r + "/usr/bin/werkzeug"});
  // Lines no dpkg writes are passed over; a directory named like a list is no list.
  db.schreiben("info/kaputt.list", std::string("relativ/x\n\n//\n/nul\0name\n", 24) + r + "/usr/lib/foo/__init__.py/");
  ASSERT_EQ(::mkdir((db.wurzel() + "/info/verzeichnis.list").c_str(), 0755), 0);
  db.schreiben("info/werkzeug-alt.md5sums", "0123  " + r.substr(1) + "/usr/lib/foo/eigen.py\n");

  const Paketdateien index = Paketdateien::lesen(db.quellen());
  ASSERT_FALSE(index.leer());

  struct Fall {
    std::string pfad;
    std::optional<std::string> paket;
  };
  const std::string py = "python3-foo:amd64";
  const Fall faelle[] = {
      {"usr/lib/foo/__init__.py", py},   // listed through the link, found by its real place
      {"lib/foo/__init__.py", py},       // and looked up through the link as well
      {"usr/lib/foo/eigen.py", std::nullopt},  // same directory, no package's (a .md5sums is no list)
      {"usr/lib/foo/A.BAK", py},
      {"usr/lib/foo/a.bak", std::nullopt},     // names are exact bytes
      {"usr/share/bl ank ", py},
      {"usr/share/bl ank", std::nullopt},
      {"usr/share/\xff\xfe.dat", py},
      {"usr/bin/werkzeug", "werkzeug-alt"},   // two lists: the first in name order names it
      {"usr/bin/werkzeug.distrib", "werkzeug-alt"},  // the diverted file is the original owner's
      {"etc/conf.lokal", ""},                 // a local diversion with no package behind it
      {"etc/conf", std::nullopt},
      {"usr/lib", std::nullopt},  // directories named only through the link: "lib" is listed, not "usr/lib"
      {"lib", py},
      {"usr/lib/foo/__init__.py/", std::nullopt},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.pfad);
    const std::string* p = index.paketVon(b.pfad(f.pfad));
    if (!f.paket) {
      EXPECT_EQ(p, nullptr) << *p;
    } else {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(*p, *f.paket);
    }
  }
  // The directory lookup resolves the link once for the names in it.
  const uint32_t ueberLink = index.verzeichnis(b.pfad("lib/foo/"));
  ASSERT_NE(ueberLink, Paketdateien::kKeinVerzeichnis);
  EXPECT_EQ(ueberLink, index.verzeichnis(b.pfad("usr/lib/foo")));
  struct stat st {};
  ASSERT_EQ(::stat(b.pfad("usr/lib/foo").c_str(), &st), 0);
  EXPECT_EQ(index.verzeichnis(st.st_dev, st.st_ino), ueberLink);
  // A file, a missing or relative directory cannot be told: refused, not passed.
  for (const std::string& p : {b.pfad("etc/conf"), b.pfad("gibtsnicht"), std::string("usr/lib"), std::string()})
    EXPECT_EQ(index.verzeichnis(p), Paketdateien::kUnaufloesbar) << p;
  EXPECT_EQ(index.verzeichnis(b.pfad("usr")), Paketdateien::kKeinVerzeichnis);  // resolved, nothing listed there
  Paketpruefer pruefer(index);
  EXPECT_NE(pruefer.paket(b.pfad("lib/foo/"), "__init__.py"), nullptr);
  EXPECT_EQ(pruefer.paket(b.pfad("lib/foo/"), "eigen.py"), nullptr);
  EXPECT_NE(pruefer.paket(b.pfad("usr/bin"), "werkzeug"), nullptr);
  EXPECT_NE(pruefer.paket(b.pfad("lib/foo/"), "A.BAK"), nullptr);

  // The entries of existing directories, each once: the list's own paths
  // (the root, lib, lib/foo and four files; gibtsnicht/x lies nowhere),
  // werkzeug and the two diverted names.
  EXPECT_EQ(index.anzahl(), 7u + 1u + 2u);

  // Deleting the database changes nothing of an index already read.
  ASSERT_EQ(::unlink((db.wurzel() + "/info/werkzeug-alt.list").c_str()), 0);
  EXPECT_NE(index.paketVon(b.pfad("usr/bin/werkzeug")), nullptr);
  EXPECT_EQ(*Paketdateien::lesen(db.quellen()).paketVon(b.pfad("usr/bin/werkzeug")), "werkzeug-neu");
}

TEST(Paketdateien, OhneDatenbankIstDerIndexLeer) {
  test::Baum b;
  b.datei("datei", 0);
  for (const Paketquellen& q : {Paketquellen{b.pfad("gibtsnicht")}, Paketquellen{""}, Paketquellen{b.pfad("datei")}}) {
    SCOPED_TRACE(q.dpkg);
    const Paketdateien index = Paketdateien::lesen(q);
    EXPECT_TRUE(index.leer());
    EXPECT_EQ(index.anzahl(), 0u);
    EXPECT_EQ(index.paketVon(b.pfad("datei")), nullptr);
    EXPECT_EQ(index.verzeichnis(b.wurzel()), Paketdateien::kKeinVerzeichnis);
    EXPECT_EQ(index.verzeichnis(b.pfad("gibtsnicht/x")), Paketdateien::kKeinVerzeichnis);  // nothing to protect
  }
  EXPECT_TRUE(Paketdateien::lesen(Paketquellen{b.pfad("gibtsnicht")}).aktuell());
  // A database without packages still protects its own directory.
  test::Paketdatenbank leer(b.pfad("leer"));
  leer.schreiben("lock", "");
  const Paketdateien ohnePakete = Paketdateien::lesen(leer.quellen());
  EXPECT_FALSE(ohnePakete.leer());
  EXPECT_EQ(ohnePakete.anzahl(), 0u);
  EXPECT_EQ(ohnePakete.paketanzahl(), 0u);
  EXPECT_NE(ohnePakete.paketVon(leer.wurzel() + "/lock"), nullptr);
  EXPECT_EQ(ohnePakete.paketVon(b.pfad("datei")), nullptr);
  const Paketdateien nichts;
  EXPECT_TRUE(nichts.leer());
  EXPECT_EQ(nichts.paketVon("/bin/sh"), nullptr);
}

// Damaged files read what they can and never more: an incomplete triple of
// the diversions, NUL bytes, a line of a megabyte, a FIFO named like a list
// (which must not hold the reading up).
TEST(Paketdateien, BeschaedigteDatenbank) {
  test::Baum b;
  b.verzeichnis("usr");
  b.datei("usr/gut", 0);
  b.datei("usr/gut.umgeleitet", 0);
  b.datei("usr/halb", 0);
  const std::string r = b.wurzel();
  test::Paketdatenbank db(b.pfad("dpkg"));
  db.schreiben("diversions", r + "/usr/gut\n" + r + "/usr/gut.umgeleitet\nsonst\n" + r + "/usr/halb\n" + r +
                                 "/usr/halb.x\n");
  db.schreiben("info/lang.list", std::string(1 << 20, 'x') + "\n" + std::string("\0\0\n", 3) + r + "/usr/gut");
  ASSERT_EQ(::mkfifo((db.wurzel() + "/info/fifo.list").c_str(), 0644), 0);
  const Paketdateien index = Paketdateien::lesen(db.quellen());
  ASSERT_NE(index.paketVon(r + "/usr/gut"), nullptr);
  EXPECT_EQ(*index.paketVon(r + "/usr/gut"), "lang");  // a last line without its line end counts
  ASSERT_NE(index.paketVon(r + "/usr/gut.umgeleitet"), nullptr);
  EXPECT_EQ(*index.paketVon(r + "/usr/gut.umgeleitet"), "lang");
  EXPECT_EQ(index.paketVon(r + "/usr/halb.x"), nullptr);  // its triple is not complete
  EXPECT_EQ(index.paketVon(r + "/usr/halb"), nullptr);
}

// With no descriptor left when the reading starts, it waits for one: no list
// is skipped, so no package is left unprotected.
TEST(Paketdateien, WartetAufEinenDeskriptor) {
  test::Baum b;
  b.verzeichnis("d");
  std::vector<std::string> pfade;
  for (int i = 0; i < 50; ++i) {
    b.datei("d/f" + std::to_string(i), 0);
    pfade.push_back(b.pfad("d/f" + std::to_string(i)));
  }
  test::Paketdatenbank db(b.pfad("dpkg"));
  for (int i = 0; i < 50; ++i) db.liste("paket" + std::to_string(i), {pfade[i]});
  const std::size_t erwartet = Paketdateien::lesen(db.quellen()).anzahl();
  ASSERT_EQ(erwartet, 50u);

  std::vector<int> belegt;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) belegt.push_back(fd);
  ASSERT_EQ(errno, EMFILE);
  std::atomic<std::size_t> gelesen{0};
  std::thread leser([&] { gelesen = Paketdateien::lesen(db.quellen()).anzahl(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  for (int fd : belegt) ::close(fd);
  leser.join();
  EXPECT_EQ(gelesen.load(), erwartet);
}

// A path longer than one lookup takes (nested directories past PATH_MAX)
// still finds the package's directory, reached by the package's own short
// path through a link; a directory that cannot be resolved at all is
// refused by the checker, not passed.
TEST(Paketdateien, LangerPfadUndUnaufloesbaresVerzeichnis) {
  test::Baum b;
  const std::string relativ = b.tiefMitKurzweg("kurz", "modul.so");
  ASSERT_FALSE(relativ.empty());
  const std::string tief = b.pfad(relativ);
  ASSERT_GT(tief.size(), static_cast<std::size_t>(PATH_MAX));

  test::Paketdatenbank db(b.pfad("dpkg"));
  db.liste("tief", {b.pfad("kurz/modul.so")});
  const Paketdateien index = Paketdateien::lesen(db.quellen());
  ASSERT_EQ(index.anzahl(), 1u);
  const uint32_t kurz = index.verzeichnis(b.pfad("kurz"));
  ASSERT_NE(kurz, Paketdateien::kKeinVerzeichnis);
  EXPECT_EQ(index.verzeichnis(tief), kurz);
  EXPECT_EQ(index.verzeichnis(tief + "/"), kurz);
  ASSERT_NE(index.paket(tief, "modul.so"), nullptr);
  EXPECT_EQ(*index.paket(tief, "modul.so"), "tief");

  Paketpruefer pruefer(index);
  ASSERT_NE(pruefer.paket(tief + "/", "modul.so"), nullptr);
  EXPECT_EQ(*pruefer.paket(tief + "/", "modul.so"), "tief");
  // Gone since it was found, or a file where the directory stood: not passed.
  EXPECT_EQ(pruefer.paket(b.pfad("weg/"), "modul.so"), &Paketdateien::unaufgeloest());
  EXPECT_EQ(pruefer.paket(b.pfad("dpkg/info/tief.list/"), "modul.so"), &Paketdateien::unaufgeloest());
  EXPECT_EQ(pruefer.paket(tief + "/gibtsnicht/", "modul.so"), &Paketdateien::unaufgeloest());
  // A name no package has needs no directory.
  EXPECT_EQ(pruefer.paket(b.pfad("weg/"), "eigen.so"), nullptr);
  EXPECT_EQ(pruefer.paket(tief + "/", "eigen.so"), nullptr);
}

// Everything below the admin directory belongs to the package system,
// listed or not: lock files, triggers, empty md5sums, whatever comes below
// it at any depth; a link there protects itself, not its target.
TEST(Paketdateien, VerwaltungsverzeichnisAlsGanzes) {
  test::Baum b;
  b.verzeichnis("ausserhalb");
  b.datei("ausserhalb/ziel", 0);
  b.datei("ausserhalb/lock", 0);
  test::Paketdatenbank db(b.pfad("dpkg"));
  for (const char* v : {"triggers", "updates", "alternatives", "parts", "parts/a", "parts/a/b"})
    ASSERT_EQ(::mkdir((db.wurzel() + "/" + v).c_str(), 0755), 0);
  const char* dateien[] = {"lock", "lock-frontend", "triggers/Lock", "triggers/Unincorp", "info/paket.md5sums",
                           "updates/0001", "status", "parts/a/b/tief"};
  for (const char* d : dateien) db.schreiben(d, "");
  ASSERT_EQ(::symlink(b.pfad("ausserhalb/ziel").c_str(), (db.wurzel() + "/alternatives/zeiger").c_str()), 0);
  db.liste("paket", {b.pfad("ausserhalb/ziel")});

  const Paketdateien index = Paketdateien::lesen(db.quellen());
  for (const char* d : dateien) {
    SCOPED_TRACE(d);
    const std::string pfad = db.wurzel() + "/" + d;
    const std::string* p = index.paketVon(pfad);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Paketdateien::istVerwaltung(*p));
    EXPECT_EQ(*p, db.wurzel());
    const std::size_t schnitt = pfad.rfind('/');
    struct stat st {};
    ASSERT_EQ(::stat(pfad.substr(0, schnitt).c_str(), &st), 0);
    EXPECT_EQ(index.paket(index.verzeichnis(st.st_dev, st.st_ino), pfad.substr(schnitt + 1)), p);
  }
  // Names created after the reading are the package system's too, by their directory.
  struct stat st {};
  ASSERT_EQ(::stat((db.wurzel() + "/triggers").c_str(), &st), 0);
  EXPECT_NE(index.paket(index.verzeichnis(st.st_dev, st.st_ino), "neu"), nullptr);
  ASSERT_NE(index.paketVon(db.wurzel() + "/alternatives/zeiger"), nullptr);
  EXPECT_EQ(*index.paketVon(b.pfad("ausserhalb/ziel")), "paket");
  EXPECT_FALSE(Paketdateien::istVerwaltung("paket"));
  EXPECT_FALSE(Paketdateien::istVerwaltung(""));
  EXPECT_EQ(index.paketVon(b.pfad("ausserhalb/lock")), nullptr);
  EXPECT_EQ(index.paketVon(b.pfad("lock")), nullptr);
  EXPECT_EQ(index.anzahl(), 1u);
  EXPECT_EQ(index.paketanzahl(), 1u);
}

// The index knows when the database changed since its reading: a list
// added (info/), status or diversions rewritten, a directory made in the
// admin directory; nothing changed, it stays current. Just after a change
// the time stamps cannot vouch for it.
TEST(Paketdateien, AktuellBisDieDatenbankSichAendert) {
  test::Baum b;
  b.datei("datei", 0);
  test::Paketdatenbank db(b.pfad("dpkg"));
  db.schreiben("status", "Package: alt\n");
  ASSERT_EQ(::mkdir((db.wurzel() + "/updates").c_str(), 0755), 0);
  db.schreiben("updates/0001", "");
  db.liste("alt", {b.pfad("datei")});
  auto abwarten = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  // Read at once after the change: not current, whatever else happens.
  EXPECT_FALSE(Paketdateien::lesen(db.quellen()).aktuell());
  abwarten();
  const Paketdateien index = Paketdateien::lesen(db.quellen());
  EXPECT_TRUE(index.aktuell());
  EXPECT_TRUE(index.aktuell());
  // Reading and dpkg's journal written in place change nothing.
  db.schreiben("updates/0001", "Package: neu\n");
  EXPECT_TRUE(index.aktuell());

  struct Fall {
    const char* was;
    std::function<void()> aendern;
  };
  const Fall faelle[] = {
      {"Liste dazu", [&] { db.liste("neu", {b.pfad("datei")}); }},
      {"Liste weg", [&] { ASSERT_EQ(::unlink((db.wurzel() + "/info/neu.list").c_str()), 0); }},
      {"status ersetzt",
       [&] {
         db.schreiben("status-new", "Package: alt\nPackage: neu\n");
         ASSERT_EQ(::rename((db.wurzel() + "/status-new").c_str(), (db.wurzel() + "/status").c_str()), 0);
       }},
      {"diversions neu", [&] { db.umleitung(b.pfad("datei"), b.pfad("datei.x"), "neu"); }},
      {"Verzeichnis im Verwaltungsverzeichnis",
       [&] { ASSERT_EQ(::mkdir((db.wurzel() + "/tmp.ci").c_str(), 0755), 0); }},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    abwarten();
    const Paketdateien vorher = Paketdateien::lesen(db.quellen());
    ASSERT_TRUE(vorher.aktuell());
    f.aendern();
    EXPECT_FALSE(vorher.aktuell());
  }
  // The seam the program takes its database from.
  setzePaketquellen(db.quellen());
  abwarten();
  EXPECT_TRUE(Paketdateien::lesen().aktuell());
  setzePaketquellen(std::nullopt);
}

TEST(Paketdateien, QuellenFuerTests) {
  setzePaketquellen(Paketquellen{"/nirgends"});
  EXPECT_EQ(paketquellen().dpkg, "/nirgends");
  EXPECT_TRUE(Paketdateien::lesen().leer());
  setzePaketquellen(std::nullopt);
  EXPECT_EQ(paketquellen().dpkg, "/var/lib/dpkg");
}

// This machine's own database: what dpkg -S names is in the index, under the
// same package.
TEST(Paketdateien, DiesesSystemNenntWasDpkgNennt) {
  const QString dpkg = QStandardPaths::findExecutable(QStringLiteral("dpkg"));
  struct stat st {};
  if (dpkg.isEmpty() || ::stat("/var/lib/dpkg/info", &st) != 0) GTEST_SKIP() << "no dpkg database on this machine";
  QProcess p;
  p.start(dpkg, {QStringLiteral("-S"), QStringLiteral("/usr/bin/dpkg"), QStringLiteral("/etc/dpkg/dpkg.cfg"),
                 QStringLiteral("/bin/sh"), QStringLiteral("/usr/share/doc/dpkg/copyright")});
  ASSERT_TRUE(p.waitForFinished(60000));
  const Paketdateien index = Paketdateien::lesen(Paketquellen{});
  EXPECT_GT(index.anzahl(), 1000u);
  int geprueft = 0;
  for (const QString& zeile : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
    if (zeile.startsWith(QStringLiteral("diversion by "))) continue;
    const qsizetype doppelpunkt = zeile.indexOf(QStringLiteral(": /"));
    ASSERT_GT(doppelpunkt, 0) << zeile.toStdString();
    const QStringList pakete = zeile.left(doppelpunkt).split(QStringLiteral(", "));
    const std::string pfad = zeile.mid(doppelpunkt + 2).toStdString();
    SCOPED_TRACE(pfad);
    const std::string* paket = index.paketVon(pfad);
    ASSERT_NE(paket, nullptr);
    EXPECT_TRUE(pakete.contains(QString::fromStdString(*paket))) << *paket;
    ++geprueft;
  }
  EXPECT_GE(geprueft, 3);
}

}  // namespace
}  // namespace dust
