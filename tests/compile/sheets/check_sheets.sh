#!/bin/sh
# check_sheets.sh <python3> <sheets folder>: regenerates the .xls fixtures
# into a scratch folder and compares them with the committed ones. Exit 77
# (skipped) when python3-xlwt is not installed.
set -eu
python=$1
dir=$2
"$python" -c 'import xlwt' 2>/dev/null || { echo "python3-xlwt not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$python" "$dir/make_sheets.py" "$work"
for f in "$dir"/*.xls; do
  cmp "$f" "$work/$(basename "$f")"
done
echo "fixtures match the generator"
