#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that are missing: by default all that the build
# and every test need; with --programm only what building and running the
# program needs. Further arguments are more packages to install.
set -euo pipefail
programm=(cmake ninja-build g++ make ccache pkg-config dpkg-dev
          qt6-base-dev libqt6opengl6-dev qt6-charts-dev qt6-translations-l10n libgl-dev libxkbcommon-dev
          fonts-liberation fonts-dejavu-core fontconfig libfontconfig-dev libxxhash-dev)
tests=(libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
       mscompress wine wine64 gcc-mingw-w64-x86-64
       cups cups-client printer-driver-cups-pdf poppler-utils ghostscript
       file desktop-file-utils appstream
       btrfs-progs e2fsprogs mount
       lintian man-db shared-mime-info xdg-utils libfile-mimeinfo-perl debootstrap
       debhelper mandoc python3)
pkgs=("${programm[@]}")
if [ "${1-}" = --programm ]; then
  shift
else
  pkgs+=("${tests[@]}")
fi
pkgs+=("$@")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# apt-get update cannot wait for the lock of the package lists (apt 2.6 waits
# only for dpkg's lock, DPkg::Lock::Timeout): it is tried again while another
# process holds a lock, up to the same 10 minutes. The lock's path is in apt's
# message whatever the language.
listen_holen() {
  local ende=$((SECONDS + 600)) fehler gesagt=""
  fehler=$(mktemp)
  until "${apt[@]}" update 2>"$fehler"; do
    if ! grep -q -e /var/lib/apt/lists/lock -e /var/lib/dpkg/lock "$fehler" || ((SECONDS >= ende)); then
      cat "$fehler" >&2
      rm -f "$fehler"
      return 1
    fi
    [ -n "$gesagt" ] || echo "deps.sh: die Paketlisten sind gesperrt; warte, bis die andere Paketverwaltung fertig ist" >&2
    gesagt=1
    sleep 5
  done
  cat "$fehler" >&2
  rm -f "$fehler"
}

if ((${#missing[@]})); then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # On a fresh desktop the automatic updates may hold the package manager's
  # lock for a while: wait for it instead of failing at once.
  echo "deps.sh: installiere ${missing[*]}" >&2
  echo "deps.sh: hält eine andere Paketverwaltung (etwa die automatischen Updates) die Sperre, wird bis zu 10 Minuten gewartet." >&2
  apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
  listen_holen
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
fi
