// SPDX-License-Identifier: GPL-3.0-or-later
// The drive table: mounted local file systems of type fixed or removable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dust {

enum Laufwerkstyp : int {
  kTypUnbekannt = 0,  // anything that is neither fixed nor removable
  kTypWechselbar = 2,
  kTypFest = 3,
};

struct Laufwerk {
  std::string einhaengepunkt;  // "/", "/home", "/media/anna/STICK"
  int typ = kTypUnbekannt;
  bool operator==(const Laufwerk&) const = default;
};

// Parses a mountinfo text. `removable` answers whether the block device with
// the given major:minor is removable (tests hand in recorded answers).
struct Blockgeraete {
  virtual ~Blockgeraete() = default;
  virtual bool wechselbar(unsigned major, unsigned minor) const = 0;
  // For file systems whose mount table entry carries no device number of
  // their own (btrfs shows 0:n): whether the source device ("/dev/sdb1") is
  // removable.
  virtual bool quelleWechselbar(std::string_view /*quelle*/) const { return false; }
  // Whether a mount point is a directory (containers bind single files).
  virtual bool istVerzeichnis(const std::string& /*einhaengepunkt*/) const { return true; }
};
std::vector<Laufwerk> laufwerkeAusMountinfo(std::string_view mountinfo, const Blockgeraete& geraete);

// The live table from /proc/self/mountinfo and /sys, ordered by mount point.
std::vector<Laufwerk> Laufwerkstabelle();

// The mount points an fstab text names (its second field, \ooo escapes
// decoded, absolute paths only, without a final '/'), mounted now or not:
// "swap", "none" and comments give none.
std::vector<std::string> einhaengepunkteAusFstab(std::string_view fstab);
// Those of /etc/fstab (or of the file a test set with setzeFstab).
std::vector<std::string> EingetrageneEinhaengepunkte();
// Tests: read this file instead of /etc/fstab ("" = the system's).
void setzeFstab(std::string pfad);

// Stand-in for GetDriveType: 2, 3 or 0 for a mount point of the live table.
int GetDriveType(const std::string& einhaengepunkt);

}  // namespace dust
