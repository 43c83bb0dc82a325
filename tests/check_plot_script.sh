#!/bin/sh
# scripts/plot-trace on the trace of a small pruning run makes a PNG picture.
# Usage: check_plot_script.sh ALZW SOURCE_DIR WORK_DIR. Exit 77 = skipped.
set -eu
alzw=$1
src=$2
work=$3
if ! command -v gnuplot >/dev/null 2>&1; then
  echo "gnuplot is not installed (.ci/run installs it)" >&2
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"
# A 9-bit table fills early in this text, so the trace has prunes to draw.
cat "$src/README.md" "$src/doc/alzw.1" > "$work/input"
"$alzw" --trace "$work/trace.csv" c TAK 9 0 0 10 0 "$work/input" "$work/packed" >/dev/null
grep -q ',[1-9][0-9]*$' "$work/trace.csv" || { echo "the trace has no prune" >&2; exit 1; }
"$src/scripts/plot-trace" "$work/trace.csv" "$work/trace.png" "test trace"
[ -s "$work/trace.png" ] || { echo "no picture" >&2; exit 1; }
signature=$(od -An -tx1 -N8 "$work/trace.png" | tr -d ' \n')
[ "$signature" = "89504e470d0a1a0a" ] || { echo "not a PNG: $signature" >&2; exit 1; }
# A file that is no trace is refused.
if "$src/scripts/plot-trace" "$src/README.md" "$work/bad.png" 2>/dev/null; then
  echo "plot-trace accepted a file that is no trace" >&2
  exit 1
fi
rm -rf "$work"
echo "plot-trace made a PNG"
