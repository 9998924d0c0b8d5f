// SPDX-License-Identifier: GPL-3.0-or-later
// The delete run of a result list window.
#pragma once

namespace dust {
class frmTabelle;
// Deletes the selected rows (or all) with the confirmation mode AskDelMode.
void Loeschlauf(frmTabelle& fenster);
}  // namespace dust
