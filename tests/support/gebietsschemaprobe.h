// SPDX-License-Identifier: GPL-3.0-or-later
// The locale Qt's dialogs use can only be set before the application object
// exists: the locale test starts its own test program again in this mode.
#pragma once

namespace dust::test {

// Environment variable that selects the mode; its value is a file the probe
// lists (path, then one line each: system locale, size and date as Qt's file
// dialog shows them, and the environment's LC_ALL and LANG afterwards).
inline constexpr char kGebietsschemaprobe[] = "DUST_TEST_GEBIETSSCHEMAPROBE";
int gebietsschemaprobe(int argc, char** argv);

}  // namespace dust::test
