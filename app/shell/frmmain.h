// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: MDI frame with menus, toolbar and status bar.
#pragma once

#include <QMainWindow>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QStringList>
#include <functional>

#include "app/common/hauptfenster.h"

class QMdiArea;
class QMenu;
class QAction;
class QMdiSubWindow;

namespace dust {

class frmTabelle;

// Toolbar and status bar geometry for a main window W twips wide (all twips).
struct HauptLayout {
  int statusLinksLinks = 50, statusLinksBreite = 0;
  int statusRechtsLinks = 0, statusRechtsBreite = 3000;
  int hilfeLinks = 0, beendenLinks = 0;
  // The three buttons left of help: shown or hidden.
  bool oeffnenSichtbar = true, speichernSichtbar = true, suchenSichtbar = true;
};
HauptLayout berechneHauptLayout(int breiteTwips);

// The window arrangements of "&Fenster": overlapping (cascaded), one above
// the other, side by side (each over the whole free area), and the minimised
// children lined up along the bottom.
enum class Anordnung { Ueberlappend, Uebereinander, Nebeneinander, Symbole };
void FensterAnordnen(QMdiArea* mdi, Anordnung art);
// The rectangles of n windows tiled in `bereich`, in order.
QList<QRect> Kachelrechtecke(const QRect& bereich, int n, bool uebereinander);

class frmMain : public QMainWindow, public Hauptfenster {
  Q_OBJECT
 public:
  explicit frmMain(QWidget* parent = nullptr);
  ~frmMain() override;

  // The one main window of the program (nullptr before it exists).
  static frmMain* instanz();

  // Enables/disables "Speichern &unter", "&Drucken" and the "&Bearbeiten" menu.
  void ListenBefehle(bool an) override;
  bool listenBefehleAn() const;
  // Right status pane.
  void StatusSumme(const QString& text) override;
  void StatusHilfe(const QString& text) override;
  QString statusSummeText() const;
  // Left status pane (the menu help texts).
  QString statusHilfeText() const;

  // Opens a new analysis window of the given kind in the first free slot.
  void NeueAnalyse(int art) override;

  // "&Öffnen" once the file is chosen: a file without a list signature is
  // refused with "Keine gültige Datei !" (followed by its name on a line of
  // its own when `nennen`: one of several files), else it opens in a new list window.
  void ListendateiOeffnen(const QString& datei, bool nennen = false);
  // Files named on the command line or dropped on the window: each opens as
  // if chosen in the "&Öffnen" dialog (relative names from the current
  // directory), in order, each in its own window.
  void ListendateienOeffnen(const QStringList& dateien);

  // The exit procedure with its question. Returns false when the user said No.
  // During a run the run is cancelled first and the exit follows its end.
  bool ProgrammBeenden();
  // The session ends: the window closes without question and saves nothing.
  void systemBeenden();

  // "&Uebersicht": the help window at the top of the help file.
  void HilfeZeigen();
  QWidget* hilfefenster() const;

  QMainWindow* fenster() override { return this; }
  QMdiArea* mdiBereich() const override;
  QMenu* bearbeitenMenu() const override;
  // A menu entry by its name ("MnuOeffnen", "MnuLoeschen", ...).
  QAction* menuEintrag(const QString& name) const override;
  // The active child window when it is a result list window, else nullptr.
  frmTabelle* aktiveListe() const;
  // The toolbar background picture (null when dropped for few colours).
  QPixmap toolbarHintergrund() const override;

 signals:
  // The exit procedure finished: the program ends.
  void beendet();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void changeEvent(QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  struct Impl;
  Impl* d;
  void layoutAnwenden();
  void geometrieMerken();
  void beendenAbschliessen();
};

}  // namespace dust
