#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for a
# few seconds on its seed corpus (<folder>/fuzz/corpus/<target>). A finding
# fails the script. fuzz-smoke.sh [seconds per target, default 10]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
dir="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNV_FUZZ=ON -DNV_BUILD_GUI=OFF -DNV_BUILD_TESTS=OFF >/dev/null
# folder:target
targets="images:FuzzDatCodec images:FuzzIntelHex images:FuzzSrec images:FuzzIni
         shell:FuzzXlsSheet compile:FuzzSheetRow
         ground/frame:FuzzBusReplies ground/frame:FuzzDeviceList components:FuzzParamCodec
         components:FuzzTreeFile session:FuzzExportFile
         session:FuzzPlainDataFile session:FuzzDevStatus session:FuzzInstallIni plan:FuzzDevParam
         compile:FuzzCsvSheet shell:FuzzLogViewer ground/tamrel:FuzzConvInfo"
cmake --build "$dir" --target $(for t in $targets; do printf '%s ' "${t#*:}"; done)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for entry in $targets; do
  folder=${entry%%:*}
  target=${entry#*:}
  mkdir -p "$work/$target"
  # New inputs go to the scratch folder; the seeds stay as they are.
  if ! "$dir/bin/$target" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$work/" \
      "$work/$target" "$root/$folder/fuzz/corpus/$target" >"$work/$target.log" 2>&1; then
    tail -n 40 "$work/$target.log" >&2
    echo "fuzz target $target found a problem" >&2
    exit 1
  fi
  echo "$target: $(grep -Eo 'Done [0-9]+ runs' "$work/$target.log" || echo 'ran')"
done
