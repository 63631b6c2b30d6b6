#!/usr/bin/env bash
# Installs what is missing, builds everything under the sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
# poppler-utils: the printing test reads the printed page back with pdftoppm.
# redis-server: the shared-board tests start their own server on loopback.
# The install tests check the installed tree with desktop-file-validate
# (desktop-file-utils), appstreamcli (appstream), update-mime-database
# (shared-mime-info) and groff (groff-base). ffmpeg: the replay tests read
# an exported video's frames back.
./deps.sh poppler-utils desktop-file-utils appstream shared-mime-info groff-base redis-server ffmpeg
BUILD=${BUILD_DIR:-build-test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINKORA_SANITIZE=ON -DINKORA_TESTS=ON
cmake --build "$BUILD" -j2
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
# Here the server is installed: board tests must not skip for want of it.
export INKORA_REQUIRE_REDIS=1
cd "$BUILD" && ctest --output-on-failure -j2
