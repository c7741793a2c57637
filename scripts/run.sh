#!/usr/bin/env bash
# Installs, builds and starts NorvaneKQ.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release
bin="$root/build/bin"
if [ ! -f "$bin/NorvaneKQBoot.INI" ] && [ ! -f "$bin/NorvaneKQInstall.INI" ]; then
  echo "Note: no entry password is set for this installation. Put one in"
  echo "$bin/NorvaneKQInstall.INI ([Install] EntryPassword=five characters 0-9/A-Z)"
  echo "before the first start (see README, 'The initial entry password')."
fi
exec "$bin/NorvaneKQ" "$@"
