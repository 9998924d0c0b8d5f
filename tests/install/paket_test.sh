#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package end to end: the source package of the checkout built by
# dpkg-buildpackage (source and binary, with this machine's build
# dependencies), checked by lintian on the .dsc, the .changes and the .deb
# (any error or warning fails; pedantic, informational and experimental hints
# are shown), unpacked into a scratch root (dpkg -x): its manual pages
# rendered, its desktop entry, metainfo and MIME type validated, the type found
# for list files and for files that only look like one, the hardening of its
# binaries checked, and the unpacked programs run there: dustbane offscreen,
# driven by the preloaded remote control (a search with the library from
# ../lib/dustbane/, the help file from ../share/dustbane/, quit; then list
# files named on its command line), and dustbane-setup through its link. The
# settings file goes to the user's configuration directory.
#   paket_test.sh SOURCE_DIR BUILD_DIR REMOTE_CONTROL.so
set -euo pipefail
quelle=$1 build=$2 steuerung=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fehler() { echo "FEHLER: $*" >&2; exit 1; }
# shellcheck source=tests/install/quellpaket.sh
. "$(dirname "$0")/quellpaket.sh"
for werkzeug in git dpkg-source dpkg-buildpackage dpkg-checkbuilddeps dh lintian man mandoc appstreamcli \
                desktop-file-validate update-desktop-database update-mime-database xdg-mime mimetype mscompress \
                readelf; do
  command -v "$werkzeug" >/dev/null || fehler "$werkzeug fehlt (bash scripts/deps.sh installiert es)"
done

# --- the package: the source package of the checkout, built from its
# unpacked tree as a maintainer builds it (source and binary, unsigned)
quellpaket "$quelle" "$tmp/paket" || fehler "das Quellpaket"
dscs=("$tmp"/paket/dustbane_*.dsc)
[ ${#dscs[@]} -eq 1 ] && [ -f "${dscs[0]}" ] || fehler "kein Quellpaket: ${dscs[*]}"
dsc=${dscs[0]}
version=$(basename "$dsc" .dsc)
version=${version#dustbane_}
(cd "$tmp/paket" && dpkg-source -x "$dsc" "dustbane-$version" >/dev/null 2>&1) || fehler "dpkg-source -x"
baum=$tmp/paket/dustbane-$version
(cd "$baum" && dpkg-checkbuilddeps) || fehler "Build-Depends fehlen (bash scripts/deps.sh installiert sie)"
(cd "$baum" && env -u SOURCE_DATE_EPOCH -u DEB_BUILD_OPTIONS dpkg-buildpackage -us -uc -j"$(nproc)" \
  >"$tmp/bau.log" 2>&1) || { tail -40 "$tmp/bau.log" >&2; fehler "dpkg-buildpackage"; }
grep -E '(warning|Warnung):' "$tmp/bau.log" | grep -v 'extracting unsigned source package' >&2 &&
  fehler "dpkg-buildpackage warnt" || true
deb=$tmp/paket/dustbane_${version}_$(dpkg --print-architecture).deb
changes=$tmp/paket/dustbane_${version}_$(dpkg --print-architecture).changes
[ -f "$deb" ] && [ -f "$changes" ] || fehler "kein Paket: $(ls "$tmp/paket")"
# One version everywhere: the changelog's, in the package, the program and
# the metainfo.
feld() { dpkg-deb --field "$deb" "$1"; }
[ "$(dpkg-parsechangelog -l "$quelle/debian/changelog" -S Version)" = "$version" ] || fehler "Version des Quellpakets"
grep -q "<release version=\"$version\" " "$quelle/app/resources/de.dustbane.Dustbane.metainfo.xml" ||
  fehler "die Metainfo nennt die Ausgabe $version nicht"
depends=$(feld Depends)
for p in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6 qt6-translations-l10n; do
  grep -q "\b$p\b" <<<"$depends" || fehler "Depends ohne $p: $depends"
done
[ "$(feld Package)" = dustbane ] || fehler "Paketname"
[ "$(feld Version)" = "$version" ] || fehler "Paketversion $(feld Version)"
[ "$(feld Recommends)" = qt6-wayland ] || fehler "Recommends: $(feld Recommends)"
[ "$(feld Suggests)" = wine ] || fehler "Suggests: $(feld Suggests)"
[ -z "$(feld Homepage)" ] || fehler "Homepage: $(feld Homepage)"
# Summary and description in English: plain ASCII, no German words.
beschreibung=$(feld Description)
LC_ALL=C grep -q '[^ -~]' <<<"$beschreibung" && fehler "Beschreibung nicht in ASCII: $beschreibung"
grep -Eqw 'Dateien|und|die|der' <<<"$beschreibung" && fehler "Beschreibung auf Deutsch: $beschreibung"
# No maintainer script at all: the private libraries need no ldconfig, and
# the desktop, MIME and icon caches are refreshed by dpkg triggers.
mkdir "$tmp/steuer"
dpkg-deb --control "$deb" "$tmp/steuer"
for s in preinst postinst prerm postrm triggers shlibs; do
  [ ! -e "$tmp/steuer/$s" ] || fehler "Paket hat $s: $(cat "$tmp/steuer/$s")"
done

# --- lintian on source and binary: errors and warnings fail, the rest is listed
lintian_pruefen "$tmp/lintian.log" "$dsc" "$changes" "$deb" || fehler "lintian"
# The override of a tag that is gone is stale.
grep -E 'unused-override|mismatched-override' "$tmp/lintian.log" >&2 && fehler "lintian: überholte Ausnahme"

# --- the files
wurzel=$tmp/wurzel
dpkg -x "$deb" "$wurzel"
programmversion=$(env HOME="$tmp" QT_QPA_PLATFORM=offscreen "$wurzel/usr/bin/dustbane" --version 2>/dev/null) ||
  fehler "dustbane --version"
[ "$programmversion" = "dustbane $version" ] || fehler "dustbane --version: $programmversion"
for f in usr/bin/dustbane usr/lib/dustbane/setup usr/lib/dustbane/libdustfile.so usr/lib/dustbane/libdustdir.so \
         usr/share/dustbane/dustbane.html usr/share/applications/de.dustbane.Dustbane.desktop \
         usr/share/metainfo/de.dustbane.Dustbane.metainfo.xml usr/share/mime/packages/de.dustbane.Dustbane.xml \
         usr/share/icons/hicolor/scalable/apps/de.dustbane.Dustbane.svg \
         usr/share/doc/dustbane/copyright usr/share/doc/dustbane/changelog.gz \
         usr/share/man/man1/dustbane.1.gz usr/share/man/man1/dustbane-setup.1.gz \
         usr/share/man/de/man1/dustbane.1.gz usr/share/man/de/man1/dustbane-setup.1.gz \
         usr/share/lintian/overrides/dustbane; do
  [ -f "$wurzel/$f" ] || fehler "fehlt im Paket: $f"
done
[ "$(readlink "$wurzel/usr/bin/dustbane-setup")" = ../lib/dustbane/setup ] ||
  fehler "usr/bin/dustbane-setup ist kein Verweis auf ../lib/dustbane/setup"
[ ! -e "$wurzel/usr/bin/setup" ] || fehler "usr/bin/setup im Paket"
for n in 16 22 24 32 48 64 128 256; do
  png=$wurzel/usr/share/icons/hicolor/${n}x${n}/apps/de.dustbane.Dustbane.png
  file -b "$png" | grep -q "^PNG image data, $n x $n," || fehler "Symbol ${n}x${n}: $(file -b "$png")"
done
# Nothing of the build tree: no test program, no benchmark.
extra=$(dpkg-deb -c "$deb" | awk '{print $6}' |
  grep -Ev '^\./(usr/(bin/(dustbane|dustbane-setup)|lib/dustbane/(libdust(file|dir)\.so|setup)|share/dustbane/dustbane\.html|share/doc/dustbane/(copyright|changelog\.gz)|share/man/(de/)?man1/dustbane(-setup)?\.1\.gz|share/lintian/overrides/dustbane|share/(applications|metainfo|icons|mime/packages)/.*|[a-z0-9/]*/)?)?$' ||
  true)
[ -z "$extra" ] || fehler "unerwartet im Paket: $extra"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$wurzel/usr/share/doc/dustbane/copyright" || fehler "copyright nicht im maschinenlesbaren Format"
aenderungen=$(zcat "$wurzel/usr/share/doc/dustbane/changelog.gz")
[[ "$aenderungen" == "dustbane ($(feld Version)) "* ]] || fehler "changelog.gz beginnt nicht mit der Paketversion"

# --- hardening: every ELF file with full RELRO and BIND_NOW and the stack
# protector, every translation unit of the build with the flags
while read -r elf; do
  dyn=$(readelf -d "$elf") kopf=$(readelf -lW "$elf") symbole=$(readelf --dyn-syms -W "$elf")
  grep -q 'BIND_NOW' <<<"$dyn" || fehler "$elf ohne BIND_NOW"
  grep -q 'GNU_RELRO' <<<"$kopf" || fehler "$elf ohne RELRO"
  grep -q '__stack_chk_fail' <<<"$symbole" || fehler "$elf ohne Stapelschutz"
done < <(find "$wurzel" -type f -exec sh -c 'head -c4 "$1" | grep -q "ELF" && echo "$1"' _ {} \;)
# CMake writes each compile command on one line: every translation unit of
# the package build and of the developer's build with the flags, the package
# build's with its source directory mapped away.
for befehle in "$baum"/obj-*/compile_commands.json "$build/compile_commands.json"; do
  einheiten=0
  while IFS= read -r befehl; do
    einheiten=$((einheiten + 1))
    for f in -fstack-protector-strong -D_FORTIFY_SOURCE=3 -fcf-protection -Werror=format-security; do
      [[ "$befehl" == *" $f "* ]] || fehler "ohne $f übersetzt: $befehl"
    done
    [[ "$befehl" == *"-D_FORTIFY_SOURCE=2"* ]] && fehler "mit _FORTIFY_SOURCE=2 übersetzt: $befehl"
    if [[ "$befehle" == "$baum"/* ]]; then
      [[ "$befehl" == *" -ffile-prefix-map=$baum=. "* ]] || fehler "ohne Abbildung des Quellpfads: $befehl"
    fi
  done < <(grep '"command":' "$befehle")
  [ "$einheiten" -gt 0 ] || fehler "keine Übersetzungsbefehle in $befehle"
done

# --- manual pages: rendered without a warning (by man and by mandoc's
# checker), found by man in both languages
for seite in "$wurzel"/usr/share/man/man1/*.1.gz "$wurzel"/usr/share/man/de/man1/*.1.gz; do
  mandoc -Tlint -W warning "$seite" >&2 || fehler "mandoc -Tlint beanstandet $seite"
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$seite" >"$tmp/seite.txt" 2>"$tmp/seite.err" ||
    fehler "man -l $seite"
  [ ! -s "$tmp/seite.err" ] || { cat "$tmp/seite.err" >&2; fehler "man warnt bei $seite"; }
  name=$(basename "$seite" .1.gz)
  grep -Eq "^ +$name +- " "$tmp/seite.txt" || fehler "$seite: keine Zeile '$name - …'"
done
for name in dustbane dustbane-setup; do
  [ "$(MANPATH="$wurzel/usr/share/man" man -w "$name")" = "$wurzel/usr/share/man/man1/$name.1.gz" ] ||
    fehler "man findet $name nicht"
  [ "$(MANPATH="$wurzel/usr/share/man" man -w -L de "$name")" = "$wurzel/usr/share/man/de/man1/$name.1.gz" ] ||
    fehler "man findet die deutsche Seite $name nicht"
done
deutsch=$(MANPATH="$wurzel/usr/share/man" MANWIDTH=80 man -L de dustbane 2>/dev/null)
grep -q 'BEZEICHNUNG' <<<"$deutsch" || fehler "die deutsche Seite"

# --- desktop entry, metainfo, MIME type
entry=$wurzel/usr/share/applications/de.dustbane.Dustbane.desktop
desktop-file-validate "$entry" >"$tmp/dfv.log" 2>&1 || { cat "$tmp/dfv.log" >&2; fehler "desktop-file-validate"; }
grep -v "hint:" "$tmp/dfv.log" >&2 && fehler "desktop-file-validate meldet etwas" || true
for zeile in 'Exec=dustbane %F' 'MimeType=application/x-dustbane-list;' 'StartupWMClass=dustbane' \
             'Categories=Utility;FileTools;'; do
  grep -qxF "$zeile" "$entry" || fehler "im Desktop-Eintrag fehlt: $zeile"
done
grep -q '^Keywords=' "$entry" && grep -q '^Keywords\[de\]=' "$entry" || fehler "Keywords englisch und deutsch"
# No network here: the screenshot addresses are not fetched.
for art in validate validate-tree; do
  ziel=$wurzel/usr/share/metainfo/de.dustbane.Dustbane.metainfo.xml
  [ "$art" = validate-tree ] && ziel=$wurzel
  appstreamcli "$art" --pedantic --no-net "$ziel" >"$tmp/as.log" 2>&1 ||
    { cat "$tmp/as.log" >&2; fehler "appstreamcli $art"; }
  sed "s/^/appstreamcli $art: /" "$tmp/as.log"
  grep -E '^ *[EW]: ' "$tmp/as.log" >&2 && fehler "appstreamcli $art meldet Fehler oder Warnungen"
done
# The type of a list file, by name and by content, in a private data
# directory as the package's triggers would build it.
daten=$tmp/daten
mkdir -p "$daten/mime/packages" "$daten/applications"
cp "$wurzel/usr/share/mime/packages/de.dustbane.Dustbane.xml" "$daten/mime/packages/"
cp "$entry" "$daten/applications/"
update-mime-database "$daten/mime" 2>/dev/null
update-desktop-database "$daten/applications"
mkdir "$tmp/typen"
datensatz() {  # name directory size date time: one classic 285-byte record
  printf '%-12s%-256s' "$1" "$2"
  printf "\\x$(printf %02x $(($3 & 255)))\\x$(printf %02x $((($3 >> 8) & 255)))\\x00\\x00"
  printf '%s%s' "$4" "$5"
}
printf 'DBL\0\0' >"$tmp/typen/liste.dlf"
printf 'DBL\0\0' >"$tmp/typen/GROSS.DLF"
printf 'DBL\0\0' >"$tmp/typen/leer"
printf 'DBX\0\0\0\0' >"$tmp/typen/ohne-endung"
{ printf 'DBL\x01\x00'; datensatz brief.txt /home/anna/ 7 24.12.26 18:00; } >"$tmp/typen/klassisch"
# Extended: count, then size (64 bits), date, time, directory and name.
{ printf 'DBX\x01\x00\x00\x00\x07\x00\x00\x00\x00\x00\x00\x00'; printf '24.12.2618:00'; printf '\x0b\x00/home/anna/\x09\x00brief.txt'; } \
  >"$tmp/typen/erweitert"
# With identities: version, count, kind, flags, device, inode, time, group, then as extended.
cp "$quelle/fuzz/seeds/kennung-gruppe.dlf" "$tmp/typen/kennung"
printf 'Text\n' >"$tmp/typen/text.txt"
# Only the signature: a text, a negative count, a record without a date.
{ printf 'DBL notes for the meeting\n'; for i in $(seq 20); do echo "Line $i of the notes, long enough."; done; } \
  >"$tmp/typen/notizen"
{ printf 'DBL\xff\xff'; datensatz brief.txt /home/anna/ 7 24.12.26 18:00; } >"$tmp/typen/negativ"
{ printf 'DBX\x01\x00\x00\x00'; head -c 40 /dev/zero; } >"$tmp/typen/ohne-datum"
typ() { env -u XDG_CURRENT_DESKTOP XDG_DATA_HOME="$daten" XDG_DATA_DIRS=/usr/share xdg-mime query filetype "$1"; }
for f in liste.dlf GROSS.DLF leer ohne-endung klassisch erweitert kennung; do
  [ "$(typ "$tmp/typen/$f")" = application/x-dustbane-list ] || fehler "xdg-mime: $f ist $(typ "$tmp/typen/$f")"
done
for f in text.txt notizen negativ ohne-datum; do
  [ "$(typ "$tmp/typen/$f")" != application/x-dustbane-list ] || fehler "xdg-mime: $f als Liste"
done
[ "$(typ "$tmp/typen/notizen")" = text/plain ] || fehler "xdg-mime: notizen ist $(typ "$tmp/typen/notizen")"
# The name wins over the content: a text named .dlf is a list to the desktop
# (the program itself refuses it with its message).
cp "$tmp/typen/notizen" "$tmp/typen/notizen.dlf"
[ "$(typ "$tmp/typen/notizen.dlf")" = application/x-dustbane-list ] || fehler "xdg-mime: notizen.dlf"
standard=$(env -u XDG_CURRENT_DESKTOP XDG_DATA_HOME="$daten" XDG_DATA_DIRS=/usr/share \
  xdg-mime query default application/x-dustbane-list)
[ "$standard" = de.dustbane.Dustbane.desktop ] || fehler "xdg-mime query default: $standard"

# --- dustbane-setup through its link, from the distribution directory
disk=$tmp/disk1
windows=$tmp/wine/drive_c/windows
mkdir -p "$disk" "$windows/system"
{
  echo '#!/bin/sh'
  echo '# The installer of the test set: nothing to install.'
  echo 'exit 0'
} >"$tmp/setup1.exe"
mscompress "$tmp/setup1.exe" && mv "$tmp/setup1.exe_" "$disk/SETUP1.EX_"
printf '[Setup]\nTitle=Probe\nAppPath=C:\\PROBE\n' >"$disk/setup1.ini"
(cd "$disk" && env HOME="$tmp" WINEPREFIX="$tmp/wine" WINDIR="$windows" SYSTEMDIR="$windows/system" \
  PATH=/usr/bin:/bin timeout 30 "$wurzel/usr/bin/dustbane-setup") ||
  fehler "dustbane-setup endete mit $?"
cmp -s "$tmp/setup1.exe" "$windows/Setup1.exe" || fehler "dustbane-setup hat Setup1.exe nicht entpackt"
cmp -s "$disk/setup1.ini" "$windows/setup1.ini" || fehler "dustbane-setup hat setup1.ini nicht kopiert"

# --- the unpacked program, driven
laufwerk=$tmp/laufwerk
mkdir -p "$laufwerk/tief/er" "$tmp/home"
chmod 700 "$tmp/home"
printf 'alt' >"$laufwerk/brief.BAK"
printf 'noch aelter' >"$laufwerk/tief/er/plan.old"
printf 'bleibt' >"$laufwerk/tief/brief.txt"
starten() {
  local bericht=$1 log=$2
  shift 2
  local code=0
  env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_RUNTIME_DIR="$tmp/home" \
    QT_QPA_PLATFORM=offscreen LD_PRELOAD="$steuerung" DUST_FS_BERICHT="$bericht" "$@" >"$log" 2>&1 || code=$?
  if [ "$code" -ne 0 ]; then
    cat "$log" >&2
    fehler "dustbane endete mit $code"
  fi
  cat "$bericht"
}
bericht=$tmp/bericht
starten "$bericht" "$tmp/lauf.log" DUST_FERNSTEUERUNG=paket DUST_FS_LAUFWERK="$laufwerk" \
  DUST_FS_KATEGORIE=Sicherungsdateien timeout 120 "$wurzel/usr/bin/dustbane"

erwartet() { grep -qxF -- "$2" "$1" || { cat "$tmp/lauf.log" >&2; fehler "im Bericht fehlt: $2"; }; }
erwartet "$bericht" "HAUPTFENSTER Dustbane!"
erwartet "$bericht" "LISTE Suchergebnis: Sicherungsdateien auf $laufwerk"
# Rows: number, full path, size, date, time.
liste=$(grep '^ZEILE ' "$bericht" | cut -f2,3 | sort)
[ "$liste" = "$(printf '%s\t3\n%s\t11' "$laufwerk/brief.BAK" "$laufwerk/tief/er/plan.old")" ] ||
  fehler "falsche Liste: $liste"
erwartet "$bericht" "HILFE Dustbane! – Hilfe | $wurzel/usr/share/dustbane/dustbane.html"
erwartet "$bericht" "MELDUNG Wollen Sie wirklich 'Dustbane!' beenden ?"
erwartet "$bericht" "ENDE"
[ "$(grep -c '^MELDUNG ' "$bericht")" -eq 1 ] || fehler "unerwartete Meldungen"

# The settings of the exit are in the user's configuration, not in usr/bin.
[ -f "$tmp/home/.config/dustbane/dustbane.INI" ] || fehler "keine Einstellungsdatei in ~/.config/dustbane/"
[ ! -e "$wurzel/usr/bin/dustbane.INI" ] || fehler "Einstellungsdatei in usr/bin"

# --- list files on the command line, as a file manager passes them (one
# relative to the current directory): each in its own window, a file that is
# no list refused with the message of "Öffnen"
listen=$tmp/listen
mkdir "$listen"
{ printf 'DBL\x02\x00'; datensatz a.bak /tmp/ 100 01.02.26 04:05; datensatz b.old /var/tmp/ 1436 11.12.25 14:15; } \
  >"$listen/zwei.dlf"
{ printf 'DBL\x01\x00'; datensatz brief.txt /home/anna/ 7 24.12.26 18:00; } >"$listen/eine liste.dlf"
printf 'kein Listenformat\n' >"$listen/kaputt.dlf"
bericht=$tmp/bericht-dateien
(cd "$listen" && starten "$bericht" "$tmp/lauf-dateien.log" DUST_FERNSTEUERUNG=dateien DUST_FS_LISTEN=2 \
  timeout 120 "$wurzel/usr/bin/dustbane" "$listen/kaputt.dlf" zwei.dlf "$listen/eine liste.dlf")
erwartet "$bericht" "MELDUNG Keine gültige Datei !"
erwartet "$bericht" "LISTE Liste:$listen/eine liste.dlf"
erwartet "$bericht" "LISTE Liste:$listen/zwei.dlf"
[ "$(grep -c '^LISTE ' "$bericht")" -eq 2 ] || fehler "nicht zwei Listenfenster"
[ "$(grep '^ZEILE ' "$bericht" | cut -f2,3 | tr '\t\n' ' |')" = "/home/anna/brief.txt 7|/tmp/a.bak 100|/var/tmp/b.old 1436|" ] ||
  fehler "falsche Zeilen: $(grep '^ZEILE ' "$bericht")"
[ "$(grep -c '^MELDUNG ' "$bericht")" -eq 2 ] || fehler "unerwartete Meldungen"
echo "Paket in Ordnung: $(basename "$deb")"
