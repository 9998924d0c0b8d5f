// SPDX-License-Identifier: GPL-3.0-or-later
// The delete run of a result list window.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstddef>
#include <memory>
#include <vector>

#include "app/jobs/auftrag.h"

namespace dust {
class frmTabelle;
class frmStatusLoeschen;

// Starts deleting the selected rows (or all) with the confirmation mode
// AskDelMode; returns once the run is under way (or was refused or declined).
// The files are removed on the run's own thread; the window thread shows the
// progress, asks, and takes the processed rows out of the list. Nothing starts
// while another run is going on.
void Loeschlauf(frmTabelle& fenster);

// "Bearbeiten → Rückgängig: Papierkorb": the files that the last delete run
// moved to the trash go back, each to its own path (never over an entry that
// took it since), found by the trash entries that run made; their rows come
// back into its list (a new list when it is gone). One message says what
// came back and what stayed, and why. Possible while that run's entries are
// known and no run is going on.
bool PapierkorbRueckgaengigMoeglich();
void PapierkorbRueckgaengig();

// The job of a delete run: besides progress and questions it reports the
// rows it has processed, which leave the list together.
class Loeschauftrag : public Auftrag {
  Q_OBJECT
 public:
  using Auftrag::Auftrag;
  // On the job's thread: these rows are done.
  void zeilenMelden(std::vector<std::size_t> positionen) {
    imFensterfaden([this, p = std::move(positionen)] { emit entfernt(p); });
  }
 signals:
  void entfernt(const std::vector<std::size_t>& positionen);
};

struct Loeschdaten;

// One delete run of a list window, owned by it: closing the window ends the
// run (the job is cancelled and goes by itself once its thread is done).
class Loeschsteuerung : public QObject {
  Q_OBJECT
 public:
  Loeschsteuerung(frmTabelle& fenster, std::shared_ptr<Loeschdaten> daten);
  ~Loeschsteuerung() override;
  bool starten();
  Loeschauftrag* auftrag() const { return auftrag_; }

 private:
  void beendet();

  frmTabelle& fenster_;
  std::shared_ptr<Loeschdaten> daten_;
  QPointer<Loeschauftrag> auftrag_;
  QPointer<frmStatusLoeschen> status_;
};

}  // namespace dust
