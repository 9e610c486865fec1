#!/usr/bin/env bash
# Runs one fuzz target for a number of seconds over its committed seeds and the inputs it found
# before: run-fuzz.sh FUZZ_BUILD_DIR TARGET SECONDS. New inputs go to FUZZ_BUILD_DIR/corpus/TARGET,
# never into the committed corpus; a crashing input is written to FUZZ_BUILD_DIR as
# TARGET-crash-…, to be kept as a regression case in tests/fuzz/corpus/TARGET.
set -euo pipefail
fuzz_dir=$(cd "$1" && pwd)
target=$2
seconds=$3
source_dir=$(cd "$(dirname "$0")/.." && pwd)
binary="$fuzz_dir/${target}_fuzz"
if [ ! -x "$binary" ]; then
  echo "No fuzz target $binary (built with clang's libFuzzer by the main build)" >&2
  exit 1
fi
found="$fuzz_dir/corpus/$target"
mkdir -p "$found"
# Objects files use the level files' words.
words="$source_dir/tests/fuzz/${target/objects/level}.dict"
dict=()
if [ -f "$words" ]; then
  dict=(-dict="$words")
fi
# No sound device: OpenAL's silent output.
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
export LSAN_OPTIONS="suppressions=$source_dir/tests/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
exec bash "$source_dir/tools/with-display.sh" "$binary" -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=4096 -print_final_stats=1 "${dict[@]}" -artifact_prefix="$fuzz_dir/$target-" \
  "$found" "$source_dir/tests/fuzz/corpus/$target"
