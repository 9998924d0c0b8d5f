// SPDX-License-Identifier: GPL-3.0-or-later
// The progress window of a delete run: the file being processed, its
// position, an animation and the cancel button.
#pragma once

#include "app/common/fortschrittsfenster.h"

class QLabel;

namespace dust {

class frmStatusLoeschen : public Fortschrittsfenster {
  Q_OBJECT
 public:
  explicit frmStatusLoeschen(QWidget* parent = nullptr);
  ~frmStatusLoeschen() override;

  // The file being processed: its name and its position in the list.
  void zeigeDatei(const QString& name, std::size_t position);

  QLabel* SSDateiname() const { return ssDateiname_; }
  QLabel* Panel3D1() const { return panel3D1_; }
  QLabel* SSNr() const { return ssNr_; }
  // The full name last shown (the panel may shorten it).
  QString dateiname() const { return name_; }

 private:
  QLabel* ssDateiname_ = nullptr;
  QLabel* panel3D1_ = nullptr;
  QLabel* ssNr_ = nullptr;
  QString name_;
};

}  // namespace dust
