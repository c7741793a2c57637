#!/usr/bin/env bash
# Installs, builds and runs every test: a normal build and a build with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
jobs=$(nproc)

"$root/scripts/build.sh" release
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" --timeout 300

"$root/scripts/build.sh" asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
LSAN_OPTIONS=suppressions="$root/tests/lsan.supp":print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" --timeout 600
# A short libFuzzer run of every fuzz target on its seed corpus.
"$root/scripts/fuzz-smoke.sh" 10
echo "All tests passed."
