#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package end to end: built with cpack from the build tree,
# unpacked into a scratch root (dpkg -x), its desktop entry and metainfo
# validated, and the unpacked dustbane started there offscreen, driven by the
# preloaded remote control: a search (the library from ../lib/dustbane/), the
# help file, quit. The settings file goes to the user's configuration directory.
#   paket_test.sh BUILD_DIR REMOTE_CONTROL.so CPACK
set -euo pipefail
build=$1 steuerung=$2 cpack=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fehler() { echo "FEHLER: $*" >&2; exit 1; }
# cpack installs from the build tree and leaves its manifest there.
if [ ! -w "$build" ]; then
  echo "übersprungen: das Build-Verzeichnis $build ist nicht beschreibbar"
  exit 77
fi

# --- the package
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/paket" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fehler "cpack"; }
debs=("$tmp"/paket/dustbane_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fehler "kein Paket: ${debs[*]}"
deb=${debs[0]}
depends=$(dpkg-deb --field "$deb" Depends)
for p in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6 qt6-translations-l10n; do
  grep -q "\b$p\b" <<<"$depends" || fehler "Depends ohne $p: $depends"
done
[ "$(dpkg-deb --field "$deb" Package)" = dustbane ] || fehler "Paketname"

wurzel=$tmp/wurzel
dpkg -x "$deb" "$wurzel"
for f in usr/bin/dustbane usr/bin/setup usr/lib/dustbane/libdustfile.so usr/lib/dustbane/libdustdir.so \
         usr/lib/dustbane/dustbane.html usr/share/applications/de.dustbane.Dustbane.desktop \
         usr/share/metainfo/de.dustbane.Dustbane.metainfo.xml usr/share/icons/hicolor/scalable/apps/de.dustbane.Dustbane.svg; do
  [ -f "$wurzel/$f" ] || fehler "fehlt im Paket: $f"
done
for n in 16 22 24 32 48 64 128 256; do
  png=$wurzel/usr/share/icons/hicolor/${n}x${n}/apps/de.dustbane.Dustbane.png
  file -b "$png" | grep -q "^PNG image data, $n x $n," || fehler "Symbol ${n}x${n}: $(file -b "$png")"
done
# Nothing of the build tree: no test program, no benchmark.
extra=$(dpkg-deb -c "$deb" | awk '{print $NF}' | grep -Ev '^\./usr/(bin/(dustbane|setup)|lib/dustbane/(libdust(file|dir)\.so|dustbane\.html)|share/(applications|metainfo|icons)/.*|[a-z0-9/]*/)?$' || true)
[ -z "$extra" ] || fehler "unerwartet im Paket: $extra"
desktop-file-validate "$wurzel/usr/share/applications/de.dustbane.Dustbane.desktop" >"$tmp/dfv.log" 2>&1 ||
  { cat "$tmp/dfv.log" >&2; fehler "desktop-file-validate"; }
grep -v "hint:" "$tmp/dfv.log" >&2 && fehler "desktop-file-validate meldet etwas" || true
grep -qx 'Exec=dustbane' "$wurzel/usr/share/applications/de.dustbane.Dustbane.desktop" || fehler "Exec"
appstreamcli validate --no-net "$wurzel/usr/share/metainfo/de.dustbane.Dustbane.metainfo.xml" >"$tmp/as.log" 2>&1 ||
  { cat "$tmp/as.log" >&2; fehler "appstreamcli validate"; }

# --- the unpacked program, driven
laufwerk=$tmp/laufwerk
mkdir -p "$laufwerk/tief/er" "$tmp/home"
chmod 700 "$tmp/home"
printf 'alt' >"$laufwerk/brief.BAK"
printf 'noch aelter' >"$laufwerk/tief/er/plan.old"
printf 'bleibt' >"$laufwerk/tief/brief.txt"
bericht=$tmp/bericht
code=0
env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_RUNTIME_DIR="$tmp/home" \
  QT_QPA_PLATFORM=offscreen LD_PRELOAD="$steuerung" DUST_FERNSTEUERUNG=paket \
  DUST_FS_LAUFWERK="$laufwerk" DUST_FS_KATEGORIE=Sicherungsdateien DUST_FS_BERICHT="$bericht" \
  timeout 120 "$wurzel/usr/bin/dustbane" >"$tmp/lauf.log" 2>&1 || code=$?
if [ "$code" -ne 0 ]; then
  cat "$tmp/lauf.log" >&2
  fehler "dustbane endete mit $code"
fi
cat "$bericht"

erwartet() { grep -qxF -- "$1" "$bericht" || { cat "$tmp/lauf.log" >&2; fehler "im Bericht fehlt: $1"; }; }
erwartet "HAUPTFENSTER Dustbane!"
erwartet "LISTE Suchergebnis: Sicherungsdateien auf $laufwerk"
# Rows: number, full path, size, date, time.
liste=$(grep '^ZEILE ' "$bericht" | cut -f2,3 | sort)
[ "$liste" = "$(printf '%s\t3\n%s\t11' "$laufwerk/brief.BAK" "$laufwerk/tief/er/plan.old")" ] ||
  fehler "falsche Liste: $liste"
erwartet "HILFE Dustbane! – Hilfe | $wurzel/usr/lib/dustbane/dustbane.html"
erwartet "MELDUNG Wollen Sie wirklich 'Dustbane!' beenden ?"
erwartet "ENDE"
[ "$(grep -c '^MELDUNG ' "$bericht")" -eq 1 ] || fehler "unerwartete Meldungen"

# The settings of the exit are in the user's configuration, not in usr/bin.
[ -f "$tmp/home/.config/dustbane/dustbane.INI" ] || fehler "keine Einstellungsdatei in ~/.config/dustbane/"
[ ! -e "$wurzel/usr/bin/dustbane.INI" ] || fehler "Einstellungsdatei in usr/bin"
echo "Paket in Ordnung: $(basename "$deb")"
