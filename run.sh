#!/usr/bin/env bash
# Installs what is missing, builds Inkora and starts it. Without a display it
# says so and renders the bundled example script to a picture instead.
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINKORA_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j2
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -x "$BUILD/shell/inkora" ]]; then
    exec "$BUILD/shell/inkora" "$@"
fi
DEMO_SCRIPT=tools/examples/demo.ink
DEMO_OUT=${DEMO_OUT:-inkora-demo.png}
echo "No display found (DISPLAY is not set): rendering $DEMO_SCRIPT to $DEMO_OUT instead."
QT_QPA_PLATFORM=offscreen "$BUILD/tools/inkora-render" "$DEMO_SCRIPT" "$DEMO_OUT"
echo "Wrote $(pwd)/$DEMO_OUT"
