#!/usr/bin/env bash
# Installs the Debian packages a command needs, when any is missing.
# Usage: tools/deps.sh PACKAGE...  (as root it runs apt-get; otherwise it prints
# the one line to run and fails). Another install holding apt's locks (an
# unattended upgrade, a second terminal) is waited for, up to ten minutes.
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
if [ "$(id -u)" -ne 0 ]; then
  echo "Some packages are missing. Run:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
wait_s=600
# apt-get install waits for dpkg's lock itself ...
lock_wait=(-o "DPkg::Lock::Timeout=$wait_s")
# ... but apt-get update does not wait for the package lists' lock: it is
# tried again while another apt-get holds it.
deadline=$((SECONDS + wait_s))
told=0
until err=$(apt-get "${lock_wait[@]}" update -qq 2>&1 >/dev/null); do
  if [[ "$err" != *"Could not get lock"* ]] || [ "$SECONDS" -ge "$deadline" ]; then
    echo "$err" >&2
    exit 1
  fi
  [ "$told" -eq 1 ] || echo "deps: waiting for another apt-get to let go of the package lists" >&2
  told=1
  sleep 2
done
[ -z "$err" ] || echo "$err" >&2
apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
