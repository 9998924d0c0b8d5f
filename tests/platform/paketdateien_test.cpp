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
#include <cstring>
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

// The index kept between runs: used while the database is as it was, never
// when it is damaged, someone else's, or the database changed since.
TEST(Paketdateien, GespeicherterIndex) {
  test::Baum b;
  b.datei("eins");
  b.datei("zwei");
  b.verzeichnis("cache");
  ASSERT_EQ(::chmod(b.pfad("cache").c_str(), 0700), 0);
  test::Paketdatenbank db(b.pfad("dpkg"));
  db.schreiben("status", "Package: a\n");
  db.liste("a", {b.pfad("eins")});
  Paketquellen q = db.quellen();
  q.zwischenspeicher = b.pfad("cache/paketindex");
  auto abwarten = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  // Read while the database's stamps are too fresh to vouch for it: not kept.
  EXPECT_NE(Paketdateien::lesen(q).paketVon(b.pfad("eins")), nullptr);
  struct stat st {};
  EXPECT_NE(::stat(q.zwischenspeicher.c_str(), &st), 0);
  abwarten();
  ASSERT_NE(Paketdateien::lesen(q).paketVon(b.pfad("eins")), nullptr);
  ASSERT_EQ(::stat(q.zwischenspeicher.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  // A list rewritten in place leaves dpkg's stamps alone (dpkg never does
  // that): what is answered then shows where the index came from.
  db.schreiben("info/a.list", "/.\n" + b.pfad("zwei") + "\n");
  auto ausDerDatei = [&](const char* was) {
    SCOPED_TRACE(was);
    const Paketdateien i = Paketdateien::lesen(q);
    EXPECT_TRUE(i.aktuell());
    return i.paketVon(b.pfad("eins")) != nullptr && i.paketVon(b.pfad("zwei")) == nullptr;
  };
  EXPECT_TRUE(ausDerDatei("gespeichert"));
  {
    const Paketdateien i = Paketdateien::lesen(q);
    ASSERT_NE(i.paketVon(b.pfad("eins")), nullptr);
    EXPECT_EQ(*i.paketVon(b.pfad("eins")), "a");
    EXPECT_EQ(i.paketanzahl(), 1u);
  }
  std::vector<char> gut;
  {
    const int fd = ::open(q.zwischenspeicher.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fstat(fd, &st), 0);
    gut.resize(static_cast<std::size_t>(st.st_size));
    ASSERT_EQ(::read(fd, gut.data(), gut.size()), static_cast<ssize_t>(gut.size()));
    ::close(fd);
  }
  auto ablegen = [&](const std::vector<char>& inhalt, mode_t modus) {
    ::unlink(q.zwischenspeicher.c_str());
    const int fd = ::open(q.zwischenspeicher.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, modus);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fchmod(fd, modus), 0);
    ASSERT_EQ(::write(fd, inhalt.data(), inhalt.size()), static_cast<ssize_t>(inhalt.size()));
    ::close(fd);
  };
  struct Fall {
    const char* was;
    std::function<void()> anrichten;
  };
  const Fall faelle[] = {
      {"ein Byte verfaelscht", [&] { auto k = gut; k[k.size() / 2] ^= 0x10; ablegen(k, 0600); }},
      {"abgeschnitten", [&] { ablegen(std::vector<char>(gut.begin(), gut.begin() + gut.size() / 3), 0600); }},
      {"leer", [&] { ablegen({}, 0600); }},
      {"fremde Kennung", [&] { auto k = gut; k[0] = 'X'; ablegen(k, 0600); }},
      {"fuer andere schreibbar", [&] { ablegen(gut, 0666); }},
      {"gehoert einem anderen",
       [&] {
         ablegen(gut, 0600);
         ASSERT_EQ(::chown(q.zwischenspeicher.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)), 0);
       }},
      {"ein Link",
       [&] {
         ablegen(gut, 0600);
         ASSERT_EQ(::rename(q.zwischenspeicher.c_str(), b.pfad("cache/echt").c_str()), 0);
         ASSERT_EQ(::symlink("echt", q.zwischenspeicher.c_str()), 0);
       }},
      {"Verzeichnis fuer andere schreibbar",
       [&] {
         ablegen(gut, 0600);
         ASSERT_EQ(::chmod(b.pfad("cache").c_str(), 0777), 0);
       }},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    ablegen(gut, 0600);
    ASSERT_TRUE(ausDerDatei("heil"));
    f.anrichten();
    // Ignored: the database itself answers (it names "zwei" now).
    EXPECT_FALSE(ausDerDatei("beschaedigt"));
    ::chmod(b.pfad("cache").c_str(), 0700);
    ::unlink(b.pfad("cache/echt").c_str());
  }
  // A damaged file is written anew by the reading that passed it over.
  {
    auto k = gut;
    k[k.size() - 20] ^= 1;
    ablegen(k, 0600);
  }
  EXPECT_FALSE(ausDerDatei("beschaedigt"));
  ASSERT_EQ(::lstat(q.zwischenspeicher.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  db.schreiben("info/a.list", "/.\n" + b.pfad("eins") + "\n");
  {
    const Paketdateien i = Paketdateien::lesen(q);
    EXPECT_EQ(i.paketVon(b.pfad("eins")), nullptr);
    EXPECT_NE(i.paketVon(b.pfad("zwei")), nullptr);
  }

  // A change of the database makes the kept index stale at once.
  db.liste("b", {b.pfad("eins")});
  {
    const Paketdateien i = Paketdateien::lesen(q);
    ASSERT_NE(i.paketVon(b.pfad("eins")), nullptr);
    EXPECT_EQ(*i.paketVon(b.pfad("eins")), "a");
    EXPECT_EQ(i.paketanzahl(), 2u);
  }
  // Another database's kept index is not this one's.
  test::Paketdatenbank andere(b.pfad("dpkg2"));
  andere.liste("c", {b.pfad("zwei")});
  abwarten();
  Paketquellen q2 = andere.quellen();
  q2.zwischenspeicher = q.zwischenspeicher;
  ASSERT_NE(Paketdateien::lesen(q2).paketVon(b.pfad("zwei")), nullptr);
  const Paketdateien wieder = Paketdateien::lesen(q);
  EXPECT_NE(wieder.paketVon(b.pfad("eins")), nullptr);
  EXPECT_EQ(wieder.paketVon(b.pfad("zwei")), nullptr);
}

// A kept file forged with a valid checksum: every check behind the sum
// holds, or the database answers. A table without a free slot would make a
// lookup of a name it lacks probe forever.
TEST(Paketdateien, GefaelschterGespeicherterIndex) {
  test::Baum b;
  b.datei("eins");
  b.verzeichnis("cache");
  ASSERT_EQ(::chmod(b.pfad("cache").c_str(), 0700), 0);
  test::Paketdatenbank db(b.pfad("dpkg"));
  db.liste("a", {b.pfad("eins")});
  db.schreiben("eins", "");  // dpkg's own state, named by no list
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  Paketquellen q = db.quellen();
  q.zwischenspeicher = b.pfad("cache/paketindex");
  ASSERT_FALSE(Paketdateien::lesen(q).leer());
  std::vector<char> gut;
  {
    const int fd = ::open(q.zwischenspeicher.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    gut.resize(static_cast<std::size_t>(st.st_size));
    ASSERT_EQ(::read(fd, gut.data(), gut.size()), static_cast<ssize_t>(gut.size()));
    ::close(fd);
  }
  // The table is the last array: its count, up to 7 bytes that align the
  // slots, the slots, then the sum.
  std::size_t plaetze = 0;
  for (std::size_t t = 16; t * 4 + 31 <= gut.size() && plaetze == 0; t *= 2)
    for (std::size_t luecke = 0; luecke < 8; ++luecke) {
      uint64_t zahl = 0;
      std::memcpy(&zahl, gut.data() + gut.size() - 16 - luecke - t * 4, 8);
      if (zahl == t) plaetze = t;
    }
  ASSERT_GT(plaetze, 0u);
  auto ablegen = [&](std::vector<char> inhalt) {
    const uint64_t summe = zwischenspeicherPruefsumme(inhalt.data(), inhalt.size() - 8);
    std::memcpy(inhalt.data() + inhalt.size() - 8, &summe, 8);
    ::unlink(q.zwischenspeicher.c_str());
    const int fd = ::open(q.zwischenspeicher.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, inhalt.data(), inhalt.size()), static_cast<ssize_t>(inhalt.size()));
    ::close(fd);
  };
  // Sealed again unchanged, the file is used: a list rewritten in place
  // (dpkg's stamps kept) shows which source answered.
  db.schreiben("info/a.list", "/.\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ablegen(gut);
  {
    const Paketdateien i = Paketdateien::lesen(q);
    ASSERT_TRUE(i.aktuell());
    EXPECT_NE(i.paketVon(b.pfad("eins")), nullptr);
  }
  auto voll = gut;
  const std::size_t anfang = voll.size() - 8 - plaetze * 4;
  for (std::size_t i = 0; i < plaetze; ++i) {
    const uint32_t eins = 1;
    std::memcpy(voll.data() + anfang + i * 4, &eins, 4);
  }
  ablegen(voll);
  // From the database: "eins" beside it is no package's any more, and a name
  // the table lacks in dpkg's own directory ends its probe. On a thread of
  // its own, so that a probe that never ends fails the test instead of
  // holding it.
  struct Ergebnis {
    std::atomic<int> stand{0};  // 1 done, 2 answered as expected
  };
  auto ergebnis = std::make_shared<Ergebnis>();
  auto index = std::make_shared<const Paketdateien>(Paketdateien::lesen(q));
  std::thread([ergebnis, index, neben = b.pfad("eins"), drinnen = b.pfad("dpkg/eins")] {
    const std::string* verwaltung = index->paketVon(drinnen);
    const bool richtig = index->paketVon(neben) == nullptr && verwaltung && Paketdateien::istVerwaltung(*verwaltung);
    ergebnis->stand = richtig ? 2 : 1;
  }).detach();
  for (int i = 0; i < 10000 && ergebnis->stand == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(ergebnis->stand, 2);
}

// The program's one index: handed out while current, read again once the
// database changed, and one reading serves every caller that comes meanwhile.
TEST(Paketdateien, EinIndexFuerDasProgramm) {
  test::Baum b;
  b.datei("eins");
  test::Paketdatenbank db(b.pfad("dpkg"));
  db.liste("a", {b.pfad("eins")});
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  setzePaketquellen(db.quellen());
  Paketindex::vergessen();
  Paketindex::vorlesen();
  std::shared_ptr<const Paketdateien> gesehen[4];
  {
    std::vector<std::thread> t;
    for (auto& g : gesehen) t.emplace_back([&g] { g = Paketindex::aktuell(); });
    for (auto& x : t) x.join();
  }
  for (const auto& g : gesehen) {
    ASSERT_TRUE(g);
    EXPECT_EQ(g, gesehen[0]);
    EXPECT_NE(g->paketVon(b.pfad("eins")), nullptr);
  }
  EXPECT_EQ(Paketindex::aktuell(), gesehen[0]);
  db.liste("b", {b.pfad("zwei")});
  // Reading ahead renews an index held but no longer current (stamps old
  // enough to vouch for the new reading).
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(Paketindex::gehalten(), nullptr);
  Paketindex::vorlesen();
  std::shared_ptr<const Paketdateien> vorgelesen;
  for (int i = 0; i < 10000 && !(vorgelesen = Paketindex::gehalten()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(vorgelesen);
  EXPECT_EQ(vorgelesen->paketanzahl(), 2u);
  const auto neu = Paketindex::aktuell();
  EXPECT_EQ(neu, vorgelesen);
  EXPECT_NE(neu, gesehen[0]);
  EXPECT_EQ(neu->paketanzahl(), 2u);
  // Other sources: that database's index, not the one held.
  setzePaketquellen(Paketquellen{"/nirgends"});
  EXPECT_TRUE(Paketindex::aktuell()->leer());
  setzePaketquellen(std::nullopt);
  Paketindex::vergessen();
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
