#!/usr/bin/env bash
# Wall time of a connect and of a whole update against the simulator paced at
# 115200 baud (real clock), each against the time its road prescribes: the
# sum of the waits it passes through and the line's time for the bytes that
# crossed the pseudo-terminal. Prints one line per run, the breakdown of the
# prescribed waits and the load average before and after. Not part of the
# test suite (a connect takes about 6 s, an update about 70 s).
#   bench-session.sh [runs, default 3]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
"$root/scripts/build.sh" release >/dev/null
"$root/build/bin/connect_bench" "$runs"
echo
"$root/build/bin/update_bench" "$runs"
