#!/usr/bin/env bash
# Times the firmware converters on an 8 MiB image written as Intel HEX and as
# S-records, against objcopy and srec_cat on the same files in the same run.
# Each tool runs as a whole process (start, read, convert, write the binary);
# the best of several runs counts. Not part of the test suite.
#   bench-images.sh [runs, default 5]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
"$root/scripts/build.sh" release >/dev/null
bench="$root/build/bin/nv_image_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c $((8 * 1024 * 1024)) /dev/urandom >"$work/image.bin"
srec_cat "$work/image.bin" -binary -o "$work/image.hex" -intel -address-length=4
# No S5/S6 record count: the converter knows S5 only, and 8 MiB needs S6.
srec_cat "$work/image.bin" -binary -execution-start-address=0 -o "$work/image.mhx" -motorola -crlf \
  -disable=data-count

# best_ms <command...>: the shortest wall time of $runs runs, in ms.
best_ms() {
  local best=""
  for _ in $(seq "$runs"); do
    local t0 t1 ms
    t0=$(date +%s%N)
    "$@" >/dev/null || { echo "failed: $*" >&2; exit 1; }
    t1=$(date +%s%N)
    ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo "Intel HEX: $(stat -c %s "$work/image.hex") bytes"
ours=$(best_ms "$bench" ihex "$work/image.hex" "$work/ours.bin")
objc=$(best_ms objcopy -I ihex -O binary "$work/image.hex" "$work/objcopy.bin")
srec=$(best_ms srec_cat "$work/image.hex" -intel -o "$work/srec_cat.bin" -binary)
cmp "$work/ours.bin" "$work/image.bin"
cmp "$work/objcopy.bin" "$work/image.bin"
cmp "$work/srec_cat.bin" "$work/image.bin"
echo "  NorvaneKQ ${ours} ms, objcopy ${objc} ms, srec_cat ${srec} ms;" \
     "NorvaneKQ/objcopy $(ratio "$ours" "$objc"), NorvaneKQ/srec_cat $(ratio "$ours" "$srec")"

echo "S-records: $(stat -c %s "$work/image.mhx") bytes"
ours=$(best_ms "$bench" srec "$work/image.mhx" "$work/ours.bin")
objc=$(best_ms objcopy -I srec -O binary "$work/image.mhx" "$work/objcopy.bin")
srec=$(best_ms srec_cat "$work/image.mhx" -motorola -o "$work/srec_cat.bin" -binary)
cmp "$work/ours.bin" "$work/image.bin"
cmp "$work/objcopy.bin" "$work/image.bin"
cmp "$work/srec_cat.bin" "$work/image.bin"
echo "  NorvaneKQ ${ours} ms, objcopy ${objc} ms, srec_cat ${srec} ms;" \
     "NorvaneKQ/objcopy $(ratio "$ours" "$objc"), NorvaneKQ/srec_cat $(ratio "$ours" "$srec")"
echo "In-process conversion alone: Intel HEX $("$bench" ihex "$work/image.hex" "$work/ours.bin") ms," \
     "S-records $("$bench" srec "$work/image.mhx" "$work/ours.bin") ms"
