#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "app/shell/meldung.h"

namespace dust {
namespace {

TEST(Meldung, DasFensterIstBreitGenugFuerSeinenTitel) {
  setzeMeldungsbeantworter({});
  const QString titel = QStringLiteral("Dustbane! – ein recht langer Titel für eine kurze Meldung");
  int breite = 0, noetig = 0;
  QString gezeigt;
  QTimer takt;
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

}  // namespace
}  // namespace dust
