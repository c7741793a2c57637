#!/usr/bin/env bash
# Runs the release test suite on a machine made busy on purpose: as many
# CPU-bound loops as cores at normal priority, the tests at nice 10 with
# twice as many jobs as cores, a number of times in a row (default 5).
# Timing windows in the tests must hold under this; the release build in
# build/ must exist (scripts/build.sh release).
#
#   loaded-tests.sh [runs]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
n=$(nproc)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null' EXIT
for _ in $(seq "$n"); do sh -c 'while :; do :; done' & pids+=($!); done
failed=0
for run in $(seq "$runs"); do
  start=$(date +%s)
  log=$(mktemp)
  nice -n 10 ctest --test-dir "$root/build" -j $((2 * n)) --timeout 300 --output-on-failure >"$log" 2>&1
  rc=$?
  echo "run $run: exit $rc, $(( $(date +%s) - start )) s, load $(cut -d' ' -f1-3 /proc/loadavg):" \
       "$(grep -E 'tests passed|tests failed' "$log")"
  if [ $rc -ne 0 ]; then
    failed=1
    sed -n '/The following tests FAILED/,$p' "$log"
  fi
  rm -f "$log"
done
exit $failed
