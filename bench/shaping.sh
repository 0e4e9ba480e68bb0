#!/usr/bin/env bash
# How long the shaping of a book takes (unique ids, links within the file, a contents list) when its
# pages all use the same 30 ids, for books of 500 to 4 000 pages.
#
#   bench/shaping.sh [BUILD_DIR] [PAGES ...]
#
# Needs quiltpage_bench_shaping built in BUILD_DIR (default: build), with the benchmarks switched on
# in the configure step; a Release build gives the figures that count.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:-$here/../build}
shift || true
program=$(find "$build" -name quiltpage_bench_shaping -type f -perm -u+x 2>/dev/null | head -n 1 || true)
if [[ -z $program ]]; then
    echo "quiltpage_bench_shaping not found under $build: configure with -DQUILTPAGE_BUILD_BENCH=ON and" >&2
    echo "build it (cmake --build $build --target quiltpage_bench_shaping)" >&2
    exit 2
fi
exec "$program" "$@"
