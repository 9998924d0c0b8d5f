// SPDX-License-Identifier: GPL-3.0-or-later
// The list font of all list grids, and the check against the printer's fonts.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;
class QAbstractItemView;

namespace dust {

// The list font record of zustand() as a QFont.
QFont Listenschriftart();
// Gives a grid the list font.
void ListenschriftSetzen(QAbstractItemView* tabelle);
// Accepts a face name the printer has; otherwise warns and asks (OK accepts).
bool IstDruckerschrift(const QString& name);
// The handler of "&Schriftart der Listen".
void SchriftartDerListenBefehl(QWidget* besitzer);

// The printer's font names: the installed families and the classic names the
// font system draws with a metric-compatible substitute.
QStringList Druckerschriften();
// Whether the font system draws `name` with a metric-compatible substitute
// (fontconfig's aliases), not merely with the default family.
bool HatMetrischenErsatz(const QString& name);

// --- for tests ---------------------------------------------------------
// With a responder set, no font dialog is shown: it gets the preset font and
// returns the chosen one (nullopt = cancel).
using SchriftDialogBeantworter = std::function<std::optional<QFont>(const QFont& vorgabe)>;
void setzeSchriftDialogBeantworter(SchriftDialogBeantworter beantworter);
// Replaces the printer's font list (empty optional = the real one).
void setzeDruckerschriften(std::optional<QStringList> namen);

}  // namespace dust
