#!/usr/bin/env bash
# Runs one fuzz target for a number of seconds over its committed seeds and the inputs it found
# before: run-fuzz.sh FUZZ_BUILD_DIR TARGET SECONDS. New inputs go to FUZZ_BUILD_DIR/corpus/TARGET,
# never into the committed corpus; a crashing input is written to FUZZ_BUILD_DIR as
# TARGET-crash-…, to be kept as a regression case in tests/fuzz/corpus/TARGET.
#
# First every committed input runs once: a regression case that crashes, hangs or runs out of
# memory again fails the run. Then the target is fuzzed for the rest of the time, started again
# after an input that runs out of memory, as the game carries on after a model whose import fails
# for want of memory; such an input is written as TARGET-oom-… and named at the end. A crash or a
# hang still ends the run as a failure.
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
seeds="$source_dir/tests/fuzz/corpus/$target"
# Objects files use the level files' words.
words="$source_dir/tests/fuzz/${target/objects/level}.dict"
dict=()
if [ -f "$words" ]; then
  dict=(-dict="$words")
fi
# No sound device: OpenAL's silent output.
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
export LSAN_OPTIONS="suppressions=$source_dir/tests/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# An input still running after a minute is a hang. The bound is that generous because a heavily
# loaded machine slows a target by far more than one would guess: an input that takes 0.4 s took
# 14 s once while other builds filled the machine's memory.
limits=(-timeout=60 -rss_limit_mb=2048)

: >"$fuzz_dir/$target-seeds.log"
mapfile -t cases < <(find "$seeds" -type f | sort)
if [ ${#cases[@]} -gt 0 ]; then
  bash "$source_dir/tools/with-display.sh" "$binary" "${limits[@]}" \
    -artifact_prefix="$fuzz_dir/$target-" "${cases[@]}" >"$fuzz_dir/$target-seeds.log" 2>&1 || {
    cat "$fuzz_dir/$target-seeds.log" >&2
    echo "A committed input of $target fails again (log above)" >&2
    exit 1
  }
fi

ooms() { find "$fuzz_dir" -maxdepth 1 -name "$target-oom-*" | sort; }
known=$(ooms)
deadline=$((SECONDS + seconds))
while [ $SECONDS -lt $deadline ]; do
  before=$(ooms | wc -l)
  if bash "$source_dir/tools/with-display.sh" "$binary" -max_total_time=$((deadline - SECONDS)) \
    "${limits[@]}" -print_final_stats=1 "${dict[@]}" -artifact_prefix="$fuzz_dir/$target-" \
    "$found" "$seeds"; then
    break
  fi
  if [ "$(ooms | wc -l)" -le "$before" ]; then
    exit 1 # a crash or a hang
  fi
  echo "An input of $target ran out of memory; fuzzing goes on"
done
new=$(comm -13 <(echo "$known") <(ooms))
if [ -n "$new" ]; then
  echo "Inputs of $target that ran out of memory (keep them in tests/fuzz/corpus/$target once" \
    "the game refuses them):"
  echo "$new"
fi
