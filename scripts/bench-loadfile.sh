#!/usr/bin/env bash
# Load File on plain update data files of 1,000 / 10,000 / 100,000 sections
# (release build). Not part of the test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" release >/dev/null
"$root/build/bin/loadfile_bench"
