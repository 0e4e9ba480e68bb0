#!/usr/bin/env bash
# Installs what building and running Quiltpage needs on Debian 12 (only what is missing), then
# configures and builds it in ./build. Sourced by scripts/run and scripts/test.
set -euo pipefail

QUILTPAGE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QUILTPAGE_BUILD=${QUILTPAGE_BUILD:-$QUILTPAGE_ROOT/build}

# Build tools and libraries (qpdf puts PDFs together; gumbo, libzip and the image formats make EPUBs;
# zlib unpacks gzipped sitemaps),
# the browser engine, the ping command, fonts (Noto for the scripts that Liberation lacks: Chinese,
# Japanese, Korean, Devanagari and many more),
# and for the tests a virtual display, Python, the tools that read PDF files, the EPUB checker and the
# sources of a locale with a decimal comma.
QUILTPAGE_PACKAGES=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libqpdf-dev libgumbo-dev libzip-dev zlib1g-dev qt6-image-formats-plugins
    chromium iputils-ping fonts-liberation fonts-noto-core fonts-noto-cjk
    xvfb xauth python3 poppler-utils epubcheck locales
)

missing=()
for package in "${QUILTPAGE_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing ${missing[*]}" >&2
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S "$QUILTPAGE_ROOT" -B "$QUILTPAGE_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON ${QUILTPAGE_CMAKE_ARGS:-}
cmake --build "$QUILTPAGE_BUILD" -j"$(nproc)"
