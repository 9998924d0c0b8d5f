// SPDX-License-Identifier: GPL-3.0-or-later
// The splash window shown while the program starts.
#pragma once

#include <QWidget>

class QLabel;

namespace dust {

class frmStart : public QWidget {
  Q_OBJECT
 public:
  explicit frmStart(QWidget* parent = nullptr);
  QString titel() const;

 private:
  QLabel* ssTitel_ = nullptr;
};

// Position of a window w × h on a screen of sw × sh (twips): centred
// horizontally, at a third of the free height.
QPoint Startposition(int sw, int sh, int w, int h);

}  // namespace dust
