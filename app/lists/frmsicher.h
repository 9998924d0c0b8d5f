// The confirmation-mode dialog.
#pragma once

#include <QString>

class QWidget;

namespace dust {
// Shows the dialog modally; "&Ok" stores the chosen AskDelMode.
void SicherheitsabfragenZeigen(QWidget* besitzer);
// Caption of the option that belongs to a confirmation mode.
QString SicherOptionstext(int modus);
}  // namespace dust
