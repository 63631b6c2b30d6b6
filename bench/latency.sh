#!/usr/bin/env bash
# Event-to-paint latency of the real view on X11: starts its own Xvfb of
# 1920 x 1080, runs inkora-bench-latency at 120 Hz and at 240 Hz (arguments
# go to every run, e.g. --runs 5 --seconds 5), and ends the Xvfb it started.
# Needs the benchmarks built (../bench.sh does it, or BUILD_DIR=...).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD_DIR:-build-bench}
binary="$BUILD/bench/inkora-bench-latency"
[[ -x $binary ]] || { echo "build $binary first (bench.sh)" >&2; exit 1; }
command -v Xvfb >/dev/null || ./deps.sh xvfb

display=""
for n in $(seq 91 120); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=$n; break; fi
done
[[ -n $display ]] || { echo "no free X display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X$display ]] && break
    sleep 0.1
done

export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
for rate in 120 240; do
    "$binary" --rate "$rate" "$@"
done
