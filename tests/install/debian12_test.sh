#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as Debian builds it, on fresh Debian 12 roots made by
# debootstrap (minbase). In a build root with only build-essential and the
# package's Build-Depends (apt-get build-dep on the .dsc), an unprivileged
# user builds the source package of the checkout twice, at two paths and from
# trees of different file times: the two .deb files are byte for byte the
# same. lintian checks the .dsc, .changes and .deb of the first build; the
# package's autopkgtest runs there against the installed package. Then apt
# installs the package with its dependencies and recommendations on a second
# fresh root, and there (chroot, in a mount namespace of its own) man shows
# both manual pages, xdg-mime names the list type of a .dlf file (the MIME
# database built by the package's dpkg trigger), appstreamcli validates the
# metainfo, "dustbane LIST" opens the list (offscreen, driven by the preloaded
# remote control), dustbane-setup places a distribution set's files, and purge
# leaves nothing of the package behind.
#   debian12_test.sh SOURCE_DIR REMOTE_CONTROL.so
# Needs root, debootstrap and the mirror; skips itself (77) without them. The
# base root and the downloaded packages are kept in $DUST_DEBIAN12_CACHE
# (default /var/tmp/dustbane-debian12): the next run downloads only the package
# lists. Runs one at a time (a lock in that directory).
set -euo pipefail
quelle=$1 steuerung=$2
spiegel=${DUST_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cache=${DUST_DEBIAN12_CACHE:-/var/tmp/dustbane-debian12}
fehler() { echo "FEHLER: $*" >&2; exit 1; }
ueberspringen() { echo "übersprungen: $*"; exit 77; }
# shellcheck source=tests/install/quellpaket.sh
. "$(dirname "$0")/quellpaket.sh"

[ "$(id -u)" -eq 0 ] || ueberspringen "braucht root (debootstrap, chroot)"
command -v debootstrap >/dev/null || ueberspringen "debootstrap fehlt (bash scripts/deps.sh installiert es)"
unshare -m true 2>/dev/null || ueberspringen "kein eigener Mount-Namensraum (unshare -m)"
for werkzeug in git dpkg-source lintian mscompress; do
  command -v "$werkzeug" >/dev/null || fehler "$werkzeug fehlt (bash scripts/deps.sh installiert es)"
done
# The mirror must answer: without the network there is nothing to install from.
rechner=${spiegel#*://}
rechner=${rechner%%/*}
timeout 20 bash -c "exec 3<>/dev/tcp/$rechner/80" 2>/dev/null || ueberspringen "der Spiegel $spiegel ist nicht erreichbar"

mkdir -p "$cache/archiv/partial"
exec 9>"$cache/sperre"
flock 9

tmp=$(mktemp -d /var/tmp/dustbane-wurzel.XXXXXX)
trap 'rm -rf --one-file-system "$tmp"' EXIT
beginn=$SECONDS
zeit() { echo "[$((SECONDS - beginn)) s] $*"; }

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
neue_wurzel() {  # DIR: a fresh root from the base
  debootstrap --variant=minbase --unpack-tarball="$basis" bookworm "$1" "$spiegel" >"$tmp/debootstrap.log" 2>&1 ||
    { tail -30 "$tmp/debootstrap.log" >&2; fehler "debootstrap"; }
  cp /etc/resolv.conf "$1/etc/resolv.conf"
}
# in_wurzel DIR COMMAND...: in the root, in a mount namespace of its own
# (nothing stays mounted, whatever happens), with /proc, a /tmp of its own, the
# package cache, and a /dev of its own with the few device nodes a build and
# the program need: the root neither sees nor touches the machine's devices.
in_wurzel() {
  local wurzel=$1
  shift
  unshare -m --propagation private bash -c '
    set -e
    w=$1 archiv=$2
    shift 2
    mount -t proc proc "$w/proc"
    mount -t tmpfs -o mode=755,nosuid tmpfs "$w/dev"
    for knoten in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
      IFS=: read -r name haupt neben <<<"$knoten"
      mknod -m 666 "$w/dev/$name" c "$haupt" "$neben"
    done
    mkdir "$w/dev/pts" "$w/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=666 devpts "$w/dev/pts"
    ln -s pts/ptmx "$w/dev/ptmx"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$w/dev/shm"
    ln -s /proc/self/fd "$w/dev/fd"
    ln -s /proc/self/fd/0 "$w/dev/stdin"
    ln -s /proc/self/fd/1 "$w/dev/stdout"
    ln -s /proc/self/fd/2 "$w/dev/stderr"
    mount -t tmpfs tmpfs "$w/tmp"
    mount --bind "$archiv" "$w/var/cache/apt/archives"
    exec chroot "$w" "$@"
  ' _ "$wurzel" "$cache/archiv" "$@"
}

# --- the source package of the checkout
quellpaket "$quelle" "$tmp/quelle" || fehler "das Quellpaket"
dscs=("$tmp"/quelle/dustbane_*.dsc)
[ -f "${dscs[0]}" ] || fehler "kein Quellpaket"
dsc=$(basename "${dscs[0]}")
version=${dsc#dustbane_}
version=${version%.dsc}
zeit "Quellpaket $dsc"

# --- the build root: build-essential and the Build-Depends, nothing else
bau=$tmp/bau
neue_wurzel "$bau"
mkdir -p "$bau/bau/eins" "$bau/anderswo/ein/zweiter/bau"
cp "$tmp"/quelle/dustbane_"$version".* "$bau/bau/"
cat >"$bau/bau/bauen.sh" <<'BAUEN'
#!/bin/bash
set -euo pipefail
fehler() { echo "FEHLER (Bauwurzel): $*" >&2; exit 1; }
zeigen() { grep -E '^ *(dh_|debian/rules|cd obj-)' "$1" >&2 || true; grep -A15 'CMake Error' "$1" >&2 || tail -40 "$1" >&2; }
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
dsc=$1
apt-get update -qq
apt-get install -y -qq --no-install-recommends build-essential >/bau/apt.log 2>&1 ||
  { tail -30 /bau/apt.log >&2; fehler "apt install build-essential"; }
apt-get build-dep -y -qq --no-install-recommends "/bau/$dsc" >>/bau/apt.log 2>&1 ||
  { tail -30 /bau/apt.log >&2; fehler "apt-get build-dep"; }
useradd --create-home bauer
chown -R bauer: /bau/eins /anderswo
als_bauer() { setpriv --reuid=bauer --regid=bauer --init-groups env HOME=/home/bauer "$@"; }
# The first build: source and binary, as a maintainer builds them.
cd /bau/eins
als_bauer dpkg-source -x "/bau/$dsc" quelle >/dev/null 2>&1 || fehler "dpkg-source -x"
cd quelle
als_bauer env -u SOURCE_DATE_EPOCH dpkg-buildpackage -us -uc -j"$(nproc)" >/bau/eins.log 2>&1 ||
  { zeigen /bau/eins.log; fehler "dpkg-buildpackage (erster Bau)"; }
# The second: elsewhere, from a tree whose files are all older than the
# changelog, as an old checkout's would be.
cd /anderswo/ein/zweiter/bau
als_bauer dpkg-source -x "/bau/$dsc" dustbane >/dev/null 2>&1 || fehler "dpkg-source -x"
find dustbane -exec touch --no-dereference --date=2001-02-03T04:05:06 {} +
cd dustbane
als_bauer env -u SOURCE_DATE_EPOCH dpkg-buildpackage -us -uc -b -j"$(nproc)" >/bau/zwei.log 2>&1 ||
  { zeigen /bau/zwei.log; fehler "dpkg-buildpackage (zweiter Bau)"; }
BAUEN
chmod +x "$bau/bau/bauen.sh"
in_wurzel "$bau" /bau/bauen.sh "$dsc" || fehler "der Bau in der Debian-12-Wurzel"
zeit "zweimal gebaut"
arch=$(dpkg --print-architecture)
eins=$bau/bau/eins
zwei=$bau/anderswo/ein/zweiter/bau
for d in "dustbane_${version}_$arch.deb" "dustbane-dbgsym_${version}_$arch.deb"; do
  [ -f "$eins/$d" ] && [ -f "$zwei/$d" ] || fehler "$d fehlt: $(ls "$eins" "$zwei")"
  if ! cmp "$eins/$d" "$zwei/$d"; then
    mkdir -p "$tmp/vergleich/eins" "$tmp/vergleich/zwei"
    dpkg-deb -R "$eins/$d" "$tmp/vergleich/eins"
    dpkg-deb -R "$zwei/$d" "$tmp/vergleich/zwei"
    diff -r "$tmp/vergleich/eins" "$tmp/vergleich/zwei" >&2 || true
    diff <(dpkg-deb --fsys-tarfile "$eins/$d" | tar -tv --full-time) \
         <(dpkg-deb --fsys-tarfile "$zwei/$d" | tar -tv --full-time) >&2 || true
    fehler "$d: die Bauten an zwei Pfaden unterscheiden sich"
  fi
done
echo "reproduzierbar: dustbane_${version}_$arch.deb an /bau/eins/quelle und /anderswo/ein/zweiter/bau/dustbane gleich" \
  "($(sha256sum <"$eins/dustbane_${version}_$arch.deb" | cut -c1-16))"

# --- lintian on the first build's source and binary
lintian_pruefen "$tmp/lintian.log" "$eins/$dsc" "$eins/dustbane_${version}_$arch.changes" \
  "$eins/dustbane_${version}_$arch.deb" || fehler "lintian"
zeit "lintian"

# --- the autopkgtest, against the package installed in the build root, run
# as a user and from the source tree, as autopkgtest runs it (standard error
# must stay empty: the test has no allow-stderr)
cat >"$bau/bau/autopkgtest.sh" <<'AUTOPKGTEST'
#!/bin/bash
set -euo pipefail
fehler() { echo "FEHLER (autopkgtest): $*" >&2; exit 1; }
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
cd /bau/eins/quelle
# The test's Depends: "@" is the package itself.
mapfile -t dazu < <(sed -n 's/^Depends: *//p' debian/tests/control | tr ',' '\n' | sed 's/^ *//; s/ *$//' | grep -vx '@')
apt-get install -y -qq --no-install-recommends /bau/eins/dustbane_*.deb "${dazu[@]}" >/bau/apt.log 2>&1 ||
  { tail -30 /bau/apt.log >&2; fehler "apt install"; }
mkdir -m 1777 -p /tmp/autopkgtest
setpriv --reuid=bauer --regid=bauer --init-groups env HOME=/home/bauer AUTOPKGTEST_TMP=/tmp/autopkgtest \
  debian/tests/smoke 2>/bau/smoke.err || { cat /bau/smoke.err >&2; fehler "debian/tests/smoke"; }
[ ! -s /bau/smoke.err ] || { cat /bau/smoke.err >&2; fehler "debian/tests/smoke schreibt auf die Fehlerausgabe"; }
AUTOPKGTEST
chmod +x "$bau/bau/autopkgtest.sh"
in_wurzel "$bau" /bau/autopkgtest.sh || fehler "der autopkgtest in der Bauwurzel"
zeit "autopkgtest"
deb=$tmp/dustbane_${version}_$arch.deb
cp "$eins/dustbane_${version}_$arch.deb" "$deb"
rm -rf --one-file-system "$bau"

# --- the install root
wurzel=$tmp/wurzel
neue_wurzel "$wurzel"
# --- what the root needs for the checks, prepared here
mkdir -p "$wurzel/probe/disk1" "$wurzel/probe/listen"
cp "$deb" "$wurzel/probe/"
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

in_wurzel "$wurzel" /probe/pruefen.sh || fehler "die Prüfung in der Debian-12-Wurzel"
zeit "installiert, geprüft, entfernt"
echo "Debian 12: Paket in Ordnung"
