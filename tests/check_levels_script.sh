#!/bin/sh
# scripts/levels on two small files, one round: every coder restores, the docs' tables come
# out with the library's levels, each promise says pass or FAIL and the exit status follows
# them, the plot is drawn, and with compress and zstd off the PATH their promises are skipped
# with a note instead of failing.
# Usage: check_levels_script.sh ALZW SOURCE_DIR WORK_DIR. Exit 77 = skipped.
set -eu
alzw=$1
src=$2
work=$3
levels=$src/scripts/levels
command -v python3 >/dev/null 2>&1 || { echo "python3 is not installed" >&2; exit 77; }
for peer in gzip compress zstd; do
  command -v $peer >/dev/null 2>&1 || { echo "$peer is not installed (.ci/run installs it)" >&2; exit 77; }
done
rm -rf "$work"
mkdir -p "$work"
head -c 40000 "$src/README.md" > "$work/text"
head -c 30000 "$src/doc/alzw.1" > "$work/manual"

fail() {
  cat "$work/out"
  echo "$1" >&2
  exit 1
}

status=0
ALZW="$alzw" "$levels" --files "$work/text" "$work/manual" --rounds 1 --targets --markdown \
  --per-file --plot "$work/levels.svg" > "$work/out" 2>/dev/null || status=$?

# The exit status is 1 exactly when a promise failed, and every promise was decided.
promises=$(grep -c '^\(pass\|FAIL\): ' "$work/out" || true)
[ "$promises" -eq 9 ] || fail "$promises promises decided, expected 9"
if grep -q '^FAIL: ' "$work/out"; then want=1; else want=0; fi
[ "$status" -eq "$want" ] || fail "exit status $status with FAIL lines giving $want"

# Each level's settings in the README's table are those its frames record.
for level in 1 2 3 4 5 6 7 8 9; do
  printf 'x' | "$alzw" -q -$level -c > "$work/one.alzw"
  recorded=$("$alzw" -l "$work/one.alzw" | awk 'NR == 2 { print $1, $2, $3, $4, $5, $6 }')
  row=$(grep "^| \**\`-$level\`" "$work/out") || fail "no row for -$level"
  case $row in
    *"| $recorded |"* | *"with \`--"*) ;;
    *) fail "-$level's row does not hold $recorded: $row" ;;
  esac
done
grep -q '^<!-- check: levels -->$' "$work/out" || fail "the README's table has no check comment"
grep -q '^| \*\*`-6`\*\* (default) |' "$work/out" || fail "the default is not marked"
for peer in "compress -b12" "gzip -6" "zstd -3"; do
  grep -q "^| $peer | [0-9.]* | [0-9.]* | [0-9.]* | [0-9.]* | [0-9.]* / [0-9.]* | – |$" \
    "$work/out" || fail "no full row for $peer"
done
grep -q '^| coder | text | manual |$' "$work/out" || fail "no per-file table"

# The plot: the levels as one line, every coder a point.
grep -q '^<svg ' "$work/levels.svg" || fail "no SVG picture"
[ "$(grep -c '<polyline ' "$work/levels.svg")" -eq 1 ] || fail "the levels are not one line"
[ "$(grep -c '<circle ' "$work/levels.svg")" -eq 16 ] || fail "not 16 coders in the plot"

# Without compress and zstd: a note for each, their promises skipped, the rest still decided.
mkdir -p "$work/bin"
ln -sf "$(python3 -c "import sys; print(sys.executable)")" "$work/bin/python3"
for tool in gzip cmp; do ln -sf "$(command -v $tool)" "$work/bin/$tool"; done
status=0
PATH="$work/bin" ALZW="$alzw" "$levels" --files "$work/text" --rounds 1 --levels 169 --targets \
  > "$work/out" 2>/dev/null || status=$?
[ "$status" -le 1 ] || fail "exit status $status without compress and zstd"
grep -q '^note: compress is not installed' "$work/out" || fail "no note that compress is missing"
grep -q '^note: zstd is not installed' "$work/out" || fail "no note that zstd is missing"
grep -q '^skipped: -1 against compress -b12 (compress -b12 not measured; not installed: compress, zstd)$' \
  "$work/out" || fail "the promise on compress -b12 was not skipped"
grep -q '^skipped: -9 against zstd -3 ' "$work/out" || fail "the promise on zstd -3 was not skipped"
[ "$(grep -c '^\(pass\|FAIL\): ' "$work/out")" -eq 5 ] || fail "not the 5 promises on gzip"
rm -rf "$work"
echo "scripts/levels measured, checked and drew its promises"
