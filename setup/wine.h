// SPDX-License-Identifier: GPL-3.0-or-later
// What the bootstrapper needs to know of Wine, the run time of the Windows
// programs it starts: which programs are Windows programs, which prefix
// holds the Windows directory, and how a Windows program names a Unix path.
#pragma once

#include <string>

namespace dust {

// True when the file is a Windows (or DOS) program: it starts with "MZ".
bool istWindowsProgramm(const std::string& pfad);

// The Wine prefix that holds a Windows directory: the directory above the
// last "drive_c" component of its path ("/home/anna/.wine" for
// "/home/anna/.wine/drive_c/windows"); empty when the path has none.
std::string winePraefixVon(const std::string& windowsVerzeichnis);

// The prefix a Windows program of ours runs in: the one that holds the
// Windows directory, where its run-time files are; else $WINEPREFIX when the
// user set it (made absolute), else ~/.wine, as Wine itself would choose.
std::string winePraefix(const std::string& windowsVerzeichnis);

// An absolute Unix path as a Windows program in `praefix` names it, through
// the prefix's drive mapping ($praefix/dosdevices/<letter>: is the root of
// drive <letter>). The deepest directory of the path that is a drive's root
// (the same directory, however it is reached) gives the drive: "/tmp/disk1"
// is "Z:\tmp\disk1" on a default prefix, a directory in drive_c "C:\...".
// A prefix without a drive mapping yet is given Wine's default one (c: its
// drive_c, z: "/"). A path that lies on no drive gets Wine's own form for
// it, "\\?\unix" followed by the path. A trailing "/" stays a trailing "\".
std::string windowsPfad(const std::string& unixPfad, const std::string& praefix);

}  // namespace dust
