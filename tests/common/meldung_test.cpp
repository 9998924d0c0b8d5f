// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <functional>

#include "app/shell/frmmain.h"
#include "app/common/meldung.h"
#include "tests/support/testumgebung.h"

namespace dust {
namespace {

// Shows the real box (no responder): once it is up, `pruefen` looks at it and
// its Ok button is clicked.
Antwort echteMeldung(const QString& text, MeldungSymbol symbol, const QString& titel,
                     const std::function<void(QMessageBox&)>& pruefen) {
  setzeMeldungsbeantworter({});
  QTimer takt;
  QObject::connect(&takt, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    takt.stop();
    pruefen(*box);
    box->button(QMessageBox::Ok)->click();
  });
  takt.start(10);
  return Meldung(text, symbol, MeldungKnoepfe::Ok, titel);
}

TEST(Meldung, DasFensterIstBreitGenugFuerSeinenTitel) {
  const QString titel = QStringLiteral("Dustbane! – ein recht langer Titel für eine kurze Meldung");
  int breite = 0, noetig = 0;
  QString gezeigt;
  EXPECT_EQ(echteMeldung(QStringLiteral("1 Datei gelöscht!"), MeldungSymbol::Keines, titel,
                         [&](QMessageBox& box) {
                           breite = box.width();
                           noetig = box.fontMetrics().horizontalAdvance(titel) +
                                    4 * box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
                           gezeigt = box.windowTitle();
                         }),
            Antwort::Ok);
  EXPECT_EQ(gezeigt, titel);
  EXPECT_GE(breite, noetig);
  meldungsprotokollLeeren();
}

// Right after a run's progress window has closed no window is active; the box
// still belongs to the main window (and is centred over it), not to the screen.
class MeldungOhneAktivesFenster : public test::MitHauptfenster {};

TEST_F(MeldungOhneAktivesFenster, GehoertZumHauptfenster) {
  QApplication::setActiveWindow(nullptr);
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  EXPECT_EQ(Dialogeltern(), haupt.get());
  QWidget* eltern = nullptr;
  echteMeldung(QStringLiteral("Die Liste ist voll."), MeldungSymbol::Information, kProgrammTitel,
               [&](QMessageBox& box) { eltern = box.parentWidget(); });
  EXPECT_EQ(eltern, haupt.get());
  haupt->hide();
  QApplication::setActiveWindow(nullptr);
  EXPECT_EQ(Dialogeltern(), nullptr);  // no visible main window: the screen's centre
  meldungsprotokollLeeren();
}

}  // namespace
}  // namespace dust
