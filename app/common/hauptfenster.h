// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the child windows and runs see it: the frame they open
// in, the panes they report to, the menu entries they follow. The shell's
// main window implements it; nothing below the shell knows that window's class.
#pragma once

#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <functional>

class QAction;
class QIcon;
class QSize;
class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QWidget;

namespace dust {

class Hauptfenster {
 public:
  virtual QMainWindow* fenster() = 0;
  virtual QMdiArea* mdiBereich() const = 0;
  virtual QMenu* bearbeitenMenu() const = 0;
  // A menu entry by its name ("MnuOeffnen", "MnuLoeschen", ...).
  virtual QAction* menuEintrag(const QString& name) const = 0;
  // Right status pane.
  virtual void StatusSumme(const QString& text) = 0;
  // Left status pane (the help of what is pointed at).
  virtual void StatusHilfe(const QString& text) = 0;
  // Enables/disables "Speichern &unter", "&Drucken" and the "&Bearbeiten" menu.
  virtual void ListenBefehle(bool an) = 0;
  // The toolbar background picture as shown now (null when dropped for few colours).
  virtual QPixmap toolbarHintergrund() const = 0;
  // Opens a new analysis window of the given kind in the first free slot.
  virtual void NeueAnalyse(int art) = 0;

 protected:
  ~Hauptfenster() = default;
};

// The one main window of the program (nullptr before it exists and after it is gone).
Hauptfenster* hauptfenster();
// The main window as a widget, for parents and placement (nullptr when none).
QWidget* hauptfensterWidget();
// Set by the main window when it is made and cleared when it goes.
void setzeHauptfenster(Hauptfenster* fenster);

// One of the program's own pictures (toolbar faces, lamps, icon, splash) by name.
QPixmap Programmbild(const QString& name);

// Prepares a new MDI child frame: the shortcuts of the main menu (Ctrl+F4 is
// the exit) win over the frame's own window-menu keys.
void UnterfensterEinrichten(QMdiSubWindow* unterfenster);
// Shows a new child window in front and active, also when the frame window is
// not active at that moment (a dialog in front) and when another child is maximised.
void UnterfensterZeigen(QMdiArea* mdi, QMdiSubWindow* unterfenster);

// The one way a child window (a list, an analysis) enters the main window:
// a sub-window of its area, prepared as above, with `symbol` in its title bar
// (a sub-window does not take its widget's icon). Not shown yet: the window
// fills first. Without a main window (nullptr) the window stands alone and
// goes when closed.
QMdiSubWindow* KindfensterAufnehmen(QWidget* fenster, const QIcon& symbol);
// Shows it once filled: placed in the area as the area is now (`wunsch` the
// size it asks for, empty for as large as the area allows), in front, active.
void KindfensterZeigen(QMdiSubWindow* unterfenster, QSize wunsch);
// How far a cascaded child window lies from the one behind it: its title bar
// with the frame above it.
int Kaskadenschritt(const QWidget* unterfenster);
// The rectangles of n cascaded windows in `bereich`, back to front: all of one
// size, as large as the area allows, each `schritt` further right and down.
// The steps start again at the top left where a window would become smaller
// than half the area.
QList<QRect> Kaskadenrechtecke(const QRect& bereich, int n, int schritt);

// Creates an analysis window for a slot (set by the analysis part once its
// window exists). Without a factory NeueAnalyse frees the slot and opens nothing.
// A window that a run goes on filling after the factory returned carries the
// property kFuelltSichNoch (true): it places and shows itself in its
// sub-window once filled, or closes.
inline constexpr char kFuelltSichNoch[] = "fuelltSichNoch";
using Analysefensterfabrik = std::function<QWidget*(int slot, int art)>;
void setzeAnalysefensterFabrik(Analysefensterfabrik fabrik);
bool AnalysefensterVorhanden();
const Analysefensterfabrik& analysefensterFabrik();

}  // namespace dust
