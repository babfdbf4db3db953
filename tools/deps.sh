#!/usr/bin/env bash
# Installs the Debian packages a command needs, when any is missing.
# Usage: tools/deps.sh PACKAGE...  (as root it runs apt-get; otherwise it prints
# the one line to run and fails).
set -euo pipefail
missing=()
for p in "$@"; do
  # A comparison, not `| grep -q`: grep's early exit could kill dpkg-query
  # with SIGPIPE, and pipefail would count the package as missing.
  if [[ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" != *"install ok installed"* ]]; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Some packages are missing. Run:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
