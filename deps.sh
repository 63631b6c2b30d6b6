#!/usr/bin/env bash
# Installs the Debian packages Inkora needs to build, test and run.
# Usage: ./deps.sh [extra packages...]
set -euo pipefail
# qt6-l10n-tools and qt6-tools-dev: lrelease/lupdate and their CMake support,
# which build the English translation; dpkg-dev: dpkg-shlibdeps, which finds
# the Debian package's library dependencies (cpack -G DEB). poppler-qt6 reads
# PDF pages, qpdf writes ink onto them, libav* and libwebp write replay videos.
PACKAGES=(cmake g++ ninja-build pkg-config qt6-base-dev libpng-dev libgtest-dev libbenchmark-dev
          fonts-wqy-microhei qt6-translations-l10n qt6-l10n-tools qt6-tools-dev dpkg-dev libhiredis-dev
          libpoppler-qt6-dev libqpdf-dev libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
          libwebp-dev "$@")
missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [[ $(id -u) -ne 0 ]] && SUDO=sudo
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
