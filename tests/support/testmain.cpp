// SPDX-License-Identifier: GPL-3.0-or-later
// Test main: one QApplication for the whole test program, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include "platform/testhaken.h"
#include "tests/support/gebietsschemaprobe.h"
#include "tests/support/modalwaechter.h"

namespace {
// No seam a test set outlives it, whichever fixture the test has.
class Hakenruecksetzer : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { dust::testhakenZuruecksetzen(); }
  void OnTestEnd(const ::testing::TestInfo&) override { dust::testhakenZuruecksetzen(); }
};
}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                  : qgetenv("QT_QPA_PLATFORM"));
  // A child run of the locale test reports what the program's start leaves behind, nothing else.
  if (qEnvironmentVariableIsSet(dust::test::kGebietsschemaprobe)) return dust::test::gebietsschemaprobe(argc, argv);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new Hakenruecksetzer);
  // A test whose expectation fails while a modal window is open fails, it does not hang.
  dust::test::modalwaechterStarten();
  return RUN_ALL_TESTS();
}
