#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (Release, no sanitizers) and
# runs them. Arguments go to the drawing benchmark (its own flags,
# e.g. --reps 7 --filter w20).
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh libcairo2-dev libmypaint-dev libagg-dev redis-server
BUILD=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DINKORA_BENCH=ON -DINKORA_SANITIZE=OFF -DINKORA_TESTS=OFF
cmake --build "$BUILD" -j2
export QT_QPA_PLATFORM=offscreen
for program in identity draw events memory resident paint board; do
    binary="$BUILD/bench/inkora-bench-$program"
    [[ -x $binary ]] || continue
    echo "== inkora-bench-$program"
    if [[ $program == draw ]]; then
        "$binary" "$@"
    else
        "$binary"
    fi
done
