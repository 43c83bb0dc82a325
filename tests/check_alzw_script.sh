#!/bin/sh
# The ./alzw script in a scratch tree, with a stand-in cmake that logs its
# calls and writes a program that echoes its arguments: a change in any
# folder (zformat/ too) runs the build, nothing changed runs none, the build's
# output is shown only when it rebuilt the program or failed, and a failed
# build is tried again next time.
# Usage: check_alzw_script.sh SCRIPT SCRATCH_DIR
set -eu
script=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin" "$work/tree/zformat" "$work/tree/doc"
tree="$work/tree"
cp "$script" "$tree/alzw"
touch "$tree/CMakeLists.txt" "$tree/CMakePresets.json" "$tree/zformat/z.cpp" "$tree/doc/x.md"
cat >"$work/bin/cmake" <<'EOF'
#!/bin/sh
echo "$*" >>"$CALLS"
if [ "$*" = "--preset release" ]; then
  mkdir -p build/release
  touch build/release/CMakeCache.txt
elif [ "$*" = "--build --preset release" ]; then
  echo "build output"
  if [ -n "${FAIL:-}" ]; then echo "compile error"; exit 3; fi
  # As long as a short build takes: file times move in steps of milliseconds.
  sleep 0.05
  if [ -z "${NO_WORK:-}" ]; then
    printf '#!/bin/sh\necho "program $*"\n' >build/release/alzw
    chmod +x build/release/alzw
  fi
fi
EOF
chmod +x "$work/bin/cmake"
export CALLS="$work/calls" PATH="$work/bin:$PATH"

fail() {
  echo "$1" >&2
  exit 1
}
# run NAME WANT_CALLS WANT_OUT WANT_ERR [STATUS]: runs ./alzw a b, with the
# cmake calls it should make (";"-separated), its output and its messages.
run() {
  : >"$CALLS"
  status=0
  "$tree/alzw" a b >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq "${5:-0}" ] || fail "$1: exit status $status"
  calls=$(paste -sd';' "$CALLS")
  [ "$calls" = "$2" ] || fail "$1: cmake calls '$calls', expected '$2'"
  [ "$(cat "$work/out")" = "$3" ] || fail "$1: output '$(cat "$work/out")'"
  [ "$(cat "$work/err")" = "$4" ] || fail "$1: messages '$(cat "$work/err")'"
}

built="build output"
run "no build yet" "--preset release;--build --preset release" "program a b" "$built"
run "nothing changed" "" "program a b" ""
touch "$tree/zformat/z.cpp"
run "zformat/ changed" "--build --preset release" "program a b" "$built"
run "built since" "" "program a b" ""
touch "$tree/doc/x.md"
NO_WORK=1 run "a change the program does not use" "--build --preset release" "program a b" ""
run "checked since" "" "program a b" ""
touch "$tree/zformat/z.cpp"
FAIL=1 run "a failed build" "--build --preset release" "" "$built
compile error" 3
run "tried again" "--build --preset release" "program a b" "$built"
touch "$tree/CMakePresets.json"
run "the presets changed" "--preset release;--build --preset release" "program a b" "$built"
echo "./alzw builds when any source changed, and only then"
