#!/usr/bin/env bash
# Measures the game's frame against the frame of an earlier commit in one run: builds that
# commit's render_bench in a folder of its own (sharing the generated assets of this checkout),
# then runs the old and the current render_bench in turn, ROUNDS times each, at the shipped
# settings. Compare frame_ms line by line; the ratio new / old is the figure.
# Usage: bash bench/compare_frame.sh <commit> [rounds]   (from the checkout, after a build)
set -euo pipefail
base=${1:?commit to compare with}
rounds=${2:-2}
here=$(pwd)
old=${TMPDIR:-/tmp}/pebblerun-frame-$(git rev-parse --short "$base")
if [ ! -x "$old/build/bench/render_bench" ]; then
    rm -rf "$old" && mkdir -p "$old"
    git archive "$base" | tar -x -C "$old"
    for d in models textures sounds music fonts; do ln -sfn "$here/res/$d" "$old/res/$d"; done
    cmake -S "$old" -B "$old/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DPEBBLERUN_FUZZ=OFF >/dev/null
    cmake --build "$old/build" --target render_bench >/dev/null
fi
filter='BM_FrameAgainstSameWork/5/4/1'
for round in $(seq "$rounds"); do
    for side in old new; do
        binary=build/bench/render_bench
        [ "$side" = old ] && binary=$old/build/bench/render_bench
        printf '%s %s: ' "$side" "$round"
        bash tools/with-display.sh "$binary" --benchmark_filter="$filter" 2>/dev/null |
            grep -o 'frame_ms=[0-9.]*' || echo failed
    done
done
