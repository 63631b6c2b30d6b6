#!/usr/bin/env bash
# Starts Inkora in a real window on a virtual X display, draws a few strokes
# with the mouse, and saves a picture of the whole screen.
#
#   tools/screenshot.sh                  # writes inkora-screenshot.png
#   tools/screenshot.sh out.png --plain  # no strokes: the window as it starts
#   INKORA_BIN=build-x/shell/inkora tools/screenshot.sh
set -euo pipefail
cd "$(dirname "$0")/.."

OUT=inkora-screenshot.png
DRAW=1
for arg in "$@"; do
    case "$arg" in
        --plain) DRAW=0 ;;
        *) OUT=$arg ;;
    esac
done
BIN=${INKORA_BIN:-build/shell/inkora}
SIZE=${SCREEN_SIZE:-1280x800}

./deps.sh xvfb xauth imagemagick xdotool
if [[ ! -x "$BIN" ]]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINKORA_TESTS=OFF >/dev/null
    cmake --build build -j2 --target inkora
    BIN=build/shell/inkora
fi
case "$OUT" in /*) ;; *) OUT=$(pwd)/$OUT ;; esac

# Everything below runs inside the virtual display.
export INKORA_BIN_ABS=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
export OUT DRAW
xvfb-run -a -s "-screen 0 ${SIZE}x24" bash -c '
    set -euo pipefail
    export QT_QPA_PLATFORM=xcb
    # Settings (recent files) of this run stay out of the user'"'"'s.
    export XDG_CONFIG_HOME=$(mktemp -d)
    "$INKORA_BIN_ABS" &
    app=$!
    trap "kill $app 2>/dev/null || true; rm -rf \"$XDG_CONFIG_HOME\"" EXIT
    for _ in $(seq 50); do
        xdotool search --name "Inkora" >/dev/null 2>&1 && break
        sleep 0.2
    done
    sleep 1
    if [[ $DRAW == 1 ]]; then
        # Two brush strokes: a sweep and a zigzag.
        stroke() {
            xdotool mousemove "$1" "$2" mousedown 1
            shift 2
            while (($#)); do
                xdotool mousemove --sync "$1" "$2"
                sleep 0.02
                shift 2
            done
            xdotool mouseup 1
        }
        stroke 200 400 260 380 330 370 400 372 470 385 540 405 600 430
        stroke 200 520 240 470 280 520 320 470 360 520 400 470
        sleep 0.3
    fi
    import -window root "$OUT"
'
echo "Wrote $OUT"
