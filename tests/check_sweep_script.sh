#!/bin/sh
# scripts/sweep over two small files prints every setting of the grid once,
# sorted by total packed size, and verifies the best row by a round trip.
# Usage: check_sweep_script.sh ALZW SOURCE_DIR. Exit 77 = skipped.
set -eu
alzw=$1
src=$2
command -v python3 >/dev/null 2>&1 || { echo "python3 is not installed" >&2; exit 77; }
table=$(ALZW="$alzw" "$src/scripts/sweep" --widths 9,10 "$src/README.md" "$src/doc/alzw.1")
echo "$table" | grep -q '^round trip of the best settings (.*): ok, 2 files' || {
  echo "$table"
  echo "no successful round trip" >&2
  exit 1
}
# Rows are "| rank | settings | bytes | ..."; 193 settings per width, sorted by bytes.
echo "$table" | awk -F'|' '
  /^\| [0-9]/ {
    rows++
    bytes = $4 + 0
    if (rows > 1 && bytes < last) { print "row " rows " is out of order"; bad = 1 }
    if ($2 + 0 != rows) { print "rank " $2 " on row " rows; bad = 1 }
    seen[$3]++
    last = bytes
  }
  END {
    if (rows != 386) { print rows " rows, expected 386"; bad = 1 }
    for (s in seen) if (seen[s] > 1) { print "settings" s "appear twice"; bad = 1 }
    exit bad
  }' || { echo "$table"; exit 1; }
# The classic compress is a column of its own where it is installed (.ci/run
# installs ncompress); elsewhere the table says so and the rest still holds.
if command -v compress >/dev/null 2>&1; then
  echo "$table" | grep -q '^width 9: NIE [0-9]* bytes, compress -b 9 [0-9]* bytes$' || {
    echo "$table"
    echo "compress is installed but the table has no size for it" >&2
    exit 1
  }
else
  echo "$table" | grep -q '^width 9: NIE [0-9]* bytes, compress -b 9 not installed$' || {
    echo "$table"
    echo "the table does not say that compress is missing" >&2
    exit 1
  }
  echo "compress is not installed: its column is not checked (.ci/run installs ncompress)"
fi
# In frames (--block-sizes) a row's bytes are the everyday form's with those
# settings and that block size, file by file and, with --concat, of the files
# as one input; widths reach 24 there, and only there.
a="$src/README.md"
b="$src/doc/alzw.1"
framed=$(ALZW="$alzw" "$src/scripts/sweep" --widths 9,24 --block-sizes 4K,16M --concat \
  --grid "kt=0 kw=0 ci=1000 tl=1" "$a" "$b")
both=$(mktemp)
trap 'rm -f "$both"' EXIT
cat "$a" "$b" >"$both"
for case in "24 4K" "9 16M"; do
  set -- $case
  one() { "$alzw" --settings "TAK $1 0 0 1000 1" --block-size "$2" -T 1 -c "$3" | wc -c; }
  files=$(($(one "$1" "$2" "$a") + $(one "$1" "$2" "$b")))
  joined=$(one "$1" "$2" "$both")
  echo "$framed" | grep -q "^| [0-9]* | TAK $1 0 0 1000 1 | $files | .* | $2 | $joined | " || {
    echo "$framed"
    echo "no row TAK $1 0 0 1000 1 in $2 blocks of $files bytes, $joined as one input" >&2
    exit 1
  }
done
echo "$framed" | grep -q '^round trip of the best settings (.*): ok, 2 files' || {
  echo "$framed"
  echo "no successful round trip in frames" >&2
  exit 1
}
if ALZW="$alzw" "$src/scripts/sweep" --widths 17 "$a" >/dev/null 2>&1; then
  echo "a width above 16 was taken for the nine-argument form" >&2
  exit 1
fi
echo "sweep table is complete and sorted"
