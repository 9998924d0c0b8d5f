# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the benchmark scripts after they set `here` (their own folder):
# the repository root, the driver to time and the peer tools.
repo="$(cd "$here/../.." && pwd)"

# bench_driver VAR TARGET: sets `bench` to the driver that $VAR names, else to
# build/bin/TARGET, and stops when it has not been built.
bench_driver() {
  bench="${!1:-$repo/build/bin/$2}"
  [ -x "$bench" ] || { echo "run.sh: $bench not built (cmake --build build --target $2)" >&2; exit 1; }
}

# bench_need COMMAND:PACKAGE...: installs the packages of the commands that
# are missing, as root or through sudo; without either it only says so.
bench_need() {
  local missing=() paar sudo=""
  for paar in "$@"; do
    command -v "${paar%%:*}" >/dev/null || missing+=("${paar#*:}")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "run.sh: missing ${missing[*]} and not root to install them" >&2; return 0; }
    sudo="sudo"
  fi
  local install=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y
                 --no-install-recommends "${missing[@]}")
  # A fresh machine may have no package lists yet: read them once and retry.
  "${install[@]}" || { $sudo apt-get -o DPkg::Lock::Timeout=600 update && "${install[@]}"; }
}
