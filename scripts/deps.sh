#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that are missing: by default all that the build
# and every test need; with --programm only what building and running the
# program needs. Further arguments are more packages to install.
set -euo pipefail
programm=(cmake ninja-build g++ ccache pkg-config dpkg-dev
          qt6-base-dev libqt6opengl6-dev qt6-charts-dev qt6-translations-l10n libgl-dev libxkbcommon-dev
          fonts-liberation fonts-dejavu-core fontconfig libfontconfig-dev)
tests=(libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
       mscompress wine wine64 gcc-mingw-w64-x86-64
       cups cups-client printer-driver-cups-pdf poppler-utils ghostscript
       file desktop-file-utils appstream
       btrfs-progs e2fsprogs mount
       lintian man-db shared-mime-info xdg-utils libfile-mimeinfo-perl debootstrap)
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
if ((${#missing[@]})); then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # On a fresh desktop the automatic updates may hold the package manager's
  # lock for a while: wait for it instead of failing at once.
  echo "deps.sh: installiere ${missing[*]}" >&2
  echo "deps.sh: hält eine andere Paketverwaltung (etwa die automatischen Updates) die Sperre, wartet apt-get bis zu 10 Minuten darauf." >&2
  apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
  "${apt[@]}" update
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
fi
