// SPDX-License-Identifier: GPL-3.0-or-later
// "Sicherheitsabfragen" with the keyboard.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/lists/frmsicher.h"
#include "app/common/hilfsmittel.h"
#include "app/common/programmzustand.h"
#include "tests/support/testumgebung.h"

namespace dust {
namespace {

using Sicherheitsabfragen = test::Testumgebung;

int gruen(const frmSicher& s) {
  int n = -1, zahl = 0;
  for (int i = 0; i < 3; ++i)
    if (LampeIstGruen(s.ChAskDel(i))) {
      n = i;
      ++zahl;
    }
  return zahl == 1 ? n : -2;  // exactly one lamp is green
}

TEST_F(Sicherheitsabfragen, PfeiltastenUndBuchstabenBewegenDieLampe) {
  zustand().AskDelMode = 1;
  frmSicher s;
  s.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
  s.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
  // The focus starts on the chosen option, as in a group of option buttons.
  EXPECT_EQ(QApplication::focusWidget(), s.Optionstext(1));
  struct Schritt {
    Qt::Key taste;
    Qt::KeyboardModifiers mod;
    int danach;
  };
  const Schritt schritte[] = {
      {Qt::Key_Down, {}, 2}, {Qt::Key_Down, {}, 0},  // round the group
      {Qt::Key_Up, {}, 2},   {Qt::Key_Right, {}, 0}, {Qt::Key_Left, {}, 2},
      {Qt::Key_K, Qt::AltModifier, 0},  // "&Keine Abfrage"
      {Qt::Key_B, Qt::AltModifier, 2},  // "&Bei jeder Datei nachfragen"
      {Qt::Key_E, {}, 1},               // the letter alone: nothing here takes text
  };
  for (const Schritt& k : schritte) {
    QWidget* ziel = QApplication::focusWidget() ? QApplication::focusWidget() : &s;
    QTest::keyClick(ziel, k.taste, k.mod);
    EXPECT_EQ(gruen(s), k.danach) << QKeySequence(k.taste | k.mod).toString().toStdString();
    EXPECT_EQ(s.gewaehlteOption(), k.danach);
    EXPECT_EQ(QApplication::focusWidget(), s.Optionstext(k.danach));
  }
  // Tab leaves the group for the buttons; the arrows still move the lamp there.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_TRUE(QApplication::focusWidget() == s.BtnOk() || QApplication::focusWidget() == s.BtnAbbruch());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(gruen(s), 2);
  // Enter takes the choice.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  EXPECT_EQ(gruen(s), 1);
  QTest::keyClick(s.Optionstext(1), Qt::Key_Return);
  EXPECT_FALSE(s.isVisible());
  EXPECT_EQ(zustand().AskDelMode, 1);
}

TEST_F(Sicherheitsabfragen, DieOptionenTragenIhreBuchstaben) {
  frmSicher s;
  EXPECT_EQ(s.Optionstext(0)->text(), "&Keine Abfrage");
  EXPECT_EQ(s.Optionstext(1)->text(), "&Einmal vor Löschbeginn");
  EXPECT_EQ(s.Optionstext(2)->text(), "&Bei jeder Datei nachfragen");
  EXPECT_EQ(s.BtnOk()->text(), "&Ok");
  EXPECT_EQ(s.BtnAbbruch()->text(), "&Abbruch");
}

}  // namespace
}  // namespace dust
