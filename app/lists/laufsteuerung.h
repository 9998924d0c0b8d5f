// SPDX-License-Identifier: GPL-3.0-or-later
// What a run started from a list window shares: the window it belongs to,
// its job and the progress window that shows it.
#pragma once

#include <QObject>
#include <QPointer>

namespace dust {
class Auftrag;
class frmStatusSuchen;
class frmTabelle;

// Owned by the list window (its parent): a window closed mid-run lets go of
// the job and closes the progress window. beendet() runs on the window thread
// once the job has ended.
class Laufsteuerung : public QObject {
 public:
  Laufsteuerung(frmTabelle& fenster, QPointer<frmStatusSuchen> status);
  ~Laufsteuerung() override;

  // Starts the job; false when another job runs.
  virtual bool starten() = 0;

 protected:
  virtual void beendet() = 0;
  // Closes the progress window, if it is still there.
  void statusSchliessen();

  frmTabelle& fenster_;
  QPointer<frmStatusSuchen> status_;
  QPointer<Auftrag> job_;
};

}  // namespace dust
