// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/laufwerke.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace dust {
namespace {

// Recorded answers of the block-device layer for one machine.
struct Aufnahme : Blockgeraete {
  // Keyed by the third mountinfo field, major:minor. {8, 17} stands for the line of /dev/sdb1 and
  // {11, 0} for that of /dev/sr0.
  std::set<std::pair<unsigned, unsigned>> wechselbareGeraete;
  // Device names as in the source field after the " - " separator. This covers mounts whose number
  // does not lead to a block device, such as btrfs with its major 0.
  std::set<std::string> wechselbareQuellen;
  // Kept as the exceptions, so an empty recording says that each mount point is a directory. The
  // recorded paths therefore need not exist on the machine that runs the test.
  std::set<std::string> keineVerzeichnisse;
  bool wechselbar(unsigned major, unsigned minor) const override {
    return wechselbareGeraete.count({major, minor}) != 0;
  }
  bool quelleWechselbar(std::string_view quelle) const override {
    return wechselbareQuellen.count(std::string(quelle)) != 0;
  }
  bool istVerzeichnis(const std::string& punkt) const override { return keineVerzeichnisse.count(punkt) == 0; }
};

struct Fall {
  const char* name;
  const char* mountinfo;
  Aufnahme geraete;
  // Compared as a whole vector, so order counts: entries are sorted by mount point, not by table
  // line. /boot/efi comes before /home although the table has them the other way round.
  std::vector<Laufwerk> erwartet;
};

// Only mounts with a real device behind them are expected; proc, sysfs, tmpfs, cgroup2 and gvfs
// drop out. The doubled backslash puts a literal \040 into the table, the kernel's escape for a
// space, so the stick is expected as "INTENSO STICK".
const char kLaptopMitStick[] =
    "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro\n"
    "23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "24 22 0:22 / /sys rw,nosuid,nodev,noexec,relatime shared:2 - sysfs sysfs rw\n"
    "25 22 0:5 / /dev rw,nosuid,relatime shared:8 - devtmpfs udev rw,size=8043356k,nr_inodes=2010839,mode=755\n"
    "26 25 0:23 / /dev/pts rw,nosuid,noexec,relatime shared:9 - devpts devpts rw,gid=5,mode=620,ptmxmode=000\n"
    "27 22 0:24 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,size=1613056k,mode=755\n"
    "28 24 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 rw\n"
    "45 22 259:3 / /home rw,relatime shared:29 - ext4 /dev/nvme0n1p3 rw\n"
    "47 22 259:1 / /boot/efi rw,relatime shared:31 - vfat /dev/nvme0n1p1 rw,fmask=0077,dmask=0077,codepage=437,"
    "iocharset=ascii,shortname=mixed,utf8,errors=remount-ro\n"
    "120 27 0:50 / /run/user/1000 rw,nosuid,nodev,relatime shared:300 - tmpfs tmpfs rw,size=1613052k,mode=700,"
    "uid=1000,gid=1000\n"
    "130 120 0:52 / /run/user/1000/gvfs rw,nosuid,nodev,relatime shared:310 - fuse.gvfsd-fuse gvfsd-fuse "
    "rw,user_id=1000,group_id=1000\n"
    "140 22 8:17 / /media/anna/INTENSO\\040STICK rw,nosuid,nodev,relatime shared:320 - vfat /dev/sdb1 "
    "rw,uid=1000,gid=1000,fmask=0022,dmask=0022,codepage=437,iocharset=ascii,shortname=mixed,showexec,utf8,"
    "flush,errors=remount-ro\n"
    "141 22 11:0 / /media/anna/CDROM ro,nosuid,nodev,relatime shared:330 - iso9660 /dev/sr0 ro,nojoliet\n";

// The fourth field is the directory of the file system that is mounted. 8:1 and 8:2 appear again
// with a subdirectory, and 8:3 is mounted whole twice; each device still yields one drive, so
// /mnt/data2 is not expected beside /data.
const char kBindMounts[] =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 8:1 /srv/daten /mnt/daten rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "31 22 8:2 / /home rw,relatime shared:20 - ext4 /dev/sda2 rw\n"
    "32 22 8:2 /anna/Musik /srv/musik rw,relatime shared:20 - ext4 /dev/sda2 rw\n"
    "33 22 8:3 / /data rw,relatime shared:21 - xfs /dev/sda3 rw,attr2,inode64\n"
    "34 22 8:3 / /mnt/data2 rw,relatime shared:21 - xfs /dev/sda3 rw,attr2,inode64\n"
    "35 31 8:3 /projekte /home/anna/projekte rw,relatime shared:21 - xfs /dev/sda3 rw,attr2,inode64\n";

// The root on /dev/mapper stays a drive. Major 0 alone cannot rule the others out, because the
// btrfs mounts in kBtrfs have it too and are expected.
const char kNetzUndRam[] =
    "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/mapper/vg-root rw\n"
    "40 22 0:45 / /net/server rw,relatime shared:40 - nfs4 server:/export rw,vers=4.2,addr=10.0.0.2\n"
    "41 22 0:46 / /home/anna/fern rw,nosuid,nodev,relatime shared:41 - fuse.sshfs anna@host:/home/anna "
    "rw,user_id=1000,group_id=1000\n"
    "42 22 0:47 / /tmp rw,nosuid,nodev shared:42 - tmpfs tmpfs rw,size=8g\n"
    "43 22 0:48 / /mnt/nas rw,relatime shared:43 - cifs //nas/share rw,vers=3.1.1\n"
    "44 22 0:49 / /mnt/ram rw,relatime shared:44 - ramfs ramfs rw\n";

// The last line is a writable ext4 image on /dev/loop5. It has to drop out as well, so testing for
// squashfs or read-only mounts would not be enough.
const char kSnap[] =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "60 22 7:0 / /snap/core22/1033 ro,nodev,relatime shared:33 - squashfs /dev/loop0 ro\n"
    "61 22 7:1 / /snap/firefox/3358 ro,nodev,relatime shared:34 - squashfs /dev/loop1 ro\n"
    "62 22 7:5 / /mnt/abbild rw,relatime shared:35 - ext4 /dev/loop5 rw\n";

// The overlay root is no drive, and 8:1 is never mounted whole here, only through four bind
// mounts. Three of them are single files, which the recording reports through keineVerzeichnisse,
// leaving /work to stand for the device.
const char kOverlayWurzel[] =
    "600 550 0:52 / / rw,relatime master:300 - overlay overlay rw,lowerdir=/var/lib/docker/overlay2/l/ABC:"
    "/var/lib/docker/overlay2/l/DEF,upperdir=/var/lib/docker/overlay2/x/diff,workdir=/var/lib/docker/overlay2/x/work\n"
    "601 600 0:55 / /proc rw,nosuid,nodev,noexec,relatime - proc proc rw\n"
    "602 600 0:56 / /dev rw,nosuid - tmpfs tmpfs rw,size=65536k,mode=755\n"
    "610 600 8:1 /var/lib/docker/containers/abc/resolv.conf /etc/resolv.conf rw,relatime - ext4 /dev/sda1 rw\n"
    "611 600 8:1 /var/lib/docker/containers/abc/hostname /etc/hostname rw,relatime - ext4 /dev/sda1 rw\n"
    "612 600 8:1 /var/lib/docker/containers/abc/hosts /etc/hosts rw,relatime - ext4 /dev/sda1 rw\n"
    "613 600 8:1 /home/anna/projekt /work rw,relatime - ext4 /dev/sda1 rw\n";

// Both 0:31 lines share one device, yet / and /home are expected, because their roots /@ and
// /@home are subvolumes, as subvol= confirms, and not plain bind mounts. fuseblk counts as a
// drive, unlike fuse.sshfs in kNetzUndRam.
const char kBtrfs[] =
    "22 1 0:31 /@ / rw,relatime shared:1 - btrfs /dev/nvme0n1p2 rw,ssd,subvolid=256,subvol=/@\n"
    "23 22 0:31 /@home /home rw,relatime shared:2 - btrfs /dev/nvme0n1p2 rw,ssd,subvolid=257,subvol=/@home\n"
    "24 22 0:40 / /media/anna/Sicherung rw,relatime shared:3 - btrfs /dev/sdc1 rw,subvolid=5,subvol=/\n"
    "25 22 0:41 / /media/anna/Platte rw,relatime shared:4 - fuseblk /dev/sdd1 rw,user_id=0,group_id=0\n";

// Mount 31 has mount 30 as its parent and the same mount point, so the tmpfs hides /dev/sda5 and
// /mnt yields nothing. \134 decodes to a backslash and \011 to a tab. These lines also lack the
// optional shared: field, so the separator's column is not fixed. The malformed lines, including
// the device number x:y, must be skipped without losing the good ones.
const char kVerdeckt[] =
    "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
    "30 22 8:5 / /mnt rw - ext4 /dev/sda5 rw\n"
    "31 30 0:60 / /mnt rw - tmpfs tmpfs rw\n"
    "32 22 8:6 / /mnt\\134back\\011slash rw - ext4 /dev/sda6 rw\n"
    "kaputte zeile\n"
    "\n"
    "33 22 x:y / /falsch rw - ext4 /dev/sda7 rw\n";

TEST(Laufwerke, AufgezeichneteTabellen) {
  Aufnahme laptop;
  laptop.wechselbareGeraete = {{8, 17}, {11, 0}};
  Aufnahme container;
  container.keineVerzeichnisse = {"/etc/resolv.conf", "/etc/hostname", "/etc/hosts"};
  Aufnahme btrfs;
  // Only the source is recorded as removable, not 0:40, so kTypWechselbar for
  // /media/anna/Sicherung can come from quelleWechselbar alone.
  btrfs.wechselbareQuellen = {"/dev/sdc1"};
  const Fall faelle[] = {
      {"laptop with USB stick", kLaptopMitStick, laptop,
       {{"/", kTypFest},
        {"/boot/efi", kTypFest},
        {"/home", kTypFest},
        {"/media/anna/CDROM", kTypWechselbar},
        {"/media/anna/INTENSO STICK", kTypWechselbar}}},
      {"bind mounts", kBindMounts, {}, {{"/", kTypFest}, {"/data", kTypFest}, {"/home", kTypFest}}},
      {"nfs, sshfs, tmpfs, cifs, ramfs", kNetzUndRam, {}, {{"/", kTypFest}}},
      {"snap squashfs and loop images", kSnap, {}, {{"/", kTypFest}}},
      {"overlay root of a container", kOverlayWurzel, container, {{"/work", kTypFest}}},
      {"btrfs subvolumes, removable btrfs, fuseblk", kBtrfs, btrfs,
       {{"/", kTypFest},
        {"/home", kTypFest},
        {"/media/anna/Platte", kTypFest},
        {"/media/anna/Sicherung", kTypWechselbar}}},
      {"hidden mount, escapes, broken lines", kVerdeckt, {}, {{"/", kTypFest}, {"/mnt\\back\tslash", kTypFest}}},
      {"empty table", "", {}, {}},
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(laufwerkeAusMountinfo(f.mountinfo, f.geraete), f.erwartet) << f.name;
  }
}

// The result depends on the machine, so only properties that hold for any table are checked; an
// empty table passes the loop.
TEST(Laufwerke, LebendeTabelle) {
  const std::vector<Laufwerk> tabelle = Laufwerkstabelle();
  std::set<std::string> gesehen;
  for (std::size_t i = 0; i < tabelle.size(); ++i) {
    const Laufwerk& l = tabelle[i];
    EXPECT_TRUE(l.typ == kTypFest || l.typ == kTypWechselbar) << l.einhaengepunkt;
    EXPECT_TRUE(gesehen.insert(l.einhaengepunkt).second) << l.einhaengepunkt;
    if (i > 0) {
      EXPECT_LT(tabelle[i - 1].einhaengepunkt, l.einhaengepunkt);
    }
    // Zeroed because EXPECT_EQ carries on after a failed stat, and st_mode is read right after it.
    struct stat st {};
    EXPECT_EQ(stat(l.einhaengepunkt.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << l.einhaengepunkt;
    // The lookup of a single path must agree with the type in the table.
    EXPECT_EQ(GetDriveType(l.einhaengepunkt), l.typ);
  }
  // Kernel file systems are never drives.
  EXPECT_EQ(GetDriveType("/proc"), kTypUnbekannt);
  // A trailing slash must not change the answer, and a path that does not exist gives
  // kTypUnbekannt as well.
  EXPECT_EQ(GetDriveType("/proc/"), kTypUnbekannt);
  EXPECT_EQ(GetDriveType("/gibt/es/nicht"), kTypUnbekannt);
}

// The mount points of an fstab, mounted or not: escapes decoded, tabs as
// separators, trailing slashes dropped; swap, comments and short lines none.
TEST(Laufwerke, EinhaengepunkteAusFstab) {
  // The first line has "/etc/fstab:" as its second field, so it must be dropped as a comment and
  // not for lack of a slash. The last line has no line end and still counts.
  const char* fstab =
      "# /etc/fstab: static file system information.\n"
      "UUID=1234 /               ext4    errors=remount-ro 0       1\n"
      "UUID=5678\t/boot/efi\tvfat\tumask=0077\t0\t1\n"
      "  # indented comment /nicht\n"
      "/dev/sdb1 /mnt/Meine\\040Daten/ ext4 noauto,user 0 2\n"
      "/swapfile none swap sw 0 0\n"
      "/dev/sdc1 swap swap sw 0 0\n"
      "nur-ein-feld\n"
      "\n"
      "server:/export /media/nfs nfs noauto 0 0";
  // The order is that of the file: sorted, /media/nfs would come before /mnt/Meine Daten. The root
  // keeps its slash although trailing ones are dropped, and the nfs entry is listed here, while
  // laufwerkeAusMountinfo leaves nfs mounts out.
  EXPECT_EQ(einhaengepunkteAusFstab(fstab),
            (std::vector<std::string>{"/", "/boot/efi", "/mnt/Meine Daten", "/media/nfs"}));
  EXPECT_TRUE(einhaengepunkteAusFstab("").empty());
}

}  // namespace
}  // namespace dust
