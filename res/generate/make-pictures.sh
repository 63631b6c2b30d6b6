#!/usr/bin/env bash
# Rebuilds the toolbar strip and the icon sizes in res/ from MakePictures.cpp.
# Only needed after changing a picture; the results are committed.
set -euo pipefail
cd "$(dirname "$0")"
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
g++ -std=c++20 -fPIC -O1 MakePictures.cpp -o "$OUT/make-pictures" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$OUT/make-pictures" ..
