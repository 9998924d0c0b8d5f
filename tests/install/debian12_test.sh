#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package on a fresh Debian 12 root: debootstrap (minbase) makes
# the root, apt installs the package with its dependencies and recommendations
# from the Debian mirror, and in the root (chroot, in a mount namespace of its
# own) man shows both manual pages, xdg-mime names the list type of a .dlf file
# (the MIME database built by the package's dpkg trigger), appstreamcli
# validates the metainfo, "dustbane LIST" opens the list (offscreen, driven by
# the preloaded remote control), dustbane-setup places a distribution set's
# files, and purge leaves nothing of the package behind.
#   debian12_test.sh BUILD_DIR REMOTE_CONTROL.so CPACK
# Needs root, debootstrap and the mirror; skips itself (77) without them. The
# base root and the downloaded packages are kept in $DUST_DEBIAN12_CACHE
# (default /var/tmp/dustbane-debian12): the next run downloads only the package
# lists. Runs one at a time (a lock in that directory).
set -euo pipefail
build=$1 steuerung=$2 cpack=$3
spiegel=${DUST_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cache=${DUST_DEBIAN12_CACHE:-/var/tmp/dustbane-debian12}
fehler() { echo "FEHLER: $*" >&2; exit 1; }
ueberspringen() { echo "übersprungen: $*"; exit 77; }

[ "$(id -u)" -eq 0 ] || ueberspringen "braucht root (debootstrap, chroot)"
command -v debootstrap >/dev/null || ueberspringen "debootstrap fehlt (bash scripts/deps.sh installiert es)"
unshare -m true 2>/dev/null || ueberspringen "kein eigener Mount-Namensraum (unshare -m)"
[ -w "$build" ] || ueberspringen "das Build-Verzeichnis $build ist nicht beschreibbar"
command -v mscompress >/dev/null || fehler "mscompress fehlt"
# The mirror must answer: without the network there is nothing to install from.
rechner=${spiegel#*://}
rechner=${rechner%%/*}
timeout 20 bash -c "exec 3<>/dev/tcp/$rechner/80" 2>/dev/null || ueberspringen "der Spiegel $spiegel ist nicht erreichbar"

mkdir -p "$cache/archiv/partial"
exec 9>"$cache/sperre"
flock 9

tmp=$(mktemp -d /var/tmp/dustbane-wurzel.XXXXXX)
trap 'rm -rf --one-file-system "$tmp"' EXIT

# --- the package
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/paket" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fehler "cpack"; }
debs=("$tmp"/paket/dustbane_*.deb)
[ -f "${debs[0]}" ] || fehler "kein Paket"

# --- the base root, once
basis=$cache/bookworm-minbase.tar.gz
if [ ! -s "$basis" ] || [ -n "$(find "$basis" -mtime +30)" ]; then
  echo "debootstrap: das Basissystem wird geholt"
  rm -f "$basis"
  debootstrap --variant=minbase --make-tarball="$basis.neu" bookworm "$tmp/tarball" "$spiegel" \
    >"$tmp/debootstrap.log" 2>&1 || { tail -30 "$tmp/debootstrap.log" >&2; fehler "debootstrap --make-tarball"; }
  mv "$basis.neu" "$basis"
  rm -rf "$tmp/tarball"
fi
wurzel=$tmp/wurzel
debootstrap --variant=minbase --unpack-tarball="$basis" bookworm "$wurzel" "$spiegel" >"$tmp/debootstrap.log" 2>&1 ||
  { tail -30 "$tmp/debootstrap.log" >&2; fehler "debootstrap"; }

# --- what the root needs for the checks, prepared here
mkdir -p "$wurzel/probe/disk1" "$wurzel/probe/listen"
cp "${debs[0]}" "$wurzel/probe/"
cp "$steuerung" "$wurzel/probe/libdustfernsteuerung.so"
{
  echo '#!/bin/sh'
  echo '# The installer of the test set: nothing to install.'
  echo 'exit 0'
} >"$tmp/setup1.exe"
mscompress "$tmp/setup1.exe"
mv "$tmp/setup1.exe_" "$wurzel/probe/disk1/SETUP1.EX_"
cp "$tmp/setup1.exe" "$wurzel/probe/setup1.exe"
printf '[Setup]\nTitle=Probe\n' >"$wurzel/probe/disk1/setup1.ini"
datensatz() {  # name directory size date time: one classic 285-byte record
  printf '%-12s%-256s' "$1" "$2"
  printf "\\x$(printf %02x $(($3 & 255)))\\x$(printf %02x $((($3 >> 8) & 255)))\\x00\\x00"
  printf '%s%s' "$4" "$5"
}
{ printf 'DBL\x02\x00'; datensatz a.bak /tmp/ 100 01.02.26 04:05; datensatz b.old /var/tmp/ 1436 11.12.25 14:15; } \
  >"$wurzel/probe/listen/liste.dlf"
cp /etc/resolv.conf "$wurzel/etc/resolv.conf"

cat >"$wurzel/probe/pruefen.sh" <<'PRUEFEN'
#!/bin/bash
set -euo pipefail
fehler() { echo "FEHLER (Wurzel): $*" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
apt-get update -qq
# The package with what apt brings along (Depends and Recommends), then the
# tools of the checks.
apt-get install -y -qq /probe/dustbane_*.deb >/probe/apt.log 2>&1 || { tail -30 /probe/apt.log >&2; fehler "apt install"; }
dpkg -s qt6-wayland >/dev/null 2>&1 || fehler "qt6-wayland (Recommends) nicht installiert"
apt-get install -y -qq --no-install-recommends man-db xdg-utils libfile-mimeinfo-perl appstream >>/probe/apt.log 2>&1 ||
  { tail -30 /probe/apt.log >&2; fehler "apt install der Prüfwerkzeuge"; }
[ "$(dpkg-query -W -f='${Status}' dustbane)" = "install ok installed" ] || fehler "dustbane nicht installiert"

for name in dustbane dustbane-setup; do
  seite=$(MANWIDTH=80 MANPAGER=cat man "$name" 2>/probe/man.err) || { cat /probe/man.err >&2; fehler "man $name"; }
  grep -Eq "^ +$name +- " <<<"$seite" || fehler "man $name zeigt die Seite nicht: $seite"
  seite=$(MANWIDTH=80 MANPAGER=cat man -L de "$name" 2>/probe/man.err) || fehler "man -L de $name"
  grep -q 'BEZEICHNUNG' <<<"$seite" || fehler "man -L de $name zeigt die deutsche Seite nicht"
done
echo "man dustbane, man dustbane-setup: in Ordnung"

typ=$(xdg-mime query filetype /probe/listen/liste.dlf)
[ "$typ" = application/x-dustbane-list ] || fehler "xdg-mime query filetype: $typ"
echo "xdg-mime query filetype liste.dlf: $typ"
appstreamcli validate --pedantic --no-net /usr/share/metainfo/de.dustbane.Dustbane.metainfo.xml >/probe/as.log 2>&1 ||
  { cat /probe/as.log >&2; fehler "appstreamcli validate"; }
grep -E '^ *[EW]: ' /probe/as.log >&2 && fehler "appstreamcli meldet Fehler oder Warnungen"
echo "appstreamcli validate --pedantic --no-net: in Ordnung"

# dustbane liste.dlf, from the list's directory
mkdir -m 700 /probe/heim
cd /probe/listen
env HOME=/probe/heim XDG_RUNTIME_DIR=/probe/heim QT_QPA_PLATFORM=offscreen \
  LD_PRELOAD=/probe/libdustfernsteuerung.so DUST_FERNSTEUERUNG=dateien DUST_FS_LISTEN=1 \
  DUST_FS_BERICHT=/probe/bericht timeout 120 dustbane liste.dlf >/probe/lauf.log 2>&1 ||
  { cat /probe/lauf.log >&2; fehler "dustbane liste.dlf"; }
grep -qxF 'LISTE Liste:/probe/listen/liste.dlf' /probe/bericht || { cat /probe/bericht >&2; fehler "die Liste ist nicht offen"; }
[ "$(grep -c '^ZEILE ' /probe/bericht)" -eq 2 ] || fehler "nicht zwei Zeilen"
grep -q '^MELDUNG Keine' /probe/bericht && fehler "Meldung beim Öffnen"
echo "dustbane liste.dlf: $(grep '^LISTE ' /probe/bericht)"

# dustbane-setup from the distribution directory, into a Wine prefix
mkdir -p /probe/heim/.wine/drive_c/windows/system
cd /probe/disk1
env HOME=/probe/heim PATH=/usr/bin:/bin timeout 30 dustbane-setup || fehler "dustbane-setup endete mit $?"
cmp -s /probe/setup1.exe /probe/heim/.wine/drive_c/windows/Setup1.exe || fehler "dustbane-setup: Setup1.exe"
cmp -s /probe/disk1/setup1.ini /probe/heim/.wine/drive_c/windows/setup1.ini || fehler "dustbane-setup: setup1.ini"
echo "dustbane-setup: in Ordnung"

# purge: nothing of the package stays
dateien=$(dpkg -L dustbane | while read -r f; do [ -f "$f" ] || [ -L "$f" ] && echo "$f"; done)
apt-get purge -y -qq dustbane >>/probe/apt.log 2>&1 || fehler "apt purge"
while read -r f; do
  [ ! -e "$f" ] && [ ! -L "$f" ] || fehler "nach purge noch da: $f"
done <<<"$dateien"
dpkg -s dustbane >/dev/null 2>&1 && fehler "dustbane nach purge noch bekannt"
[ "$(xdg-mime query filetype /probe/listen/liste.dlf)" != application/x-dustbane-list ] ||
  fehler "der Listentyp nach purge noch bekannt"
echo "apt purge: in Ordnung"
PRUEFEN
chmod +x "$wurzel/probe/pruefen.sh"

# --- in the root, with /proc, /dev and the package cache mounted in a
# namespace of its own: nothing stays mounted, whatever happens
unshare -m --propagation private bash -c '
  set -e
  mount -t proc proc "$1/proc"
  mount --rbind /dev "$1/dev"
  mount -t tmpfs tmpfs "$1/tmp"
  mount --bind "$2" "$1/var/cache/apt/archives"
  exec chroot "$1" /probe/pruefen.sh
' _ "$wurzel" "$cache/archiv" || fehler "die Prüfung in der Debian-12-Wurzel"
echo "Debian 12: Paket in Ordnung"
