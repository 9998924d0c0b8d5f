// SPDX-License-Identifier: GPL-3.0-or-later
// The job runner: what a job reports reaches the window thread as queued
// signals in order, a question holds only the job's thread, a cancel reaches
// the work and its own cancel action, and only one job runs at a time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "app/jobs/auftrag.h"
#include "app/common/programmzustand.h"
#include "tests/support/testumgebung.h"

namespace dust {
namespace {

class AuftragTest : public test::Testumgebung {};

TEST_F(AuftragTest, FortschrittFrageAbbruchUndEndeKommenAlsSignaleImFensterfaden) {
  QThread* fensterfaden = QThread::currentThread();
  Auftrag job;
  std::vector<std::string> folge;  // what the window thread saw, in order
  bool alleImFensterfaden = true;
  auto merken = [&](const std::string& was) {
    alleImFensterfaden = alleImFensterfaden && QThread::currentThread() == fensterfaden;
    folge.push_back(was);
  };
  QObject::connect(&job, &Auftrag::fortschritt, [&](const QString& text, qint64 zahl) {
    merken("fortschritt " + text.toStdString() + " " + std::to_string(zahl));
  });
  QObject::connect(&job, &Auftrag::frage, [&](const Frage& f) {
    merken("frage " + f.text.toStdString() + " " + std::to_string(f.bezug));
    // Answered later from the loop, not inside the signal: the job waits.
    QMetaObject::invokeMethod(&job, [&] { job.beantworten(7); }, Qt::QueuedConnection);
  });
  QObject::connect(&job, &Auftrag::fertig, [&] {
    merken("fertig");
    EXPECT_TRUE(job.laeuft()) << "the job counts as running while its end is handled";
  });

  std::atomic<bool> imArbeitsfaden{false};
  std::atomic<int> antwort{0}, abbruchAktionen{0};
  std::atomic<bool> abbruchGesehen{false};
  ASSERT_TRUE(job.starten([&](Auftrag& a) {
    imArbeitsfaden = QThread::currentThread() != fensterfaden;
    a.melden(QStringLiteral("eins"), 1);
    a.meldenUndAbwarten(QStringLiteral("zwei"), 2);
    antwort = a.fragen({QStringLiteral("weiter?"), 0, 0, 5}, -1);
    a.beimAbbruch([&] { ++abbruchAktionen; });
    a.melden(QStringLiteral("wartet"), 3);
    // Runs until the window thread cancels it; the cancel action wakes nobody here.
    while (!a.abgebrochen()) QThread::yieldCurrentThread();
    abbruchGesehen = true;
    a.melden(QStringLiteral("ende"), 4);
  }));
  EXPECT_TRUE(job.laeuft());
  EXPECT_EQ(Auftrag::aktiver(), &job);
  // Nothing is delivered inside starten(): only the event loop brings it.
  EXPECT_TRUE(folge.empty());
  ASSERT_TRUE(test::warteBis([&] { return !folge.empty() && folge.back() == "fortschritt wartet 3"; }));
  job.abbrechen();
  job.abbrechen();  // once is enough
  test::laufAbwarten();

  EXPECT_TRUE(imArbeitsfaden);
  EXPECT_TRUE(alleImFensterfaden);
  EXPECT_EQ(folge, (std::vector<std::string>{"fortschritt eins 1", "fortschritt zwei 2", "frage weiter? 5",
                                             "fortschritt wartet 3", "fortschritt ende 4", "fertig"}));
  EXPECT_EQ(antwort, 7);
  EXPECT_EQ(abbruchAktionen, 1);
  EXPECT_TRUE(abbruchGesehen);
  EXPECT_FALSE(job.laeuft());
  EXPECT_EQ(Auftrag::aktiver(), nullptr);
}

TEST_F(AuftragTest, EinZweiterLaufStartetNichtSolangeEinerLaeuft) {
  Auftrag erster, zweiter;
  QObject::connect(&erster, &Auftrag::frage, [] {});  // left open until the owner lets go
  std::atomic<int> antwort{0};
  ASSERT_TRUE(erster.starten([&](Auftrag& a) { antwort = a.fragen({QStringLiteral("?"), 0, 0, -1}, -1); }));
  std::atomic<bool> zweiterLief{false};
  EXPECT_FALSE(zweiter.starten([&](Auftrag&) { zweiterLief = true; }));
  EXPECT_TRUE(EinLaufAktiv());
  bool danach = false;
  Auftrag::nachLauf([&] { danach = true; });
  EXPECT_FALSE(danach);

  // A cancel does not take the open question away from the user ...
  erster.abbrechen();
  test::ereignisseVerarbeiten(20);
  EXPECT_TRUE(erster.laeuft());
  // ... the answer ends it.
  erster.beantworten(3);
  test::laufAbwarten();
  EXPECT_EQ(antwort, 3);
  EXPECT_TRUE(danach);
  EXPECT_FALSE(EinLaufAktiv());

  // A job runs once; another may start now.
  EXPECT_FALSE(erster.starten([](Auftrag&) {}));
  EXPECT_TRUE(zweiter.starten([&](Auftrag&) { zweiterLief = true; }));
  test::laufAbwarten();
  EXPECT_TRUE(zweiterLief);
}

TEST_F(AuftragTest, EinAngehaltenerLaufWartetBisZurAntwortEinLosgelassenerGehtVonSelbst) {
  auto* job = new Auftrag;
  QPointer<Auftrag> wache(job);
  std::atomic<int> schritte{0};
  std::atomic<int> antwort{0};
  std::promise<void> angehalten;
  job->anhalten();
  ASSERT_TRUE(job->starten([&](Auftrag& a) {
    a.haltepunkt();
    ++schritte;
    angehalten.get_future().wait();  // until the test has held it again
    antwort = a.fragen({QStringLiteral("?"), 0, 0, -1}, -1);
  }));
  test::ereignisseVerarbeiten(30);
  EXPECT_EQ(schritte, 0) << "held at its check point";
  job->fortsetzen();
  ASSERT_TRUE(test::warteBis([&] { return schritte == 1; }));
  // Held again before it asks: the question waits for the user's decision.
  bool gefragt = false;
  QObject::connect(job, &Auftrag::frage, job, [&] { gefragt = true; });
  job->anhalten();
  angehalten.set_value();
  test::ereignisseVerarbeiten(30);
  EXPECT_FALSE(gefragt) << "no second question while the cancel question is open";
  job->fortsetzen();
  ASSERT_TRUE(test::warteBis([&] { return gefragt; }));
  // Its owner goes while the question is open: the question ends with its
  // cancel answer and the job deletes itself.
  job->loslassen();
  test::laufAbwarten();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(antwort, -1);
  EXPECT_TRUE(wache.isNull());
}

// A job's cancel action belongs to its work: once the work is over, neither
// a late cancel nor the job's end reaches anything (a collector's cancel is
// the library's and would stop the next job's walk).
TEST_F(AuftragTest, EinBeendeterLaufBrichtDenNaechstenNichtAb) {
  int ersteAbbrueche = 0;
  auto* erster = new Auftrag;
  erster->beimAbbruch([&] { ++ersteAbbrueche; });
  ASSERT_TRUE(erster->starten([](Auftrag&) {}));
  test::laufAbwarten();

  Auftrag zweiter;
  QObject::connect(&zweiter, &Auftrag::frage, &zweiter, [&] { zweiter.beantworten(1); });
  std::atomic<int> antwort{0};
  ASSERT_TRUE(zweiter.starten([&](Auftrag& a) { antwort = a.fragen({}, -1); }));
  erster->abbrechen();
  delete erster;  // goes while the second runs
  test::laufAbwarten();
  EXPECT_EQ(ersteAbbrueche, 0);
  EXPECT_FALSE(zweiter.abgebrochen());
  EXPECT_EQ(antwort, 1);
}

}  // namespace
}  // namespace dust
