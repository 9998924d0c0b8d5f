// SPDX-License-Identifier: GPL-3.0-or-later
// One way to run long work off the window thread. A job runs its work on a
// thread of its own; what it reports (progress, questions to the user, its
// end) reaches the window thread as queued signals, in the order it was
// reported. A question blocks the job's thread only, until the window
// thread answers it or the job's owner lets go. At most one job runs at a time
// in the whole program: the collectors support one run, and a delete run
// must not overlap another run.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class QThread;

namespace dust {

// A question of a job to the user. `symbol` and `knoepfe` mean what the asking
// run says (the message service's icon and buttons); `bezug` names what it is
// about, e.g. a row (-1: nothing).
struct Frage {
  QString text;
  int symbol = 0;
  int knoepfe = 0;
  qint64 bezug = -1;
};

}  // namespace dust

Q_DECLARE_METATYPE(dust::Frage)

namespace dust {

class Auftrag : public QObject {
  Q_OBJECT
 public:
  using Arbeit = std::function<void(Auftrag&)>;

  explicit Auftrag(QObject* parent = nullptr);
  // Cancels a job still running and waits for its thread.
  ~Auftrag() override;

  // Starts `arbeit` on the job's thread. Refused (false, nothing started)
  // while any job of the program runs, or when this one ran already.
  bool starten(Arbeit arbeit);
  // Cancels (any thread, any number of times): the cancel action runs once,
  // the work sees abgebrochen() and ends at its next check. A question that
  // is open still gets its answer.
  void abbrechen();
  // Holds the work at its next haltepunkt() until fortsetzen() or a cancel:
  // while the user is asked whether to cancel, nothing more is done.
  void anhalten();
  void fortsetzen();
  bool abgebrochen() const { return abbruch_.load(std::memory_order_relaxed); }
  // Started and its end not yet delivered.
  bool laeuft() const { return laeuft_; }

  // The owner lets go (e.g. its window closes): the job is cancelled, an open
  // question is answered with its cancel answer, and the job deletes itself
  // once its thread has ended; nothing it reports reaches anybody any more.
  void loslassen();
  // The owner goes: a running job is let go, an ended one deleted later.
  void besitzerWeg();

  // --- on the job's thread ---
  // Reports progress: `text` and `zahl` mean what the run says.
  void melden(const QString& text, qint64 zahl);
  // The same, and waits until the window thread has shown it and served the
  // input that was pending then (a cancel clicked meanwhile is seen next).
  void meldenUndAbwarten(const QString& text, qint64 zahl);
  // Asks the window thread and waits for beantworten(); returns `beiAbbruch`
  // when the owner let go of the job. A held job asks once it goes on.
  int fragen(const Frage& frage, int beiAbbruch);
  // Waits while the job is held (anhalten()); returns at once otherwise.
  void haltepunkt();
  // Runs `aktion` when the job is cancelled (at once when it was already),
  // on the thread that cancels: e.g. the collector's own cancel. Any thread,
  // also before starten(); replaced by the next call ({} removes it).
  void beimAbbruch(std::function<void()> aktion);

  // The running job of the program, nullptr when none runs.
  static Auftrag* aktiver();
  // Cancels the running job, if any.
  static void aktivenAbbrechen();
  // Runs `aktion` once no job runs any more (at once when none runs): the
  // exit procedure cannot tear windows down under a running job.
  static void nachLauf(std::function<void()> aktion);

 public slots:
  // The window thread's answer to the open question.
  void beantworten(int antwort);

 protected:
  // Runs `aktion` on the window thread, queued behind everything reported
  // before: the job's signals are emitted there, whoever receives them.
  void imFensterfaden(std::function<void()> aktion);

 signals:
  void fortschritt(const QString& text, qint64 zahl);
  void frage(const dust::Frage& frage);
  // The work has returned; everything it reported before has been delivered.
  // The job still counts as running while this is handled.
  void fertig();

 private:
  void beendet();

  QThread* faden_ = nullptr;
  bool laeuft_ = false;
  bool losgelassen_ = false;
  std::atomic<bool> abbruch_{false};
  std::mutex m_;
  std::condition_variable antwortDa_;
  bool verlassen_ = false;
  bool angehalten_ = false;
  bool quittiert_ = false;
  bool frageOffen_ = false;
  bool beantwortet_ = false;
  int antwort_ = 0;
  std::function<void()> abbruchAktion_;
};

}  // namespace dust
