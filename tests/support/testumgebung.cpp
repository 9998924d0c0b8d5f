#include "tests/support/testumgebung.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QtTest/QTest>

#include "app/shell/einstellungen.h"
#include "app/shell/frmmain.h"
#include "app/shell/hilfsmittel.h"
#include "app/shell/programmzustand.h"

namespace dust::test {

void Testumgebung::SetUp() {
  ASSERT_TRUE(tmp_.isValid());
  setzeEinstellungsdatei(iniPfad());
  zustand() = Programmzustand{};
  AbbruchAngefordert = false;
  LaufAktiv = false;
  meldungsprotokollLeeren();
  // Unanswered boxes in a test are a fault of the test: fail loudly instead of blocking.
  setzeMeldungsbeantworter([](const Meldungsanfrage& a) {
    ADD_FAILURE() << "unexpected message box: " << a.text.toStdString();
    return Antwort::Abbrechen;
  });
  setzeDateiDialogBeantworter([](const QString&, const QString&, int) { return QString(); });
}

void Testumgebung::TearDown() {
  setzeMeldungsbeantworter({});
  setzeDateiDialogBeantworter({});
  setzeEinstellungsdatei(QString());
}

QString Testumgebung::iniPfad() const { return tmp_.path() + QStringLiteral("/dustbane.INI"); }

void Testumgebung::schreibeIni(const QByteArray& inhalt) const {
  QFile f(iniPfad());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(inhalt);
}

QByteArray Testumgebung::leseIni() const {
  QFile f(iniPfad());
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

void Testumgebung::antworteMeldungen(Antwort a) {
  setzeMeldungsbeantworter([a](const Meldungsanfrage&) { return a; });
}
void Testumgebung::antworteMeldungen(Meldungsbeantworter b) { setzeMeldungsbeantworter(std::move(b)); }

void Testumgebung::antworteDateiDialog(const QString& pfad) {
  setzeDateiDialogBeantworter([pfad](const QString&, const QString&, int) { return pfad; });
}

void MitHauptfenster::SetUp() {
  Testumgebung::SetUp();
  haupt = std::make_unique<frmMain>();
  haupt->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(haupt.get()));
}

void MitHauptfenster::TearDown() {
  haupt.reset();
  Testumgebung::TearDown();
}

void ereignisseVerarbeiten(int ms) {
  QDeadlineTimer ende(ms);
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (ms > 0) QThread::msleep(1);
  } while (!ende.hasExpired());
}

bool warteBis(const std::function<bool()>& bedingung, int ms) {
  QDeadlineTimer ende(ms);
  while (!bedingung()) {
    if (ende.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace dust::test
