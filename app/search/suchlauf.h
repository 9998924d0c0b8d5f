// The search run of a new result list window of kind 3.
#pragma once

namespace dust {
class frmTabelle;
// Fills the window's Fundliste and Fundsumme from the confirmed search dialog
// and sets its caption; shows the progress window meanwhile.
void Suchlauf(frmTabelle& fenster);
}  // namespace dust
