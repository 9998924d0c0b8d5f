// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/jobs/auftrag.h"

#include <QThread>
#include <vector>

namespace dust {

namespace {
// Runs one piece of work on its own thread and carries its reports to the job object's thread as
// queued calls. starten() claims the program-wide slot; beendet() gives it back after fertig() and
// then runs the actions that nachLauf() put off. Slot and list have no lock, so starten(),
// beendet() and nachLauf() belong on the window thread. The flags that the work waits on are
// changed under m_, and antwortDa_ is notified after each change that can end a wait.
Auftrag*& aktiv() {
  static Auftrag* a = nullptr;
  return a;
}
std::vector<std::function<void()>>& nachLaufAktionen() {
  static std::vector<std::function<void()>> v;
  return v;
}
void nachLaufAusfuehren() {
  auto aktionen = std::move(nachLaufAktionen());
  // Emptied before the first action runs, so an action that queues another one does not alter the
  // vector being walked.
  nachLaufAktionen().clear();
  for (auto& a : aktionen) a();
}
}  // namespace

Auftrag::Auftrag(QObject* parent) : QObject(parent) {}

Auftrag::~Auftrag() {
  if (faden_) {
    if (!faden_->isFinished()) abbrechen();
    {
      std::lock_guard<std::mutex> l(m_);
      // The wait below blocks this thread, so no answer or receipt could arrive; this flag frees
      // work sitting in fragen() or meldenUndAbwarten().
      verlassen_ = true;
    }
    antwortDa_.notify_all();
    faden_->wait();
    delete faden_;
  }
  // A queued beendet() is dropped with this object, so the slot must be given back here.
  if (aktiv() == this) {
    aktiv() = nullptr;
    nachLaufAusfuehren();
  }
}

bool Auftrag::starten(Arbeit arbeit) {
  // faden_ is not reset after a run, which makes each job usable once.
  if (aktiv() || faden_) return false;
  aktiv() = this;
  laeuft_ = true;
  faden_ = QThread::create([this, arbeit = std::move(arbeit)] {
    arbeit(*this);
    // Its cancel concerns its work only: a collector's cancel is the
    // library's, and a later cancel must not reach the next job's walk.
    std::lock_guard<std::mutex> l(m_);
    abbruchAktion_ = nullptr;
  });
  // Delivered after everything the work reported: one queue, in order.
  connect(faden_, &QThread::finished, this, &Auftrag::beendet, Qt::QueuedConnection);
  faden_->start();
  return true;
}

void Auftrag::beendet() {
  if (!losgelassen_) emit fertig();
  laeuft_ = false;
  if (aktiv() == this) {
    aktiv() = nullptr;
    nachLaufAusfuehren();
  }
  if (losgelassen_) deleteLater();
}

void Auftrag::abbrechen() {
  std::function<void()> aktion;
  {
    std::lock_guard<std::mutex> l(m_);
    if (abbruch_.exchange(true)) return;
    aktion = abbruchAktion_;
  }
  antwortDa_.notify_all();
  // Called without m_, which is not recursive: the action may call back into the job.
  if (aktion) aktion();
}

void Auftrag::loslassen() {
  abbrechen();
  {
    std::lock_guard<std::mutex> l(m_);
    verlassen_ = true;
  }
  antwortDa_.notify_all();
  losgelassen_ = true;
  // Cuts only connections this job sends on; the thread's finished signal still reaches beendet(),
  // which then deletes the job.
  disconnect(this, nullptr, nullptr, nullptr);
  // Without a parent, the owner's destruction no longer deletes the job and so does not wait for
  // its thread.
  setParent(nullptr);
  if (!laeuft_) deleteLater();
}

void Auftrag::besitzerWeg() {
  if (laeuft_) loslassen();
  else deleteLater();
}

void Auftrag::beimAbbruch(std::function<void()> aktion) {
  bool schon;
  {
    std::lock_guard<std::mutex> l(m_);
    if (faden_ && faden_->isFinished()) return;  // the work is over
    abbruchAktion_ = aktion;
    schon = abbruch_;
  }
  if (schon && aktion) aktion();
}

void Auftrag::imFensterfaden(std::function<void()> aktion) {
  QMetaObject::invokeMethod(this, std::move(aktion), Qt::QueuedConnection);
}

void Auftrag::melden(const QString& text, qint64 zahl) {
  imFensterfaden([this, text, zahl] { emit fortschritt(text, zahl); });
}

int Auftrag::fragen(const Frage& f, int beiAbbruch) {
  std::unique_lock<std::mutex> l(m_);
  // Not while the user is asked whether to cancel: one question at a time.
  antwortDa_.wait(l, [this] { return !angehalten_ || verlassen_; });
  if (verlassen_) return beiAbbruch;
  // Set before the question is queued, because beantworten() drops an answer while no question is
  // open.
  frageOffen_ = true;
  beantwortet_ = false;
  l.unlock();
  imFensterfaden([this, f] { emit frage(f); });
  l.lock();
  // A cancel alone does not end this wait; only an answer or letting go does.
  antwortDa_.wait(l, [this] { return beantwortet_ || verlassen_; });
  frageOffen_ = false;
  return beantwortet_ ? antwort_ : beiAbbruch;
}

void Auftrag::meldenUndAbwarten(const QString& text, qint64 zahl) {
  {
    std::lock_guard<std::mutex> l(m_);
    if (verlassen_) return;
    // Cleared before queueing, so a receipt from an earlier report cannot end this wait.
    quittiert_ = false;
  }
  // Queued behind the display; from there once more behind whatever came
  // in while it was shown, so that input pending then is served first.
  imFensterfaden([this, text, zahl] {
        emit fortschritt(text, zahl);
        QMetaObject::invokeMethod(
            this,
            [this] {
              {
                std::lock_guard<std::mutex> l(m_);
                quittiert_ = true;
              }
              antwortDa_.notify_all();
            },
            Qt::QueuedConnection);
      });
  std::unique_lock<std::mutex> l(m_);
  antwortDa_.wait(l, [this] { return quittiert_ || verlassen_; });
}

void Auftrag::anhalten() {
  std::lock_guard<std::mutex> l(m_);
  angehalten_ = true;
}

void Auftrag::fortsetzen() {
  {
    std::lock_guard<std::mutex> l(m_);
    angehalten_ = false;
  }
  antwortDa_.notify_all();
}

void Auftrag::haltepunkt() {
  std::unique_lock<std::mutex> l(m_);
  antwortDa_.wait(l, [this] { return !angehalten_ || verlassen_ || abbruch_; });
}

void Auftrag::beantworten(int antwort) {
  {
    std::lock_guard<std::mutex> l(m_);
    if (!frageOffen_) return;
    antwort_ = antwort;
    beantwortet_ = true;
  }
  antwortDa_.notify_all();
}

Auftrag* Auftrag::aktiver() { return aktiv(); }

void Auftrag::aktivenAbbrechen() {
  if (Auftrag* a = aktiv()) a->abbrechen();
}

void Auftrag::nachLauf(std::function<void()> aktion) {
  if (!aktiv()) {
    aktion();
    return;
  }
  nachLaufAktionen().push_back(std::move(aktion));
}

}  // namespace dust
