#!/bin/sh
# scripts/plot-trace on the traces of small runs makes PNG pictures: a pruning
# run traced whole and thinned with --trace-every, a run without prunes, and a
# window given by hand; what it cannot draw is refused.
# Usage: check_plot_script.sh ALZW SOURCE_DIR WORK_DIR. Exit 77 = skipped.
set -eu
alzw=$1
src=$2
work=$3
plot=$src/scripts/plot-trace
if ! command -v gnuplot >/dev/null 2>&1; then
  echo "gnuplot is not installed (.ci/run installs it)" >&2
  exit 77
fi
rm -rf "$work"
mkdir -p "$work"

# The picture is a PNG of two panels' size.
is_png() {
  [ -s "$1" ] || { echo "no picture $1" >&2; exit 1; }
  head=$(od -An -tx1 -N24 "$1" | tr -d ' \n')
  case $head in
    89504e470d0a1a0a????????494844520000038400000258) ;;
    *) echo "not a 900x600 PNG: $1 $head" >&2; exit 1 ;;
  esac
}

# A 9-bit table fills early in this text, so the trace has prunes to draw.
cat "$src/README.md" "$src/doc/alzw.1" > "$work/input"
"$alzw" --trace "$work/trace.csv" c TAK 9 0 0 10 0 "$work/input" "$work/packed" >/dev/null
grep -q ',[1-9][0-9]*$' "$work/trace.csv" || { echo "the trace has no prune" >&2; exit 1; }
"$plot" "$work/trace.csv" "$work/trace.png" "test trace"
is_png "$work/trace.png"

"$alzw" --trace-every 7 --trace "$work/thin.csv" c TAK 9 0 0 10 0 "$work/input" "$work/packed" >/dev/null
"$plot" --window 2K "$work/thin.csv" "$work/thin.png"
is_png "$work/thin.png"

"$alzw" --trace "$work/none.csv" c NIE 12 0 0 10 0 "$work/input" "$work/packed" >/dev/null
"$plot" "$work/none.csv" "$work/none.png" "no prune"
is_png "$work/none.png"

# Refused: a file that is no trace, a trace with no ratio, a bad window.
printf 'check,plain_bits,packed_bits,ratio,change,score,table_full,kept,roots\n1,8,0,0,100,0,0,,\n' \
  > "$work/one.csv"
for args in "$src/README.md $work/bad.png" "$work/one.csv $work/bad.png" \
  "--window 0 $work/trace.csv $work/bad.png" "--window 4k $work/trace.csv $work/bad.png" \
  "--window $work/trace.csv $work/bad.png"; do
  # shellcheck disable=SC2086 # the words are split on purpose
  if "$plot" $args 2>/dev/null; then
    echo "plot-trace accepted: $args" >&2
    exit 1
  fi
  [ ! -e "$work/bad.png" ] || { echo "a picture was left by: $args" >&2; exit 1; }
done
rm -rf "$work"
echo "plot-trace made its PNGs"
