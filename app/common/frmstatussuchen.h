// SPDX-License-Identifier: GPL-3.0-or-later
// The progress window of a search (and of the drive analysis): the directory
// being read, the number found, an animation and the cancel button.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "app/common/anzeige.h"
#include "app/common/fortschrittsfenster.h"

class QLabel;

namespace dust {

class frmStatusSuchen : public Fortschrittsfenster {
  Q_OBJECT
 public:
  explicit frmStatusSuchen(QWidget* parent = nullptr);
  ~frmStatusSuchen() override;

  // The hidden displays handed to the collector as PathDisplay and
  // CountDisplay; the window mirrors them at a bounded rate.
  Anzeige& EDPfad();
  Anzeige& EDCount();
  // The same displays, shared: a run keeps them alive even if the window goes first.
  std::shared_ptr<Anzeige> EDPfadTeilen() const { return edPfad_; }
  std::shared_ptr<Anzeige> EDCountTeilen() const { return edCount_; }

  QLabel* SSPfad() const;
  QLabel* SSText() const;
  QLabel* SSCount() const;

  // The full text of the path display (SSPfad shows it shortened to fit).
  QString pfadText() const;

  // Takes the displays' latest texts at once.
  void spiegeln();
  // The program closes the window: nothing is asked.
  void schliessenDurchProgramm() override;

  // The open progress window, nullptr when none is open.
  static frmStatusSuchen* offen();

 protected:
  void zeitgeberStarten() override;
  void zeitgeberAnhalten() override;

 private:
  void pfadZeigen(const QString& text);

  std::shared_ptr<Anzeige> edPfad_ = std::make_shared<Anzeige>();
  std::shared_ptr<Anzeige> edCount_ = std::make_shared<Anzeige>();
  QLabel* ssPfad_ = nullptr;
  QLabel* ssText_ = nullptr;
  QLabel* ssCount_ = nullptr;
  QTimer* spiegel_ = nullptr;  // mirrors the displays
  QString pfad_;
};

}  // namespace dust
