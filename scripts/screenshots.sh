#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of Dustbane's windows into docs/pictures/. The built program is
# installed into a scratch prefix and started under Xvfb with a generated home
# directory as its only drive; the remote control of the package test
# (build/bin/libdustfernsteuerung.so, preloaded) opens each window and writes
# its picture. A window the program does not have yet is passed over with a
# message, so the script can simply be run again later.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh xvfb xauth openbox
bash scripts/build.sh
ziel=$PWD/docs/pictures
mkdir -p "$ziel"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmake --install build --prefix "$tmp/usr" >/dev/null

# --- a home directory with some forgotten files
home=$tmp/home
anna=$home/anna
mkdir -p "$anna"/{Dokumente/Briefe,Dokumente/Steuer,Projekte/website/alt,Projekte/haushalt,Bilder/Urlaub,Downloads,.config/editor}
brief() {
  cat <<TEXT
Liebe Erna,

vielen Dank für Deinen Brief und die Fotos vom Garten. Die Tomaten sind in
diesem Jahr wirklich prächtig geworden! Bei uns hat es fast den ganzen Sommer
geregnet, dafür ist der Keller endlich aufgeräumt.

Herzliche Grüße
Anna
TEXT
}
brief >"$anna/Dokumente/Briefe/Brief an Erna.txt"
brief >"$anna/Dokumente/Briefe/Brief an Erna.txt.bak"
brief >"$anna/Dokumente/Briefe/Einladung.BAK"
head -c 48213 /dev/zero | tr '\0' 'x' >"$anna/Dokumente/Steuer/Steuer 2025.ods.bak"
head -c 181502 /dev/zero | tr '\0' 'y' >"$anna/Dokumente/Steuer/Belege.OLD"
printf '<html><body>Alte Seite</body></html>\n' >"$anna/Projekte/website/alt/index.html.old"
head -c 7340 /dev/zero | tr '\0' 'c' >"$anna/Projekte/website/style.css.bak"
head -c 23811 /dev/zero | tr '\0' 'h' >"$anna/Projekte/haushalt/Haushaltsbuch.SIK"
head -c 1204 /dev/zero | tr '\0' 'e' >"$anna/.config/editor/einstellungen.bak"
head -c 912384 /dev/zero | tr '\0' 'u' >"$anna/Bilder/Urlaub/Strand.jpg.old"
head -c 2150 /dev/zero | tr '\0' 't' >"$anna/Downloads/setup.tmp"
# Some source files for the walk to pass through.
for d in $(seq 1 12); do
  mkdir -p "$anna/Projekte/quellen/modul$d"
  (cd "$anna/Projekte/quellen/modul$d" && seq -f 'datei%g.c' 1 300 | xargs touch)
done
# Photos copied twice, from the phone and from the camera.
mkdir -p "$anna/Bilder/Telefon" "$anna/Bilder/Kamera"
for i in 1 2 3 4; do
  head -c $((400000 + i * 91733)) /dev/urandom >"$anna/Bilder/Urlaub/IMG_40$i.jpg"
  cp "$anna/Bilder/Urlaub/IMG_40$i.jpg" "$anna/Bilder/Telefon/"
  [ "$i" -gt 2 ] || cp "$anna/Bilder/Urlaub/IMG_40$i.jpg" "$anna/Bilder/Kamera/IMG_40$i (1).jpg"
done
find "$anna" -type f -exec touch -d '2026-10-12 14:27' {} +
touch -d '2026-11-03 09:12' "$anna"/Dokumente/Briefe/*.bak "$anna"/Dokumente/Briefe/*.BAK
touch -d '2025-05-17 18:40' "$anna"/Dokumente/Steuer/*
touch -d '2024-08-29 11:05' "$anna"/Bilder/Urlaub/*

# A few extensions of the user's own for the index editor.
mkdir -p "$tmp/config/dustbane"
printf '[Indizes]\nAnzahlIndizes=4\n1=LOG\n2=DMP\n3=$$$\n4=CHK\n' >"$tmp/config/dustbane/dustbane.INI"

# --- run under Xvfb with a window manager, so the pictures have their frames;
# the tree shows as /home when a user namespace can mount it there
lauf() {
  env HOME="$anna" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/laufzeit" \
    LD_PRELOAD="$steuerung" DUST_FERNSTEUERUNG=bilder DUST_FS_RAHMEN=1 \
    DUST_FS_LAUFWERK="$1" DUST_FS_KATEGORIE=Sicherungsdateien DUST_FS_ANZEIGEN=Einladung.BAK DUST_FS_BREMSE=40 \
    DUST_FS_BILDER="$ziel" DUST_FS_BERICHT="$tmp/bericht" \
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -c 'openbox & sleep 1; "$tmp/usr/bin/dustbane"; kill $!'
}
steuerung=$PWD/build/bin/libdustfernsteuerung.so
mkdir -m 700 "$tmp/laufzeit"
export -f lauf
export tmp ziel home anna steuerung
if unshare -rm true 2>/dev/null; then
  unshare -rm bash -c 'mount --bind "$home" /home && anna=/home/anna && lauf /home'
else
  echo "Kein eigener Mount-Namensraum: das Laufwerk heißt $home"
  lauf "$home"
fi
echo
while read -r art rest; do
  case $art in
    BILD) echo "geschrieben: docs/pictures/$rest.png" ;;
    UEBERSPRUNGEN) echo "übersprungen (gibt es noch nicht): $rest" ;;
    FEHLER) echo "FEHLER: $rest" >&2; exit 1 ;;
  esac
done <"$tmp/bericht"
