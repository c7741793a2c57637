#!/usr/bin/env bash
# Installs, builds and runs every test: a normal build, a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the suites of the code
# that runs threads built with ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
jobs=$(nproc)

"$root/scripts/build.sh" release
# Test names show parameters by name: raw bytes (pointers among them) change
# with every build and cannot be selected.
raw=$(ctest --test-dir "$root/build" -N | grep -- '-byte object <' || true)
if [ -n "$raw" ]; then
  echo "Test names with raw parameter bytes (give the case a PrintTo and a name):" >&2
  echo "$raw" >&2
  exit 1
fi
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" --timeout 300

"$root/scripts/build.sh" asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
LSAN_OPTIONS=suppressions="$root/tests/lsan.supp":print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" --timeout 600
# Any ThreadSanitizer report fails its test (exit code 66); the suppressions
# cover Qt's own libraries only.
"$root/scripts/build.sh" tsan
TSAN_OPTIONS=suppressions="$root/tests/tsan.supp":second_deadlock_stack=1 \
  ctest --test-dir "$root/build-tsan" --output-on-failure -j "$jobs" --timeout 600
# A short libFuzzer run of every fuzz target on its seed corpus.
"$root/scripts/fuzz-smoke.sh" 10
echo "All tests passed."
