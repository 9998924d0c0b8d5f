// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/laufwerke.h"

#include "platform/testhaken.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace dust {
namespace {

// File systems that live on a block device of their own.
constexpr std::array<std::string_view, 20> kBlockDateisysteme = {
    "ext2", "ext3",  "ext4",    "xfs",     "btrfs", "f2fs",     "vfat", "msdos", "exfat",   "ntfs",
    "ntfs3", "hfs",  "hfsplus", "zfs",     "jfs",   "reiserfs", "udf",  "iso9660", "fuseblk", "nilfs2",
};

// Linux gives this major number to loop devices. A mount with it is left out of the table whatever
// its file system is.
constexpr unsigned kLoopMajor = 7;

// mountinfo escapes blank, tab, newline and backslash as \ooo.
std::string entschluesseln(std::string_view s) {
  // Turns "\040" into 0*64 + 4*8 + 0 = 32, a blank. A backslash without three octal digits behind
  // it is copied unchanged, and the bound on i + 3 keeps the look-ahead inside the text.
  std::string out;
  out.reserve(s.size());
  const auto oktal = [](char c) { return c >= '0' && c <= '7'; };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && oktal(s[i + 1]) && oktal(s[i + 2]) && oktal(s[i + 3])) {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
      continue;
    }
    out += s[i];
  }
  return out;
}

// The views point into the text behind `zeile`, which must outlive them. Runs of blanks give no
// empty field, so callers may call front() on every field.
std::vector<std::string_view> felder(std::string_view zeile) {
  std::vector<std::string_view> f;
  std::size_t i = 0;
  while (i < zeile.size()) {
    while (i < zeile.size() && zeile[i] == ' ') ++i;
    const std::size_t anfang = i;
    while (i < zeile.size() && zeile[i] != ' ') ++i;
    if (i > anfang) f.push_back(zeile.substr(anfang, i - anfang));
  }
  return f;
}

// `typ` stays kTypUnbekannt for mounts that are no drive; laufwerkeAusMountinfo drops these before
// it looks for duplicates.
struct Eintrag {
  unsigned major = 0, minor = 0;
  std::string wurzel;  // the part of the file system that is mounted
  std::string punkt;
  int typ = kTypUnbekannt;
};

// True when `innen` equals `aussen` or lies below it.
bool liegtIn(const std::string& innen, const std::string& aussen) {
  // The root needs its own case: the test below would look for a '/' at index 1 of "/home" and
  // find 'h'. That same test keeps "/home2" out of "/home".
  if (aussen == "/") return true;
  return innen == aussen || (innen.size() > aussen.size() && innen.compare(0, aussen.size(), aussen) == 0 &&
                             innen[aussen.size()] == '/');
}

class SystemBlockgeraete : public Blockgeraete {
 public:
  bool wechselbar(unsigned major, unsigned minor) const override {
    // For 8:17 this is /sys/dev/block/8:17, a link into the device tree. The kernel follows it
    // before it applies "..", so "/../removable" is read in the parent device's directory.
    const std::string geraet = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    // A partition has no flag of its own; its disk is the parent directory.
    return wechselbarUnter(geraet, 0);
  }
  // A device mapper or RAID device (an encrypted stick) is removable when a
  // device below it is.
  static bool wechselbarUnter(const std::string& geraet, int tiefe) {
    // The first flag that can be read decides: the device's own, else its parent's. A '0' only
    // ends this search; the devices below are still asked.
    for (const char* datei : {"/removable", "/../removable"}) {
      std::ifstream f(geraet + datei);
      char c = 0;
      if (f >> c) {
        if (c == '1') return true;
        break;
      }
    }
    // Bounds the recursion: devices down to depth 5 have their flag read, but those at depth 5 are
    // not descended from.
    if (tiefe > 4) return false;
    bool wechsel = false;
    if (DIR* d = opendir((geraet + "/slaves").c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.' && wechselbarUnter("/sys/class/block/" + std::string(e->d_name), tiefe + 1))
          wechsel = true;
      closedir(d);
    }
    return wechsel;
  }
  bool quelleWechselbar(std::string_view quelle) const override {
    struct stat st {};
    // stat follows links, so a linked name is judged by the device behind it. A source that is
    // missing or no block device counts as not removable, which makes the caller list it as fixed.
    if (stat(std::string(quelle).c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
    return wechselbar(::major(st.st_rdev), ::minor(st.st_rdev));
  }
  bool istVerzeichnis(const std::string& punkt) const override {
    struct stat st {};
    return lstat(punkt.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
};

}  // namespace

// Reads the lines in mount order, since a later line can replace an earlier one, and only then
// filters, sorts and removes duplicates. A malformed line is skipped without ending the parse.
std::vector<Laufwerk> laufwerkeAusMountinfo(std::string_view mountinfo, const Blockgeraete& geraete) {
  std::vector<Eintrag> eintraege;
  std::size_t pos = 0;
  while (pos < mountinfo.size()) {
    std::size_t ende = mountinfo.find('\n', pos);
    if (ende == std::string_view::npos) ende = mountinfo.size();
    const std::string_view zeile = mountinfo.substr(pos, ende - pos);
    pos = ende + 1;

    // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    const auto f = felder(zeile);
    if (f.size() < 7) continue;
    // The optional fields, none or several, start at index 6, so the "-" has to be searched for.
    // The type and the source are counted from it.
    std::size_t trenner = 6;
    while (trenner < f.size() && f[trenner] != "-") ++trenner;
    if (trenner + 2 >= f.size()) continue;
    Eintrag e;
    const std::string_view nummer = f[2];
    const std::size_t dp = nummer.find(':');
    if (dp == std::string_view::npos) continue;
    // stoul throws when there are no digits or the number is out of range; that drops just this
    // line.
    try {
      e.major = static_cast<unsigned>(std::stoul(std::string(nummer.substr(0, dp))));
      e.minor = static_cast<unsigned>(std::stoul(std::string(nummer.substr(dp + 1))));
    } catch (...) {
      continue;
    }
    e.wurzel = entschluesseln(f[3]);
    e.punkt = entschluesseln(f[4]);
    const std::string_view fstyp = f[trenner + 1];
    const std::string quelle = entschluesseln(f[trenner + 2]);

    // A later mount on the same point hides the earlier one.
    std::erase_if(eintraege, [&](const Eintrag& alt) { return alt.punkt == e.punkt; });

    // The earlier mount on this point is already gone here, whatever the new type is: a tmpfs over
    // /mnt takes the disk mounted there off the list without being listed itself.
    const bool blockFs = std::find(kBlockDateisysteme.begin(), kBlockDateisysteme.end(), fstyp) !=
                         kBlockDateisysteme.end();
    const bool loop = e.major == kLoopMajor || quelle.starts_with("/dev/loop");
    if (blockFs && !loop) {
      bool wechsel = false;
      // With major 0 the number names no real device, so the source is asked if it is a /dev/
      // path. Any other source, such as a zfs pool name, stays fixed.
      if (e.major != 0)
        wechsel = geraete.wechselbar(e.major, e.minor);
      else if (quelle.starts_with("/dev/"))
        wechsel = geraete.quelleWechselbar(quelle);
      e.typ = wechsel ? kTypWechselbar : kTypFest;
    }
    eintraege.push_back(std::move(e));
  }

  std::vector<Eintrag> laufwerke;
  for (auto& e : eintraege)
    if (e.typ != kTypUnbekannt && geraete.istVerzeichnis(e.punkt)) laufwerke.push_back(e);
  // The duplicate check below relies on this order: among equal parts, j < i keeps the first mount
  // point.
  std::sort(laufwerke.begin(), laufwerke.end(),
            [](const Eintrag& a, const Eintrag& b) { return a.punkt < b.punkt; });

  // A file system mounted in several places is listed once: a mount whose
  // part of the file system lies inside another mount of the same device
  // shows nothing new (bind mounts). Of equal parts the first mount point in
  // order stays. Different parts side by side (btrfs subvolumes) all stay.
  std::vector<Laufwerk> ergebnis;
  // With "/" of 8:1 mounted at "/" and its "/srv" at "/mnt", the second is dropped. The btrfs
  // parts "/@" and "/@home" both stay, as neither lies in the other. Comparing with entries that
  // are themselves covered does no harm: whatever covers them covers this one too.
  for (std::size_t i = 0; i < laufwerke.size(); ++i) {
    const Eintrag& e = laufwerke[i];
    bool verdeckt = false;
    for (std::size_t j = 0; j < laufwerke.size() && !verdeckt; ++j) {
      if (j == i) continue;
      const Eintrag& o = laufwerke[j];
      if (o.major != e.major || o.minor != e.minor) continue;
      if (o.wurzel == e.wurzel)
        verdeckt = j < i;
      else
        verdeckt = liegtIn(e.wurzel, o.wurzel);
    }
    if (!verdeckt) ergebnis.push_back({e.punkt, e.typ});
  }
  return ergebnis;
}

std::vector<Laufwerk> Laufwerkstabelle() {
  // If the file cannot be opened the text stays empty, and so does the table.
  std::ifstream f("/proc/self/mountinfo");
  std::stringstream text;
  text << f.rdbuf();
  return laufwerkeAusMountinfo(text.str(), SystemBlockgeraete{});
}

std::vector<std::string> einhaengepunkteAusFstab(std::string_view fstab) {
  std::vector<std::string> punkte;
  std::size_t pos = 0;
  while (pos < fstab.size()) {
    std::size_t ende = fstab.find('\n', pos);
    if (ende == std::string_view::npos) ende = fstab.size();
    // A copy, because the tabs are replaced in it and the fields point into it. Replacing them
    // before decoding keeps a tab written as \011 inside a path.
    std::string zeile(fstab.substr(pos, ende - pos));
    pos = ende + 1;
    std::replace(zeile.begin(), zeile.end(), '\t', ' ');
    const std::vector<std::string_view> f = felder(zeile);
    if (f.size() < 2 || f[0].front() == '#') continue;
    std::string punkt = entschluesseln(f[1]);
    if (punkt.empty() || punkt.front() != '/') continue;
    while (punkt.size() > 1 && punkt.back() == '/') punkt.pop_back();
    punkte.push_back(std::move(punkt));
  }
  return punkte;
}

namespace {
Testhaken<std::string>& fstabDatei() {
  static Testhaken<std::string> h;
  return h;
}
}  // namespace

void setzeFstab(std::string pfad) { fstabDatei().setzen(std::move(pfad)); }

std::vector<std::string> EingetrageneEinhaengepunkte() {
  const std::string& test = *fstabDatei();
  std::ifstream f(test.empty() ? std::string("/etc/fstab") : test);
  std::stringstream text;
  text << f.rdbuf();
  return einhaengepunkteAusFstab(text.str());
}

// Reads the live table anew on each call and compares whole mount points: "/media/x/" matches
// "/media/x", but a directory below it gives kTypUnbekannt, as does a mount dropped as a
// duplicate.
int GetDriveType(const std::string& einhaengepunkt) {
  std::string punkt = einhaengepunkt.empty() ? std::string("/") : einhaengepunkt;
  while (punkt.size() > 1 && punkt.back() == '/') punkt.pop_back();
  for (const Laufwerk& l : Laufwerkstabelle())
    if (l.einhaengepunkt == punkt) return l.typ;
  return kTypUnbekannt;
}

}  // namespace dust
