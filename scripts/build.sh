#!/usr/bin/env bash
# Configures and builds one flavour: build.sh [release|asan|tsan] [TARGET...]
# (default release, every target). The tsan flavour builds only the suites of
# the code that runs threads (target tsan_tests), with ThreadSanitizer.
# Targets named after the flavour are built in place of its default, e.g.
# build.sh release run_deps (what scripts/run.sh starts).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-release}
targets=()
case "$flavour" in
  release) dir="$root/build"; extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) dir="$root/build-asan"; extra=(-DCMAKE_BUILD_TYPE=Debug -DNV_SANITIZE=ON) ;;
  tsan) dir="$root/build-tsan"; extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DNV_TSAN=ON); targets=(--target tsan_tests) ;;
  *) echo "unknown flavour $flavour" >&2; exit 2 ;;
esac
shift $(( $# > 0 ? 1 : 0 ))
if [ $# -gt 0 ]; then
  targets=()
  for t in "$@"; do targets+=(--target "$t"); done
fi
cmake -S "$root" -B "$dir" -G Ninja "${extra[@]}" >/dev/null
cmake --build "$dir" "${targets[@]}"
