// The editor of the user's own extensions "Frei gewählte Indizes".
#pragma once

class QWidget;

namespace dust {
// Shows the editor modally on a copy of Indexliste; Ok writes it back.
void IndizesBearbeiten(QWidget* besitzer);
}  // namespace dust
