// SPDX-License-Identifier: GPL-3.0-or-later
// What the child windows of the main window share: their own toolbar strip
// with the main window's background picture, the layout rule of toolbar,
// panel and content, and the place of a new sub-window.
#pragma once

#include <QList>
#include <QSize>
#include <QString>

class QFrame;
class QKeySequence;
class QLabel;
class QMdiSubWindow;
class QToolButton;
class QWidget;

namespace dust {

struct Kindfensterleiste {
  QFrame* toolbar = nullptr;
  QLabel* fxBackground = nullptr;
  QFrame* line1 = nullptr;
  QFrame* line2 = nullptr;
};

// Creates the toolbar strip of `fenster` (Toolbar, FXBackground, Line1, Line2).
Kindfensterleiste KindfensterleisteAnlegen(QWidget* fenster);
// A toolbar button of the strip (design size 360 × 330 twips, top 45).
QToolButton* Leistenknopf(QWidget* toolbar, const char* name, const QString& bild, const QString& tipp);
// Places `knoepfe` side by side from 90 twips on.
void LeistenknoepfeReihen(const QList<QToolButton*>& knoepfe);
// The toolbar buttons take no focus: `taste` presses `knopf` while the focus
// is in `fenster` (or in its sub-window's frame, see UnterfensterEinrichten),
// and the button's tool-tip names the key.
void Leistentaste(QWidget* fenster, QToolButton* knopf, const QKeySequence& taste);

// The resize rule of the list and analysis windows: the strip across the
// top, `beenden` 540 twips from the right end, the panel window height − 900
// by width − 150 twips and each content widget panel height − 180 by width −
// 165, never outside the client area. Nothing happens while minimised.
void KindfensterAnordnen(QWidget* fenster, const Kindfensterleiste& leiste, QToolButton* beenden, QFrame* background,
                         const QList<QWidget*>& inhalt);

// For the close event of a child window closed directly, not through its
// sub-window: the empty frame is closed after it, once the event is over.
void UnterfensterMitschliessen(QWidget* fenster);

// Places a new sub-window in the cascade of the open ones, at `wunsch` pixels
// or less; an invalid `wunsch` takes all the room of its place.
void UnterfensterPlatzieren(QMdiSubWindow* unterfenster, QSize wunsch);

}  // namespace dust
