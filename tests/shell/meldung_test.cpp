/*
 * Puts real message boxes on the screen and inspects them from a repeating timer, since the call
 * to Meldung returns only once the box has been answered. The timer callback waits for the modal
 * QMessageBox, copies what the test needs into locals and clicks Ok; the assertions after the call
 * then compare those locals. Both tests first install an empty answerer and empty the message log
 * at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "app/shell/frmmain.h"
#include "app/shell/meldung.h"
#include "tests/support/testumgebung.h"

namespace dust {
namespace {

TEST(Meldung, DasFensterIstBreitGenugFuerSeinenTitel) {
  setzeMeldungsbeantworter({});
  const QString titel = QStringLiteral("Dustbane! – ein recht langer Titel für eine kurze Meldung");
  int breite = 0, noetig = 0;
  QString gezeigt;
  QTimer takt;
  // Ticks that find no modal QMessageBox yet simply return. The first that finds one stops the
  // timer, so the box is read and clicked once.
  QObject::connect(&takt, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    takt.stop();
    breite = box->width();
    noetig = box->fontMetrics().horizontalAdvance(titel) +
             4 * box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
    gezeigt = box->windowTitle();
    box->button(QMessageBox::Ok)->click();
  });
  takt.start(10);
  EXPECT_EQ(Meldung(QStringLiteral("1 Datei gelöscht!"), MeldungSymbol::Keines, MeldungKnoepfe::Ok, titel),
            Antwort::Ok);
  EXPECT_EQ(gezeigt, titel);
  EXPECT_GE(breite, noetig);
  meldungsprotokollLeeren();
}

// Right after a run's progress window has closed no window is active; the box
// still belongs to the main window (and is centred over it), not to the screen.
class MeldungOhneAktivesFenster : public test::MitHauptfenster {};

TEST_F(MeldungOhneAktivesFenster, GehoertZumHauptfenster) {
  setzeMeldungsbeantworter({});
  QApplication::setActiveWindow(nullptr);
  ASSERT_EQ(QApplication::activeWindow(), nullptr);
  EXPECT_EQ(Dialogeltern(), haupt.get());
  QWidget* eltern = nullptr;
  QTimer takt;
  QObject::connect(&takt, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    takt.stop();
    // Taken before the click, while the box is still up.
    eltern = box->parentWidget();
    box->button(QMessageBox::Ok)->click();
  });
  takt.start(10);
  Meldung(QStringLiteral("Die Liste ist voll."), MeldungSymbol::Information, MeldungKnoepfe::Ok);
  EXPECT_EQ(eltern, haupt.get());
  haupt->hide();
  QApplication::setActiveWindow(nullptr);
  EXPECT_EQ(Dialogeltern(), nullptr);  // no visible main window: the screen's centre
  meldungsprotokollLeeren();
}

}  // namespace
}  // namespace dust
