// SPDX-License-Identifier: GPL-3.0-or-later
// The treemap ("Kacheln") of one directory of a kept tree: each
// subdirectory a tile sized by its bytes, nested while tiles stay readable,
// labelled where the name fits. A click or Enter opens a directory, the
// arrow keys move between the top tiles, Backspace goes back.
#pragma once

#include <QWidget>
#include <vector>

#include "app/analysis/kachelung.h"
#include "app/analysis/verzeichnisbaum.h"

namespace dust {

class Kachelansicht : public QWidget {
  Q_OBJECT
 public:
  explicit Kachelansicht(QWidget* parent = nullptr);

  // Shows the children of `oben` of `baum` (nullptr: nothing). The tree
  // must outlive the view or be replaced first.
  void setzen(const Verzeichnisbaum* baum, Verzeichnisbaum::Index oben);
  Verzeichnisbaum::Index oben() const { return oben_; }

  // The tiles as laid out for the current size, and the one with the
  // keyboard's focus (index into kacheln(), -1 for none).
  const std::vector<Kachel>& kacheln() const { return kacheln_; }
  int aktuelle() const { return aktuelle_; }
  void aktuelleSetzen(int index);
  // The tooltip text of a tile: its path and size.
  QString tipp(int index) const;
  // The label a tile shows ("" when none fits).
  QString beschriftung(int index) const;

  QSize sizeHint() const override { return {640, 420}; }

 signals:
  // The user asked to show this directory (click, Enter).
  void oeffnen(Verzeichnisbaum::Index knoten);
  // Backspace.
  void zurueck();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool event(QEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void auslegen();
  // The tile `index` leads to when opened: a directory, not the shown one.
  bool oeffenbar(int index) const;

  const Verzeichnisbaum* baum_ = nullptr;
  Verzeichnisbaum::Index oben_ = 0;
  std::vector<Kachel> kacheln_;
  int aktuelle_ = -1;
};

}  // namespace dust
