#!/usr/bin/env bash
# Checks that the fuzz targets' leak report means what it says: check-leak-report.sh FUZZ_BUILD_DIR.
# The leak probe opens the window the targets open and runs as run-fuzz.sh runs them, with the
# same suppressions. Over a harmless input it must pass (the OpenGL driver is still loaded at the
# check, so its own blocks are not reported on any machine), and over the input "leak" it must
# fail with a report that names the block our code lost.
set -euo pipefail
fuzz_dir=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
probe="$fuzz_dir/leak_probe"
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
export LSAN_OPTIONS="suppressions=$source_dir/tests/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
inputs=$(mktemp -d)
trap 'rm -rf "$inputs"' EXIT
printf 'none' >"$inputs/harmless"
printf 'leak' >"$inputs/leak"

run() { bash "$source_dir/tools/with-display.sh" "$probe" -runs=0 "$1" >"$inputs/log" 2>&1; }

if ! run "$inputs/harmless"; then
  cat "$inputs/log" >&2
  echo "The leak probe fails over a harmless input (log above): the driver was unloaded," \
    "or the leak check reports what is not ours" >&2
  exit 1
fi
if run "$inputs/leak"; then
  cat "$inputs/log" >&2
  echo "The leak probe passes with a planted leak: leaks of our own code go unreported" >&2
  exit 1
fi
if ! grep -q "LeakSanitizer: detected memory leaks" "$inputs/log" || ! grep -q "plantLeak" "$inputs/log"; then
  cat "$inputs/log" >&2
  echo "The leak probe failed, but not with a report of the planted leak" >&2
  exit 1
fi
echo "Leak report: the driver's blocks pass, a planted leak fails"
