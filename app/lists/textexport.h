// Writes a result list as a tab-separated text file.
#pragma once

namespace dust {
class frmTabelle;
void TextExport(frmTabelle& fenster);
}  // namespace dust
