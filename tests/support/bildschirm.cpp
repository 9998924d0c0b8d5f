// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/bildschirm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace dust::test {

namespace {
// Runs the current test again in child copies of this executable, one after the other, each with
// one offscreen screen set by a JSON file and a scale factor in the environment. The variable
// named here separates the two roles: the parent sets it for the child, and a child that finds it
// returns true at once instead of starting children of its own. The parent turns a failed child
// into a test failure and returns false, on which the caller must leave the test.
constexpr char kKennung[] = "DUST_TEST_BILDSCHIRM";
}

bool aufBildschirmen(std::initializer_list<Bildschirm> schirme) {
  if (qEnvironmentVariableIsSet(kKennung)) return true;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                                                     QString::fromUtf8(test->name()));
  QTemporaryDir tmp;
  EXPECT_TRUE(tmp.isValid());
  for (const Bildschirm& s : schirme) {
    const QString name = QStringLiteral("%1x%2@%3").arg(s.breite).arg(s.hoehe).arg(s.faktor);
    SCOPED_TRACE(name.toStdString());
    // The offscreen platform's screens come from a configuration file.
    const QString datei = tmp.filePath(name + QStringLiteral(".json"));
    {
      // The dpr stays 1 because QT_SCALE_FACTOR alone scales: 1600x1200 at factor 2 leaves 800x600
      // logical pixels.
      const QJsonObject schirm{{"name", name}, {"x", 0}, {"y", 0}, {"width", s.breite}, {"height", s.hoehe},
                               {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1}};
      const QJsonObject konfiguration{{"windowFrameMargins", true}, {"screens", QJsonArray{schirm}}};
      QFile f(datei);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QJsonDocument(konfiguration).toJson());
    }
    QProcess kind;
    QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
    umgebung.insert(QString::fromLatin1(kKennung), name);
    umgebung.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + datei);
    umgebung.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(s.faktor));
    // Inherited scaling settings would distort the factor asked for.
    umgebung.remove(QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"));
    umgebung.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    kind.setProcessEnvironment(umgebung);
    kind.setProcessChannelMode(QProcess::MergedChannels);
    kind.start(QCoreApplication::applicationFilePath(), {filter});
    if (!kind.waitForFinished(60000)) {
      kind.kill();
      kind.waitForFinished();
      ADD_FAILURE() << "the child did not end in 60 s:\n" << kind.readAll().toStdString();
      continue;
    }
    const QByteArray ausgabe = kind.readAll();
    EXPECT_TRUE(kind.exitStatus() == QProcess::NormalExit && kind.exitCode() == 0) << ausgabe.toStdString();
    // The filter matched the test: it ran.
    EXPECT_TRUE(ausgabe.contains("[  PASSED  ] 1 test")) << ausgabe.toStdString();
  }
  return false;
}

}  // namespace dust::test
