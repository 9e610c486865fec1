#!/usr/bin/env bash
# Measures the game's frame against the frame of an earlier commit in one run: builds that
# commit's render_bench in a folder of its own (sharing this checkout's generated assets and
# levels, so that both draw the same level), then runs the old and the current render_bench in
# turn, ROUNDS times each, at the shipped settings. Prints each run's frame and, at the end, the
# median of each side and their ratio new / old, the figure to report. SIZE (WxH, default
# 480x270) is the frame's size on both sides. BUILD_DIR (default build) is this checkout's build
# folder, as for make.
# Usage: [BUILD_DIR=folder] bash bench/compare_frame.sh <commit> [rounds] [size]
#        (from the checkout, after a build)
set -euo pipefail
base=${1:?commit to compare with}
rounds=${2:-5}
size=${3:-480x270}
width=${size%x*}
height=${size#*x}
here=$(pwd)
build=${BUILD_DIR:-build}
old=${TMPDIR:-/tmp}/pebblerun-frame-$(git rev-parse --short "$base")-$size
if [ ! -x "$old/build/bench/render_bench" ]; then
    rm -rf "$old" && mkdir -p "$old"
    git archive "$base" | tar -x -C "$old"
    # An older bench has its size built in.
    sed -i -e "s/kWidth = 480;/kWidth = $width;/" -e "s/kHeight = 270;/kHeight = $height;/" \
        "$old/bench/render_bench.cpp"
    # ccache where there is one; a failed build shows its last lines instead of ending silently.
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$old" -B "$old/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "${launcher[@]}" -DPEBBLERUN_FUZZ=OFF >/dev/null
    cmake --build "$old/build" --target render_bench >"$old/build.log" ||
        { tail -n 20 "$old/build.log" >&2; exit 1; }
fi
# Both sides draw this checkout's assets and levels; the old side keeps its own code and shaders.
for d in models textures sounds music fonts levels; do
    rm -rf "${old:?}/res/$d" && ln -sfn "$here/res/$d" "$old/res/$d"
done
filter='BM_FrameAgainstSameWork/5/4/1'
declare -a olds news
for round in $(seq "$rounds"); do
    for side in old new; do
        binary=$build/bench/render_bench
        [ "$side" = old ] && binary=$old/build/bench/render_bench
        ms=$(PEBBLERUN_BENCH_SIZE=$size bash tools/with-display.sh "$binary" \
            --benchmark_filter="$filter" 2>/dev/null |
            grep -o 'frame_ms=[0-9.]*' | cut -d= -f2 || true)
        echo "$side $round: frame_ms=${ms:-failed}"
        [ -n "$ms" ] && { [ "$side" = old ] && olds+=("$ms") || news+=("$ms"); }
    done
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
o=$(median "${olds[@]}")
n=$(median "${news[@]}")
echo "median old: $o ms, new: $n ms, ratio new/old: $(awk -v n="$n" -v o="$o" 'BEGIN {printf "%.2f", n/o}')"
