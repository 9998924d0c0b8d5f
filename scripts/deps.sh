#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the build needs, only when some are missing.
set -euo pipefail
pkgs=(cmake ninja-build g++ ccache pkg-config
      qt6-base-dev libqt6opengl6-dev qt6-charts-dev qt6-translations-l10n libgl-dev libxkbcommon-dev
      libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
      fonts-liberation fonts-dejavu-core fontconfig libfontconfig-dev
      mscompress wine wine64 gcc-mingw-w64-x86-64
      cups cups-client printer-driver-cups-pdf poppler-utils ghostscript
      dpkg-dev file desktop-file-utils appstream
      btrfs-progs e2fsprogs mount
      lintian man-db shared-mime-info xdg-utils libfile-mimeinfo-perl debootstrap debhelper mandoc)
pkgs+=("$@")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
