# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the package tests (sourced): the Debian source package of a
# checkout, and lintian on what a build made.

# quellpaket SOURCE_DIR TARGET_DIR: TARGET_DIR/dustbane_VERSION.dsc and its
# tarball, from the files git knows of (tracked, or new and not ignored), as
# they are in the work tree; no build tree, no leftovers of earlier builds.
quellpaket() {
  local quelle=$1 ziel=$2
  mkdir -p "$ziel/baum"
  git -C "$quelle" ls-files -z --cached --others --exclude-standard |
    (cd "$quelle" && tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -x -C "$ziel/baum"
  [ -f "$ziel/baum/debian/changelog" ] || { echo "FEHLER: keine Quellen in $quelle (git ls-files)" >&2; return 1; }
  (cd "$ziel" && dpkg-source -b baum >"$ziel/dpkg-source.log" 2>&1) ||
    { cat "$ziel/dpkg-source.log" >&2; echo "FEHLER: dpkg-source -b" >&2; return 1; }
  rm -rf "$ziel/baum"
}

# lintian_pruefen LOG FILE...: every hint listed, any error or warning fails.
lintian_pruefen() {
  local log=$1
  shift
  lintian --pedantic --display-info --display-experimental --tag-display-limit 0 "$@" >"$log" 2>&1 || true
  grep -v '^running with root privileges' "$log" | sed 's/^/lintian: /' || true
  # A lintian that did not run reports nothing either: it must know the package.
  lintian --print-version >/dev/null 2>&1 || { echo "FEHLER: lintian läuft nicht" >&2; return 1; }
  if grep -E '^[EW]: ' "$log" >&2; then
    echo "FEHLER: lintian meldet Fehler oder Warnungen" >&2
    return 1
  fi
}
