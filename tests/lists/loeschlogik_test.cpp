// SPDX-License-Identifier: GPL-3.0-or-later
// Removing one listed file on real temporary trees, the error mapping, the
// processing order and the deferred removal from the list.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <random>

#include "app/lists/loeschlogik.h"
#include "app/common/meldung.h"
#include "tests/support/gelistet.h"
#include "tests/support/baum.h"

namespace dust {
namespace {

// The name is appended byte for byte to the encoded directory path, so a trailing blank in it
// survives. The directory must exist, since nothing is created here.
std::string pfadVon(const QTemporaryDir& d, const char* name) { return QFile::encodeName(d.path()).toStdString() + "/" + name; }

// Creates the file, or empties an existing one, before writing. The directory must already be
// there. A failed ASSERT returns only from this helper: the test is marked as failed, but the
// caller runs on without the file.
void schreibe(const std::string& pfad, const char* inhalt = "x") {
  QFile f(QFile::decodeName(QByteArray::fromStdString(pfad)));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(inhalt);
}

// lstat looks at the entry itself, so a link counts as present even when its target is gone. Any
// lstat failure counts as absent, and a relative path is looked up from the working directory.
bool vorhanden(const std::string& pfad) {
  struct stat st {};
  return ::lstat(pfad.c_str(), &st) == 0;
}

// A link to a directory gives false here, because lstat does not follow it. A true result
// therefore means that the real directory is still in place.
bool istVerzeichnis(const std::string& pfad) {
  struct stat st {};
  return ::lstat(pfad.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(Loeschlogik, FehlerartJeFehlernummer) {
  // Refused rights, a busy entry, a read-only file system and a running program file count as
  // access errors. The other failures listed are Sonstiger, and 0 means success.
  const std::vector<std::pair<int, Loeschfehler>> faelle = {
      {0, Loeschfehler::Keiner},          {EACCES, Loeschfehler::Zugriff},    {EPERM, Loeschfehler::Zugriff},
      {EBUSY, Loeschfehler::Zugriff},     {EROFS, Loeschfehler::Zugriff},     {ETXTBSY, Loeschfehler::Zugriff},
      {ENOENT, Loeschfehler::Sonstiger},  {EISDIR, Loeschfehler::Sonstiger},  {EIO, Loeschfehler::Sonstiger},
      {ENOTDIR, Loeschfehler::Sonstiger}, {ENAMETOOLONG, Loeschfehler::Sonstiger},
  };
  for (const auto& [nr, art] : faelle) EXPECT_EQ(loeschfehlerArt(nr), art) << nr;
}

TEST(Loeschlogik, MeldungstexteDerFehler) {
  EXPECT_EQ(loeschfehlerText({Loeschfehler::Zugriff, EACCES}, "A.BAK"), "Fehler beim Zugriff auf Datei A.BAK");
  const QString sonst = loeschfehlerText({Loeschfehler::Sonstiger, ENOENT}, "A.BAK");
  EXPECT_EQ(sonst, "Sonstiger Fehler beim Zugriff auf Datei A.BAK Fehler:" + systemFehlertext(ENOENT));
  // The comparison above takes the system text from the same function on both sides, so an empty
  // text would pass it. These two checks rule that out, along with a leading blank after
  // "Fehler:".
  EXPECT_FALSE(systemFehlertext(ENOENT).isEmpty());
  EXPECT_FALSE(systemFehlertext(ENOENT).startsWith(' '));
  // Into the trash: a drive without a usable trash is no fault of the file's.
  Loeschergebnis keinKorb{Loeschfehler::Sonstiger, EACCES};
  // The flag outranks the error kind: instead of the general sentence the text names the drive and
  // says that the file stays. The system text still follows at the end.
  keinKorb.keinKorb = true;
  keinKorb.laufwerk = "/media/anna/STICK";
  EXPECT_EQ(loeschfehlerText(keinKorb, "A.BAK"),
            "Der Papierkorb ist auf dem Laufwerk /media/anna/STICK nicht verfügbar. Die Datei A.BAK wurde nicht "
            "verschoben und bleibt erhalten. Fehler:" +
                systemFehlertext(EACCES));
  Loeschergebnis getauscht{Loeschfehler::Sonstiger, EAGAIN};
  // With this flag a fixed sentence stands after "Fehler:" in place of the system text for EAGAIN,
  // while the usual opening is kept.
  getauscht.ausgetauscht = true;
  EXPECT_EQ(loeschfehlerText(getauscht, "A.BAK"),
            "Sonstiger Fehler beim Zugriff auf Datei A.BAK Fehler:Die Datei wurde während des Verschiebens in den "
            "Papierkorb gegen einen anderen Eintrag ausgetauscht; dieser wurde zurückgelegt.");
}

TEST(Loeschlogik, ZaehlmeldungUndFragen) {
  // Only the singular comes without a leading blank; 0 takes the plural form. The 1000 further
  // down shows that no thousands separator is inserted.
  EXPECT_EQ(loeschzahlMeldung(0), " 0 Dateien gelöscht!");
  EXPECT_EQ(loeschzahlMeldung(1), "1 Datei gelöscht!");
  EXPECT_EQ(loeschzahlMeldung(2), " 2 Dateien gelöscht!");
  EXPECT_EQ(loeschzahlMeldung(1000), " 1000 Dateien gelöscht!");
  // The first argument chooses between the selected files and all files. The second switches from
  // deleting to moving into the trash and defaults to deleting.
  EXPECT_EQ(frageVorLauf(true), "Wollen Sie die gewählten Dateien im aktuellen Fenster löschen?");
  EXPECT_EQ(frageVorLauf(false), "Wollen Sie alle Dateien im aktuellen Fenster löschen?");
  EXPECT_EQ(frageJeDatei("a b.tmp"), "Wollen Sie die Datei a b.tmp löschen?");
  EXPECT_EQ(frageVorLauf(true, true), "Wollen Sie die gewählten Dateien im aktuellen Fenster in den Papierkorb verschieben?");
  EXPECT_EQ(frageVorLauf(false, true), "Wollen Sie alle Dateien im aktuellen Fenster in den Papierkorb verschieben?");
  EXPECT_EQ(frageJeDatei("a b.tmp", true), "Wollen Sie die Datei a b.tmp in den Papierkorb verschieben?");
}

TEST(Loeschlogik, Reihenfolge) {
  using V = std::vector<std::size_t>;
  // Indexes come back in descending order whatever order they were selected in. Taking out row 9
  // first leaves rows 5 and 2 where they were.
  EXPECT_EQ(loeschreihenfolge({5, 2, 9}, 10), (V{9, 5, 2}));
  // An empty selection stands for the whole list, so 3 rows give 2, 1, 0. With no rows at all the
  // result is empty.
  EXPECT_EQ(loeschreihenfolge({}, 3), (V{2, 1, 0}));
  EXPECT_EQ(loeschreihenfolge({}, 0), V{});
  // Duplicates collapse to one index. A second attempt on the same file would only report ENOENT,
  // as the removal test below shows.
  EXPECT_EQ(loeschreihenfolge({1, 1, 0, 1}, 2), (V{1, 0}));
  // Indexes outside the list are dropped, not clamped: with 5 rows, -1 and 7 disappear and only 3
  // remains.
  EXPECT_EQ(loeschreihenfolge({-1, 7, 3}, 5), (V{3}));
}

// What one removal does with each kind of entry at a listed path.
TEST(Loeschlogik, LoeschtGenauDenGelistetenEintrag) {
  QTemporaryDir d;
  ASSERT_TRUE(d.isValid());
  const std::string datei = pfadVon(d, "datei.tmp");
  const std::string nurLesen = pfadVon(d, "nurlesen.tmp");
  // This name differs from the next one only by its trailing blank. Trimming the listed name
  // anywhere on the way would remove the wrong file, which the check after the loop would show.
  const std::string mitBlank = pfadVon(d, "name ");
  const std::string ohneBlank = pfadVon(d, "name");
  const std::string ziel = pfadVon(d, "ziel.txt");
  const std::string link = pfadVon(d, "link.bak");
  const std::string zielVerz = pfadVon(d, "zielverz");
  const std::string linkVerz = pfadVon(d, "verzlink.bak");
  const std::string verz = pfadVon(d, "verz.bak");
  const std::string fifo = pfadVon(d, "rohr.tmp");
  schreibe(datei);
  schreibe(nurLesen);
  // Unlinking needs write permission on the directory, not on the file, so mode 0444 must not
  // prevent the removal.
  ASSERT_EQ(::chmod(nurLesen.c_str(), 0444), 0);
  schreibe(mitBlank);
  schreibe(ohneBlank);
  schreibe(ziel);
  ASSERT_EQ(::symlink(ziel.c_str(), link.c_str()), 0);
  ASSERT_EQ(::mkdir(zielVerz.c_str(), 0755), 0);
  // The content shows whether removing the link to this directory reached through to its target.
  schreibe(zielVerz + "/drin.txt");
  ASSERT_EQ(::symlink(zielVerz.c_str(), linkVerz.c_str()), 0);
  ASSERT_EQ(::mkdir(verz.c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string sockel = pfadVon(d, "sockel.tmp");
  int s = -1;
  // A fatal failure inside a helper ends only the helper, so this wrapper is needed to stop the
  // test before it uses an unbound descriptor.
  ASSERT_NO_FATAL_FAILURE(test::sockelBinden(sockel, s));
  ASSERT_EQ(::listen(s, 1), 0);

  // Here bleibt says whether an entry exists at the path after the call. It is compared with the
  // file system, not with the field of the same name in Loeschergebnis.
  struct Fall {
    const char* was;
    std::string pfad;
    Loeschfehler art;
    int fehlernummer;
    bool bleibt;
  };
  // The order matters: "schon geloescht" expects ENOENT only because the first row has already
  // removed the same file. The relative path also needs a working directory without a datei.tmp. A
  // single trailing slash on a directory still reports EISDIR.
  const std::vector<Fall> faelle = {
      {"gewoehnliche Datei", datei, Loeschfehler::Keiner, 0, false},
      {"schreibgeschuetzte Datei", nurLesen, Loeschfehler::Keiner, 0, false},
      {"Name mit Endblank", mitBlank, Loeschfehler::Keiner, 0, false},
      {"Link auf Datei", link, Loeschfehler::Keiner, 0, false},
      {"Link auf Verzeichnis", linkVerz, Loeschfehler::Keiner, 0, false},
      {"FIFO", fifo, Loeschfehler::Sonstiger, EOPNOTSUPP, true},
      {"Socket", sockel, Loeschfehler::Sonstiger, EOPNOTSUPP, true},
      {"Verzeichnis", verz, Loeschfehler::Sonstiger, EISDIR, true},
      {"Verzeichnis mit Schraegstrich", verz + "/", Loeschfehler::Sonstiger, EISDIR, true},
      {"verschwunden", pfadVon(d, "weg.tmp"), Loeschfehler::Sonstiger, ENOENT, false},
      {"schon geloescht", datei, Loeschfehler::Sonstiger, ENOENT, false},
      {"relativer Pfad", "datei.tmp", Loeschfehler::Sonstiger, ENOENT, false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    const Loeschergebnis e = dateiLoeschen(f.pfad);
    EXPECT_EQ(e.art, f.art);
    EXPECT_EQ(e.fehlernummer, f.fehlernummer);
    EXPECT_EQ(vorhanden(f.pfad), f.bleibt);
  }
  // Only the listed entries went.
  EXPECT_TRUE(vorhanden(ohneBlank));
  // Both links were removed above, so their targets and the file inside the target directory must
  // be untouched.
  EXPECT_TRUE(vorhanden(ziel));
  EXPECT_TRUE(istVerzeichnis(zielVerz));
  EXPECT_TRUE(vorhanden(zielVerz + "/drin.txt"));
  EXPECT_TRUE(istVerzeichnis(verz));
  ::close(s);
}

// The directory part is never resolved through a link nor with "." or "..":
// a swapped directory link, a list record through a link directory and a
// record climbing out of its tree touch nothing.
TEST(Loeschlogik, NieUeberEinenLinkImVerzeichnisteil) {
  QTemporaryDir d;
  ASSERT_TRUE(d.isValid());
  // The temporary path must itself be free of links. A link at any level of the directory part is
  // refused, so the removal near the end that should succeed would otherwise report ELOOP.
  const std::string basis = QFile::encodeName(d.path()).toStdString();
  // Parents stand before their children, because mkdir creates one level only.
  for (const char* v : {"/tree", "/tree/sub", "/elsewhere", "/important", "/tree/echt"})
    ASSERT_EQ(::mkdir((basis + v).c_str(), 0755), 0) << v;
  schreibe(basis + "/tree/sub/inner.BAK");
  // The same name exists behind the later link. If the link were followed, there would be a real
  // file to lose, and the loss would be noticed.
  schreibe(basis + "/elsewhere/inner.BAK");
  schreibe(basis + "/elsewhere/a.BAK");
  schreibe(basis + "/important/x.txt");
  schreibe(basis + "/tree/echt/x.txt");
  // The listed directory is swapped for a link after the search.
  ASSERT_EQ(::rename((basis + "/tree/sub").c_str(), (basis + "/tree/sub.orig").c_str()), 0);
  ASSERT_EQ(::symlink((basis + "/elsewhere").c_str(), (basis + "/tree/sub").c_str()), 0);
  ASSERT_EQ(::symlink((basis + "/elsewhere").c_str(), (basis + "/tree/linkdir").c_str()), 0);
  // This link leads back to the base directory, so it sits two levels above the file and not
  // directly before its name.
  ASSERT_EQ(::symlink(basis.c_str(), (basis + "/hop").c_str()), 0);

  struct Fall {
    const char* was;
    std::string pfad;
    int fehlernummer;
    std::string bleibt;  // the file that must survive
  };
  // Links in the directory part give ELOOP, while ".", ".." and empty components give EINVAL. The
  // kernel itself would accept these forms: tree/echt/../../important/x.txt leads to
  // important/x.txt, and a doubled slash counts as one.
  const std::vector<Fall> faelle = {
      {"vertauschter Verzeichnislink", basis + "/tree/sub/inner.BAK", ELOOP, basis + "/elsewhere/inner.BAK"},
      {"Listensatz durch Linkverzeichnis", basis + "/tree/linkdir/a.BAK", ELOOP, basis + "/elsewhere/a.BAK"},
      {"Link weiter oben", basis + "/hop/important/x.txt", ELOOP, basis + "/important/x.txt"},
      {"Punktpunkt", basis + "/tree/../../important/x.txt", EINVAL, basis + "/important/x.txt"},
      {"Punktpunkt im Baum", basis + "/tree/echt/../../important/x.txt", EINVAL, basis + "/important/x.txt"},
      {"Punkt", basis + "/tree/./echt/x.txt", EINVAL, basis + "/tree/echt/x.txt"},
      {"leere Komponente", basis + "/tree//echt/x.txt", EINVAL, basis + "/tree/echt/x.txt"},
      {"leere Komponente vor dem Namen", basis + "/tree/echt//x.txt", EINVAL, basis + "/tree/echt/x.txt"},
      {"leere Komponente am Anfang", "/" + basis + "/tree/echt/x.txt", EINVAL, basis + "/tree/echt/x.txt"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    const Loeschergebnis e = dateiLoeschen(f.pfad);
    EXPECT_EQ(e.art, Loeschfehler::Sonstiger);
    EXPECT_EQ(e.fehlernummer, f.fehlernummer);
    // This flag marks refusals after which the row stays in the list, unlike ordinary failures
    // such as a missing file.
    EXPECT_TRUE(e.bleibt);
    EXPECT_TRUE(vorhanden(f.bleibt));
    EXPECT_TRUE(loeschfehlerText(e, "x").startsWith("Sonstiger Fehler beim Zugriff auf Datei x Fehler:"));
  }
  EXPECT_TRUE(vorhanden(basis + "/tree/sub.orig/inner.BAK"));
  // The same run's descriptor for the real directory still deletes there.
  Verzeichnisoeffner o;
  // Both calls share one opener. Having opened sub.orig for the first must not make it accept sub
  // for the second, since that name is now a link.
  EXPECT_EQ(dateiLoeschen(basis + "/tree/sub.orig/inner.BAK", o).art, Loeschfehler::Keiner);
  EXPECT_EQ(dateiLoeschen(basis + "/tree/sub/inner.BAK", o).fehlernummer, ELOOP);
  EXPECT_FALSE(vorhanden(basis + "/tree/sub.orig/inner.BAK"));
  EXPECT_TRUE(vorhanden(basis + "/elsewhere/inner.BAK"));
  // A record whose directory holds "//" (a list file's) is refused the same way.
  const Dateisatz satz{"x.txt", basis + "/tree//echt/", 1, "24.12.25", "18:05"};
  // The directory field carries its own closing slash and the name is stored separately. The
  // record must meet the same check as a path passed in whole.
  const Loeschergebnis e = satzLoeschen(satz, o);
  EXPECT_EQ(e.fehlernummer, EINVAL);
  EXPECT_TRUE(e.bleibt);
  EXPECT_TRUE(vorhanden(basis + "/tree/echt/x.txt"));
  // An ordinary failure does not keep the row.
  EXPECT_FALSE(dateiLoeschen(basis + "/tree/weg.BAK").bleibt);
}

TEST(Loeschlogik, DateiDieZumVerzeichnisWurdeBleibt) {
  QTemporaryDir d;
  const std::string p = pfadVon(d, "war-datei.bak");
  schreibe(p);
  // The listed file gives way to a directory of the same name with content, as could happen
  // between search and removal.
  ASSERT_EQ(::unlink(p.c_str()), 0);
  ASSERT_EQ(::mkdir(p.c_str(), 0755), 0);
  schreibe(p + "/inhalt");
  const Loeschergebnis e = dateiLoeschen(p);
  EXPECT_EQ(e.art, Loeschfehler::Sonstiger);
  EXPECT_TRUE(istVerzeichnis(p));
  EXPECT_TRUE(vorhanden(p + "/inhalt"));
}

// A directory the user may not write: the access-error case, the file stays.
// As root, the removal runs with the rights of "nobody".
TEST(Loeschlogik, OhneSchreibrechtImVerzeichnisIstEsEinZugriffsfehler) {
  QTemporaryDir d;
  const std::string verz = pfadVon(d, "geschuetzt");
  ASSERT_EQ(::mkdir(verz.c_str(), 0755), 0);
  const std::string p = verz + "/a.tmp";
  schreibe(p);
  // QTemporaryDir gives access to its owner only. Without search permission for others, the
  // changed user could not even reach the protected directory, and the EACCES would come from the
  // wrong place.
  ASSERT_EQ(::chmod(d.path().toLocal8Bit().constData(), 0755), 0);
  // The write permission goes only after the file has been created in the directory.
  ASSERT_EQ(::chmod(verz.c_str(), 0555), 0);
  const bool root = ::geteuid() == 0;
  // Root bypasses permission checks, so the removal would succeed and the test would say nothing.
  if (root) {
    ASSERT_EQ(::seteuid(65534), 0);
  }
  const Loeschergebnis e = dateiLoeschen(p);
  if (root) {
    // Only the effective user was changed, which is what allows the way back to 0. This comes
    // before the checks and before the mode is reset, which only the owner or root may do.
    ASSERT_EQ(::seteuid(0), 0);
  }
  ::chmod(verz.c_str(), 0755);
  EXPECT_EQ(e.art, Loeschfehler::Zugriff);
  EXPECT_EQ(e.fehlernummer, EACCES);
  EXPECT_TRUE(vorhanden(p));
}

// A block shared among helper threads gives, record by record, what removing
// the records one after the other gives, and leaves the same entries behind.
TEST(Loeschlogik, TruppLoeschtWieEinzelnesLoeschen) {
  QTemporaryDir d;
  ASSERT_TRUE(d.isValid());
  const std::string basis = QFile::encodeName(d.path()).toStdString();
  // Two trees are built alike because a removal uses up its files: list 0 goes to the trupp, list
  // 1 is worked through one by one as the reference.
  std::vector<std::vector<Dateisatz>> listen(2);
  for (int baum = 0; baum < 2; ++baum) {
    const std::string b = basis + "/b" + std::to_string(baum);
    ASSERT_EQ(::mkdir(b.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((b + "/woanders").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((b + "/woanders").c_str(), (b + "/linkdir").c_str()), 0);
    for (int v = 0; v < 4; ++v) {
      const std::string verz = b + "/v" + std::to_string(v) + "/";
      ASSERT_EQ(::mkdir(verz.c_str(), 0755), 0);
      for (int i = 0; i < 150; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bak";
        // In each directory 5, 42, 79 and 116 become FIFOs, and 7, 48, 89 and 130 are listed
        // without being created. Failures are thus scattered among the successes, where a result
        // stored at the wrong index would show.
        if (i % 37 == 5) {
          ASSERT_EQ(::mkfifo((verz + name).c_str(), 0644), 0);
        } else if (i % 41 != 7) {  // those are listed but missing
          schreibe(verz + name);
        }
        listen[baum].push_back(test::gelistet({name, verz, 1, "", ""}));
      }
      schreibe(b + "/woanders/x" + std::to_string(v) + ".bak");
      // Listed through the link directory although the file lies in woanders, so this record must
      // be refused.
      listen[baum].push_back(test::gelistet({"x" + std::to_string(v) + ".bak", b + "/linkdir/", 1, "", ""}));
    }
  }
  // The pointers refer into listen[0], which must not grow or be moved while they are in use.
  std::vector<const Dateisatz*> saetze;
  for (const Dateisatz& s : listen[0]) saetze.push_back(&s);
  std::vector<Loeschergebnis> parallel;
  Loeschtrupp trupp(3);
  trupp.loeschen(saetze, parallel);
  // Each tree has 4 times 151 records, 604 in all. The size is asserted first because the loop
  // indexes parallel by the positions of the other list.
  ASSERT_EQ(parallel.size(), listen[1].size());
  Verzeichnisoeffner o;
  int fehler = 0;
  for (std::size_t i = 0; i < listen[1].size(); ++i) {
    const Loeschergebnis e = satzLoeschen(listen[1][i], o);
    EXPECT_EQ(parallel[i].art, e.art) << i;
    EXPECT_EQ(parallel[i].fehlernummer, e.fehlernummer) << i;
    EXPECT_EQ(parallel[i].bleibt, e.bleibt) << i;
    fehler += e.art != Loeschfehler::Keiner;
    EXPECT_EQ(vorhanden(listen[0][i].vollerPfad()), vorhanden(listen[1][i].vollerPfad())) << i;
  }
  // Guards against a comparison of successes alone. Per directory 4 FIFOs, 4 missing files and 1
  // record through the link fail, which makes 36 over the four directories.
  EXPECT_GT(fehler, 20);
  // The loop only shows that both trees ended up alike, which would also hold if both had lost
  // these files. This check settles that they survived.
  for (int v = 0; v < 4; ++v) EXPECT_TRUE(vorhanden(basis + "/b0/woanders/x" + std::to_string(v) + ".bak"));
  // The trupp is reused for the next block.
  saetze.resize(40);
  trupp.loeschen(saetze, parallel);
  ASSERT_EQ(parallel.size(), 40u);
  // Record 0 is f0.bak, an ordinary file that the first block removed, so the second attempt finds
  // nothing.
  EXPECT_EQ(parallel[0].fehlernummer, ENOENT);
}

}  // namespace
}  // namespace dust
