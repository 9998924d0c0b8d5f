// SPDX-License-Identifier: GPL-3.0-or-later
// How many cores this process may run on, for sizing worker pools.
#pragma once

namespace dust {

// The cores of the process's affinity mask, else those of the machine;
// at least 1.
int nutzbareKerne();

}  // namespace dust
