// Program start: application object, translations, splash, main window.
#pragma once

namespace dust {
int Programmstart(int argc, char** argv);
}  // namespace dust
