// The search dialog "Unbenutzte Dateien suchen".
#pragma once

class QWidget;

namespace dust {
// Shows the dialog modally. Returns true when the user confirmed; the chosen
// category and criterion stay readable for the search run until
// SuchdialogSchliessen().
bool SuchdialogAusfuehren(QWidget* besitzer);
void SuchdialogSchliessen();
}  // namespace dust
