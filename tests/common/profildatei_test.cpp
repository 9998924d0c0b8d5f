// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file under attack: two writers at once, files of mixed
// encodings and line ends, files the program must leave alone.
#include "app/common/profildatei.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <vector>

#include "app/common/einstellungen.h"
#include "app/common/programmzustand.h"
#include "tests/support/kindprozess.h"
#include "tests/support/testumgebung.h"

namespace dust {
namespace {

using test::Testumgebung;

class Profildatei : public Testumgebung {};

// Runs every function in a forked child of its own, all at once, and returns
// their exit codes (-1 for a child that did not exit normally).
std::vector<int> gleichzeitig(const std::vector<std::function<int()>>& laeufe) {
  std::vector<pid_t> kinder;
  for (const auto& lauf : laeufe) {
    const pid_t kind = fork();
    if (kind == 0) _exit(lauf());
    kinder.push_back(kind);
  }
  std::vector<int> codes;
  for (pid_t kind : kinder) {
    int status = 0;
    codes.push_back(kind > 0 && waitpid(kind, &status, 0) == kind && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return codes;
}

// Every line is a comment, blank, a section header or key=value with a name
// from the writers' or the user's vocabulary; nothing cut or joined.
void erwarteWohlgeformt(const QByteArray& datei, const QRegularExpression& zeile) {
  const QStringList zeilen = QString::fromUtf8(datei).split(QStringLiteral("\r\n"));
  ASSERT_TRUE(datei.endsWith("\r\n")) << datei.toStdString();
  for (qsizetype i = 0; i + 1 < zeilen.size(); ++i)
    EXPECT_TRUE(zeile.match(zeilen[i]).hasMatch()) << "line " << i + 1 << ": '" << zeilen[i].toStdString() << "'\n"
                                                   << datei.toStdString();
  EXPECT_FALSE(datei.contains("\n\n")) << "a CR LF was lost";
}

const QByteArray kBenutzerteil =
    "; Meine Einstellungen, von Hand\r\n"
    "[Eigenes]\r\n"
    "Farbe = blau   ; bleibt\r\n"
    "# noch ein Kommentar\r\n"
    "\r\n";

TEST_F(Profildatei, ZweiSchreiberVerlierenNichtsUndSpleissenNichts) {
  schreibeIni(kBenutzerteil);
  constexpr int kRunden = 60, kSchluessel = 12;
  // Each writer owns a section; in every round it writes all its keys (one
  // write) and then a key both share (another write).
  const auto schreiber = [](int nummer) {
    return [nummer]() {
      const QString abschnitt = QStringLiteral("Schreiber%1").arg(nummer);
      for (int runde = 1; runde <= kRunden; ++runde) {
        QList<profil::Eintrag> e;
        for (int k = 0; k < kSchluessel; ++k)
          e.append({abschnitt, QStringLiteral("Schluessel%1").arg(k), QStringLiteral("%1-%2").arg(nummer).arg(runde)});
        IniSchreibenAlle(e);
        IniSchreiben(QStringLiteral("Gemeinsam"), QStringLiteral("Letzter"),
                     QStringLiteral("%1-%2").arg(nummer).arg(runde));
      }
      return 0;
    };
  };
  EXPECT_EQ(gleichzeitig({schreiber(1), schreiber(2)}), std::vector<int>({0, 0}));

  const QByteArray datei = leseIni();
  EXPECT_TRUE(datei.startsWith(kBenutzerteil)) << datei.toStdString();
  erwarteWohlgeformt(datei, QRegularExpression(QStringLiteral(
                                "^(|; Meine Einstellungen, von Hand|# noch ein Kommentar|Farbe = blau   ; bleibt|"
                                "\\[(Eigenes|Gemeinsam|Schreiber[12])\\]|"
                                "(Schluessel([0-9]|1[01])|Letzter)=[12]-[0-9]+)$")));
  for (int nummer : {1, 2})
    for (int k = 0; k < kSchluessel; ++k)
      EXPECT_EQ(IniLesen(QStringLiteral("Schreiber%1").arg(nummer), QStringLiteral("Schluessel%1").arg(k), "fehlt"),
                QStringLiteral("%1-%2").arg(nummer).arg(kRunden))
          << datei.toStdString();
  // The key both wrote holds one writer's last value.
  const QString letzter = IniLesen("Gemeinsam", "Letzter", "fehlt");
  EXPECT_TRUE(letzter == QStringLiteral("1-%1").arg(kRunden) || letzter == QStringLiteral("2-%1").arg(kRunden))
      << letzter.toStdString();
  for (const char* kopf : {"[Eigenes]", "[Gemeinsam]", "[Schreiber1]", "[Schreiber2]"})
    EXPECT_EQ(datei.count(kopf), 1) << kopf;
  // Nothing left beside the file but its lock.
  EXPECT_EQ(QDir(verzeichnis()).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList({"dustbane.INI", "dustbane.INI.lock"}));
}

TEST_F(Profildatei, ZweiInstanzenBeendenGleichzeitig) {
  // As the program quits: one instance hid its toolbar, the other its status bar.
  schreibeIni(kBenutzerteil);
  const auto instanz = [](bool toolbar, bool statusbar, const char* laufwerk) {
    return [=]() {
      Programmzustand& z = zustand();
      z.ToolbarSichtbar = toolbar;
      z.StatusbarSichtbar = statusbar;
      z.Drive = QString::fromUtf8(laufwerk);
      z.Indexliste = {"BAK", "TMP"};
      for (int runde = 1; runde <= 60; ++runde) {
        z.HauptLinks = 1000 + runde;  // every exit changes the file
        EinstellungenSpeichern();
      }
      return 0;
    };
  };
  EXPECT_EQ(gleichzeitig({instanz(false, true, "/home"), instanz(true, false, "/media/anna/STICK")}),
            std::vector<int>({0, 0}));

  const QByteArray datei = leseIni();
  EXPECT_TRUE(datei.startsWith(kBenutzerteil)) << datei.toStdString();
  erwarteWohlgeformt(datei, QRegularExpression(QStringLiteral(
                                "^(|; Meine Einstellungen, von Hand|# noch ein Kommentar|Farbe = blau   ; bleibt|"
                                "\\[(Eigenes|Ansicht|frmMain|Indizes|Allgemein|Suchen)\\]|"
                                "TabFontName=Arial|TabFont(Size|Bold|Italic)= [0-9]+|"
                                "(ToolBarVisible|StatusBarVisible|Papierkorb|Paketschutz)=(-1|0)|"
                                "Left=10[0-9][0-9]|Top=1000|Width=9000|Height=5000|"
                                "AnzahlIndizes= 2|1=BAK|2=TMP|3= 1|Drive=(/home|/media/anna/STICK)|"
                                "GrosseDateienMB=100|AlteDateienTage=365)$")));
  // One instance's settings, whole.
  EinstellungenLaden();
  const Programmzustand& z = zustand();
  EXPECT_NE(z.ToolbarSichtbar, z.StatusbarSichtbar);
  EXPECT_EQ(z.Drive, z.ToolbarSichtbar ? "/media/anna/STICK" : "/home");
  EXPECT_EQ(z.Indexliste, QStringList({"BAK", "TMP"}));
  EXPECT_EQ(z.HauptLinks, 1060);
  for (const char* kopf : {"[Eigenes]", "[Ansicht]", "[frmMain]", "[Indizes]", "[Allgemein]"})
    EXPECT_EQ(datei.count(kopf), 1) << kopf;
}

TEST_F(Profildatei, EinGetoeteterSchreiberHinterlaesstEineGanzeDatei) {
  // kill -9 at any moment of a write: the file is the old one or the new
  // one, and the lock dies with its holder, so the next write goes through.
  schreibeIni(kBenutzerteil);
  for (int runde = 0; runde < 20; ++runde) {
    const pid_t kind = fork();
    if (kind == 0) {
      for (int i = 0;; ++i)
        IniSchreibenAlle(
            {{"Schreiber", "Zaehler", QString::number(i)}, {"Schreiber", "Runde", QString::number(runde)}});
    }
    ASSERT_GT(kind, 0);
    ::usleep(static_cast<useconds_t>(2000 + 1500 * runde));
    ::kill(kind, SIGKILL);
    ::waitpid(kind, nullptr, 0);
    const QByteArray datei = leseIni();
    ASSERT_TRUE(datei.startsWith(kBenutzerteil)) << datei.toStdString();
    erwarteWohlgeformt(datei, QRegularExpression(QStringLiteral(
                                  "^(|; Meine Einstellungen, von Hand|# noch ein Kommentar|Farbe = blau   ; bleibt|"
                                  "\\[(Eigenes|Schreiber)\\]|(Zaehler|Runde)=[0-9]+)$")));
  }
  IniSchreiben("Schreiber", "Runde", "fertig");
  EXPECT_EQ(IniLesen("Schreiber", "Runde", ""), "fertig");
}

TEST_F(Profildatei, VollerDatentraegerLaesstDieAlteDatei) {
  // A file system too full for the new copy: the old file stays whole.
  const std::string platte = QFile::encodeName(verzeichnis()).toStdString() + "/platte";
  ASSERT_EQ(::mkdir(platte.c_str(), 0755), 0);
  QByteArray alt = kBenutzerteil + "[Viel]\r\n";
  for (int i = 0; alt.size() < 100 * 1024; ++i)
    alt += "Schluessel" + QByteArray::number(i) + "=" + QByteArray(60, 'w') + "\r\n";
  const test::Kindbericht k = test::imKind([&] {
    if (!test::eigenerMountraum() || !test::kleinesDateisystem(platte, 160 * 1024)) _exit(test::kKeinMountraum);
    const QString pfad = QFile::decodeName(QByteArray::fromStdString(platte)) + "/dustbane.INI";
    QFile f(pfad);
    if (!f.open(QIODevice::WriteOnly) || f.write(alt) != alt.size() || !f.flush()) _exit(3);
    f.close();
    setzeEinstellungsdatei(pfad);
    const bool geschrieben = profil::schreiben(pfad, {{"Viel", "Schluessel0", "neu"}});
    IniSchreiben("Neu", "k", "1");
    if (!f.open(QIODevice::ReadOnly)) _exit(3);
    const QByteArray danach = f.readAll();
    return std::string(geschrieben ? "geschrieben" : "abgelehnt") + (danach == alt ? "|unverändert" : "|verändert") +
           "|" +
           QDir(QFile::decodeName(QByteArray::fromStdString(platte)))
               .entryList(QDir::Files | QDir::Hidden)
               .join(',')
               .toStdString();
  });
  if (k.code == test::kKeinMountraum) GTEST_SKIP() << "no mount namespace for a small file system of our own";
  ASSERT_EQ(k.code, 0);
  EXPECT_EQ(k.text, "abgelehnt|unverändert|dustbane.INI,dustbane.INI.lock");
}

// ------------------------------------------------- encodings and line ends

TEST_F(Profildatei, JedeZeileBehaeltIhreKodierung) {
  // A UTF-8 file with one comment line an old editor wrote in Windows-1252.
  const QByteArray utf8Teil =
      "[Eigenes]\r\n"
      "Schlüssel=Wert mit Ümlaut\r\n"
      "[Analyse]\r\n"
      "VerzGrößerAls=500\r\n";
  schreibeIni("; Ge\xE4ndert am 3. M\xE4rz \x80\r\n" + utf8Teil);
  EXPECT_EQ(IniLesen("Analyse", "VerzGrößerAls", "0"), "500");
  EXPECT_EQ(IniLesen("Eigenes", "Schlüssel", ""), "Wert mit Ümlaut");

  IniSchreiben("Analyse", "Sortierung", "2");
  const QByteArray einmal = "; Geändert am 3. März €\r\n" + utf8Teil + "Sortierung=2\r\n";
  EXPECT_EQ(leseIni(), einmal);
  EXPECT_EQ(IniLesen("Analyse", "VerzGrößerAls", "0"), "500");
  // Converted once: further writes change nothing but their own keys.
  for (int i = 0; i < 3; ++i) IniSchreiben("Analyse", "Sortierung", "2");
  EXPECT_EQ(leseIni(), einmal);
  IniSchreiben("Analyse", "Sortierung", "1");
  EXPECT_EQ(leseIni(), "; Geändert am 3. März €\r\n" + utf8Teil + "Sortierung=1\r\n");
}

TEST_F(Profildatei, ZeilenUndIhreKodierungen) {
  const struct {
    const char* name;
    QByteArray vorher;
    QString abschnitt, schluessel, wert;  // read before, then written
    QByteArray nachher;
  } faelle[] = {
      {"lone CR line ends", "; Mac\r[A]\rk=1\rj=2\r", "A", "j", "3", "; Mac\r[A]\rk=1\rj=3\r"},
      {"lone CR, new key in CR style", "[A]\rk=1\r", "A", "j", "1", "[A]\rk=1\rj=1\r"},
      {"each line keeps its own end", "[A]\nk=1\r\nj=2\r[B]\n", "A", "j", "2", "[A]\nk=1\r\nj=2\r[B]\n"},
      {"new key after a lone CR line", "[A]\rk=1\r\n", "B", "x", "", "[A]\rk=1\r\n\r[B]\rx=\r"},
      {"Windows-1252 key line changed", "[Drucken]\r\nListePapierh\xF6he=297\r\n; \xFC\r\n", "Drucken",
       "ListePapierhöhe", "296", "[Drucken]\r\nListePapierhöhe=296\r\n; ü\r\n"},
      {"Windows-1252 line with a byte order mark", "\xEF\xBB\xBF[\xC4]\r\nk=1\r\n", "Ä", "k", "2",
       "\xEF\xBB\xBF[Ä]\r\nk=2\r\n"},
      {"UTF-8 with a byte order mark, one legacy line", "\xEF\xBB\xBF[Ä]\nk=\xE4\nj=ü\n", "ä", "j", "ö",
       "\xEF\xBB\xBF[Ä]\nk=ä\nj=ö\n"},
      {"a sequence cut by the line end is no UTF-8", "[A]\nk=\xC3\nj=\xC3\xA4\n", "A", "j", "ä", "[A]\nk=Ã\nj=ä\n"},
      {"overlong UTF-8 form is Windows-1252", "[A]\nk=\xC0\xAF\n", "A", "j", "1", "[A]\nk=À¯\nj=1\n"},
  };
  for (const auto& f : faelle) {
    schreibeIni(f.vorher);
    IniSchreiben(f.abschnitt, f.schluessel, f.wert);
    EXPECT_EQ(leseIni(), f.nachher) << f.name;
    EXPECT_EQ(IniLesen(f.abschnitt, f.schluessel, "fehlt"), f.wert) << f.name;
  }
  // Read as lines, a CR-only file gives all its settings.
  schreibeIni("[Ansicht]\rToolbarVisible=0\rTabFontName=Courier\r[Indizes]\rAnzahlIndizes=1\r1=BAK\r");
  EinstellungenLaden();
  EXPECT_FALSE(zustand().ToolbarSichtbar);
  EXPECT_EQ(zustand().Schrift.name, "Courier");
  EXPECT_EQ(zustand().Indexliste, QStringList({"BAK"}));
}

TEST_F(Profildatei, DateiOhneSchreibrechtBleibtUnberuehrt) {
  // Frozen by its owner: no write bit at all. Root may write any file, but
  // the program leaves this one as it is, byte for byte and with its mode.
  const QByteArray inhalt = "[Ansicht]\nToolBarVisible=0\n; \xE4\n";
  for (const mode_t modus : {0444, 0400, 0000}) {
    schreibeIni(inhalt);
    ASSERT_EQ(::chmod(QFile::encodeName(iniPfad()).constData(), modus), 0);
    struct stat vorher {};
    ASSERT_EQ(::stat(QFile::encodeName(iniPfad()).constData(), &vorher), 0);
    IniSchreiben("Ansicht", "ToolBarVisible", "-1");
    EinstellungenSpeichern();
    struct stat nachher {};
    ASSERT_EQ(::stat(QFile::encodeName(iniPfad()).constData(), &nachher), 0);
    EXPECT_EQ(nachher.st_mode & 07777, modus);
    EXPECT_EQ(nachher.st_ino, vorher.st_ino) << "replaced";
    if (modus != 0 || geteuid() == 0) {
      EXPECT_EQ(leseIni(), inhalt) << std::oct << modus;
    }
    EXPECT_FALSE(QFile::exists(iniPfad() + ".lock"));
    ASSERT_EQ(::chmod(QFile::encodeName(iniPfad()).constData(), 0644), 0);
    ASSERT_TRUE(QFile::remove(iniPfad()));
  }
  // One write bit is enough, and the mode is kept.
  schreibeIni(inhalt);
  ASSERT_EQ(::chmod(QFile::encodeName(iniPfad()).constData(), 0640), 0);
  IniSchreiben("Ansicht", "ToolBarVisible", "-1");
  EXPECT_EQ(leseIni(), "[Ansicht]\nToolBarVisible=-1\n; ä\n");
  EXPECT_EQ(QFileInfo(iniPfad()).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                    QFileDevice::ReadGroup);
}

}  // namespace
}  // namespace dust
