// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>

#include "app/common/meldung.h"
#include "app/shell/start.h"
#include "tests/support/gebietsschemaprobe.h"

namespace dust {
namespace {

TEST(Programmstart, CaptionsStandAsTheWindowsSetThem) {
  const QString name = QCoreApplication::applicationName();
  AnwendungEinrichten(*qApp);
  // The platform appends a display name of its own to every caption that
  // does not end with it ("Info — Dustbane!"); without one it appends nothing.
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
  EXPECT_NE(QGuiApplication::applicationDisplayName(), kProgrammTitel);
  EXPECT_EQ(QLocale().language(), QLocale::German);
  // The desktop entry's id: the shell ties the windows to its menu entry
  // (on Wayland it is the app id).
  EXPECT_EQ(QGuiApplication::desktopFileName(), "de.dustbane.Dustbane");
  // The other tests keep the state they started with.
  for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
  QLocale::setDefault(QLocale::system());
  QCoreApplication::setApplicationName(name);
}

TEST(Programmstart, QtsDialogsShowGermanDatesAndSizesWhateverTheSystemLocale) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString pfad = tmp.filePath(QStringLiteral("probe.txt"));
  {
    QFile f(pfad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4040, 'x'));
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2026, 12, 22), QTime(7, 15)), QFileDevice::FileModificationTime));
  }
  // A user with an English desktop, once through LC_ALL and once through LANG alone.
  for (const auto& [lcAll, lang] : {std::pair{"en_US.UTF-8", "C.UTF-8"}, std::pair{"", "en_GB.UTF-8"}}) {
    SCOPED_TRACE(std::string("LC_ALL=") + lcAll + " LANG=" + lang);
    QProcess kind;
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert(QString::fromLatin1(test::kGebietsschemaprobe), pfad);
    if (*lcAll)
      umgebung.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(lcAll));
    else
      umgebung.remove(QStringLiteral("LC_ALL"));
    umgebung.insert(QStringLiteral("LANG"), QString::fromLatin1(lang));
    umgebung.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    kind.setProcessEnvironment(umgebung);
    kind.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(kind.waitForFinished(30000));
    ASSERT_EQ(kind.exitCode(), 0) << kind.readAllStandardError().toStdString();
    const QStringList zeilen = QString::fromUtf8(kind.readAllStandardOutput()).split(QLatin1Char('\n'));
    ASSERT_GE(zeilen.size(), 5);
    EXPECT_EQ(zeilen[0], QStringLiteral("de_DE"));
    EXPECT_EQ(zeilen[1], QStringLiteral("3,95 KiB"));
    EXPECT_EQ(zeilen[2], QStringLiteral("22.12.26 07:15"));
    // The process and whatever it starts keep the user's own environment.
    EXPECT_EQ(zeilen[3], QString::fromLatin1(lcAll));
    EXPECT_EQ(zeilen[4], QString::fromLatin1(lang));
  }
}

// The program as installed, where no display is: over ssh, in a script, in a
// package test. Help and version are read before any window system is asked for.
TEST(Programmstart, HelpAndVersionAnswerWithoutADisplay) {
  const struct {
    QStringList argumente;
    const char* ausgabeEnthaelt;
    bool offscreen = false;
  } faelle[] = {
      {{"--version"}, "dustbane " DUST_VERSION "\n"},
      {{"-v"}, "dustbane " DUST_VERSION "\n"},
      {{"--help"}, "Listenfenster"},
      {{"-h", "a.dlf"}, "[liste …]"},
      // Qt's own options are no hindrance, nor one the window system would need.
      {{"-platform", "xcb", "--version"}, "dustbane " DUST_VERSION "\n"},
      {{"-style", "Fusion", "--help"}, "--version"},
      // With Qt's own options, those of the GUI application (which needs a display).
      {{"--help-all"}, "-platform", true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.argumente.join(u' ').toStdString());
    QProcess kind;
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_SOCKET"})
      umgebung.remove(QString::fromLatin1(v));
    if (f.offscreen) umgebung.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    kind.setProcessEnvironment(umgebung);
    kind.start(QStringLiteral(DUST_PROGRAMM), f.argumente);
    ASSERT_TRUE(kind.waitForFinished(30000));
    EXPECT_EQ(kind.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kind.exitCode(), 0);
    const QString aus = QString::fromUtf8(kind.readAllStandardOutput());
    EXPECT_TRUE(aus.contains(QString::fromUtf8(f.ausgabeEnthaelt))) << aus.toStdString();
    // Nothing asked of a window system, nothing complained (the GUI start may warn of its own).
    if (!f.offscreen) {
      EXPECT_EQ(kind.readAllStandardError(), QByteArray());
    }
  }
}

}  // namespace
}  // namespace dust
