// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/testumgebung.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QThread>
#include <QtTest/QTest>

#include "app/common/einstellungen.h"
#include "app/shell/frmmain.h"
#include "app/common/hilfsmittel.h"
#include "app/common/programmzustand.h"
#include "app/jobs/auftrag.h"

namespace dust::test {

// Gives a test its own settings file and cache directory and answers the program's message and
// file dialogs through responders, which TearDown takes away again. A second fixture adds a shown
// main window on top. The free functions serve the event loop until a time, a condition or the end
// of the running job is reached, each with a limit so that a test cannot wait forever.
// Lauffesthalter builds on them: its job asks a question and stays in it until beenden() answers.
void Testumgebung::SetUp() {
  ASSERT_TRUE(tmp_.isValid());
  setzeEinstellungsdatei(iniPfad());
  // Copies of in-place saves go to the test's own cache, never the user's.
  cache_.emplace("XDG_CACHE_HOME", QFile::encodeName(tmp_.path() + QStringLiteral("/cache")));
  // This state is reached through a global function, so what an earlier test left in it would
  // otherwise carry over.
  zustand() = Programmzustand{};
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
  cache_.reset();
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
  // The window goes first, while the settings file and the responders it may use on closing are
  // still in place.
  haupt.reset();
  Testumgebung::TearDown();
}

void echtenDateidialogPruefen(const QString& verzeichnis, int zeilen, const std::function<void()>& oeffnen,
                              const std::function<void(QFileDialog&)>& pruefen) {
  QTemporaryDir qtEinstellungen;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qtEinstellungen.path());
  QTimer takt;
  bool gesehen = false;
  QObject::connect(&takt, &QTimer::timeout, [&] {
    auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dlg || gesehen) return;
    gesehen = true;
    // The waits below and pruefen can run events while this callback is still active; without the
    // stop, the timer would tick again inside it.
    takt.stop();
    auto* ansicht = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* modell = dlg->findChild<QFileSystemModel*>();
    EXPECT_TRUE(ansicht && modell);
    if (ansicht && modell) {
      EXPECT_TRUE(warteBis([&] {
        const QModelIndex wurzel = modell->index(verzeichnis);
        if (modell->rowCount(wurzel) < zeilen) return false;
        // Column 3 of QFileSystemModel is the modification date. The model fills in names and
        // details in the background, so enough rows alone do not mean that the details have
        // arrived.
        for (int z = 0; z < modell->rowCount(wurzel); ++z)
          if (modell->data(modell->index(z, 3, wurzel)).toString().isEmpty()) return false;
        return true;
      }));
      ereignisseVerarbeiten(200);  // laid out
    }
    pruefen(*dlg);
    dlg->reject();
  });
  // Started before oeffnen(), because that call returns only when the dialog has ended.
  takt.start(20);
  setzeDateiDialogBeantworter({});
  oeffnen();
  EXPECT_TRUE(gesehen) << "no file dialog";
  // The settings path goes back before qtEinstellungen leaves scope and deletes its directory.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

void ereignisseVerarbeiten(int ms) {
  QDeadlineTimer ende(ms);
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (ms > 0) QThread::msleep(1);
  } while (!ende.hasExpired());
}

void laufAbwarten(int ms) {
  if (!Auftrag::aktiver()) return;
  QEventLoop schleife;
  QTimer frist;
  frist.setSingleShot(true);
  QObject::connect(&frist, &QTimer::timeout, &schleife, [&] {
    ADD_FAILURE() << "the run did not end within " << ms << " ms";
    schleife.quit();
  });
  // Checked after every event: the job's end is one queued call among others.
  QTimer takt;
  QObject::connect(&takt, &QTimer::timeout, &schleife, [&] {
    if (!Auftrag::aktiver()) schleife.quit();
  });
  frist.start(ms);
  takt.start(1);
  schleife.exec();
}

Lauffesthalter::Lauffesthalter(std::function<void()> beimAbbruch) : job_(std::make_unique<Auftrag>()) {
  // Connected before the start, so the question cannot be missed. With the job as context object,
  // gefragt_ is set in the thread the job object lives in, whichever thread emits the signal.
  QObject::connect(job_.get(), &Auftrag::frage, job_.get(), [this] { gefragt_ = true; });
  job_->beimAbbruch(std::move(beimAbbruch));
  gestartet_ = job_->starten([](Auftrag& a) {
    a.fragen({}, 0);  // held here until beenden() answers
  });
}

Lauffesthalter::~Lauffesthalter() {
  if (gestartet_ && job_->laeuft()) beenden();
}

void Lauffesthalter::beenden() {
  if (!gestartet_) return;
  // The answer must follow the question: the job may not have reached fragen() yet when this is
  // called.
  EXPECT_TRUE(warteBis([this] { return gefragt_; }));
  job_->beantworten(0);
  laufAbwarten();
}

bool warteBis(const std::function<bool()>& bedingung, int ms) {
  QDeadlineTimer ende(ms);
  // The condition is tested before the deadline, so one that came true during the last round of
  // events still counts.
  while (!bedingung()) {
    if (ende.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace dust::test
