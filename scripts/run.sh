#!/usr/bin/env bash
# Installs, builds and starts NorvaneKQ.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release
exec "$root/build/bin/NorvaneKQ" "$@"
