// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/lists/laufsteuerung.h"

#include "app/common/frmstatussuchen.h"
#include "app/jobs/auftrag.h"
#include "app/lists/frmtabelle.h"

namespace dust {

// Ties a job to its list window: the job's end reaches beendet() through a connection that dies
// with this object, and the destructor detaches a job still there before closing the progress
// window.
Laufsteuerung::Laufsteuerung(frmTabelle& fenster, QPointer<frmStatusSuchen> status)
    : QObject(&fenster), fenster_(fenster), status_(std::move(status)), job_(new Auftrag()) {
  connect(job_, &Auftrag::fertig, this, [this] { beendet(); });
}

Laufsteuerung::~Laufsteuerung() {
  if (job_) job_->besitzerWeg();
  statusSchliessen();
}

void Laufsteuerung::statusSchliessen() {
  if (!status_) return;
  status_->schliessenDurchProgramm();
  delete status_.data();
}

}  // namespace dust
