// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file under attack: two writers at once, files of mixed
// encodings and line ends, files the program must leave alone.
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

#include "app/shell/einstellungen.h"
#include "app/shell/profildatei.h"
#include "app/shell/programmzustand.h"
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
        IniSchreiben(QStringLiteral("Gemeinsam"), QStringLiteral("Letzter"), QStringLiteral("%1-%2").arg(nummer).arg(runde));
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
                                "\\[(Eigenes|Ansicht|frmMain|Indizes|Allgemein)\\]|"
                                "TabFontName=Arial|TabFont(Size|Bold|Italic)= [0-9]+|"
                                "(ToolBarVisible|StatusBarVisible|Papierkorb)=(-1|0)|"
                                "Left=10[0-9][0-9]|Top=1000|Width=9000|Height=5000|"
                                "AnzahlIndizes= 2|1=BAK|2=TMP|3= 1|Drive=(/home|/media/anna/STICK))$")));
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

}  // namespace
}  // namespace dust
