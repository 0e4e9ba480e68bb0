#!/usr/bin/env bash
# How long reading a list file of 100 000 addresses takes, kept in a plain list and appended to the
# window's list view; the same for the largest file that is read (one byte under 64 MiB); and that
# a 300 MiB file is refused at once, in bounded memory.
#
#   bench/listimport.sh [BUILD_DIR]
#
# The list view runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#
# Needs quiltpage_bench_listimport built in BUILD_DIR (default: build), with the benchmarks
# switched on in the configure step; a Release build gives the figures that count. The path of the
# program can also be given in QUILTPAGE_BENCH_LISTIMPORT.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:-$here/../build}
program=${QUILTPAGE_BENCH_LISTIMPORT:-}
if [[ -z $program ]]; then
    program=$(find "$build" -name quiltpage_bench_listimport -type f -perm -u+x 2>/dev/null | head -n 1 || true)
fi
if [[ -z $program || ! -x $program ]]; then
    echo "quiltpage_bench_listimport not found under $build: configure with the benchmarks on and" >&2
    echo "build it (cmake --build $build --target quiltpage_bench_listimport)" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Addresses of a usual length with every kind of line end, so no one of them is the fast case.
awk 'BEGIN {
    ends[0] = "\r\n"; ends[1] = "\n"; ends[2] = "\r"
    for (i = 1; i <= 100000; i++)
        printf "http://www.site-%06d.example/section/page-%06d.html%s", i, i, ends[(i + 2) % 3]
}' > "$work/addresses.txt"

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
    export XDG_RUNTIME_DIR=$work/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

echo "100 000 addresses:"
"$program" "$work/addresses.txt"
"$program" --list-view "$work/addresses.txt"

# Copies of the file above, then as much of it as makes the file one byte shorter than the limit.
size=$(stat -c %s "$work/addresses.txt")
limit=$((64 * 1024 * 1024))
copies=$(((limit - 1) / size))
{
    for ((i = 0; i < copies; i++)); do cat "$work/addresses.txt"; done
    head -c $((limit - 1 - copies * size)) "$work/addresses.txt"
} > "$work/largest.txt"

echo "$(stat -c %s "$work/largest.txt") bytes, the largest file read:"
"$program" --count-only "$work/largest.txt"
"$program" --list-view "$work/largest.txt"

# 300 MiB out of copies of the first file (about 6 million lines): refused before it is read.
target=$((300 * 1024 * 1024))
copies=$(((target + size - 1) / size))
for ((i = 0; i < copies; i++)); do cat "$work/addresses.txt"; done > "$work/large.txt"

echo "$(($(stat -c %s "$work/large.txt") / 1024 / 1024)) MiB file:"
status=0
"$program" --list-view "$work/large.txt" || status=$?
if ((status != 1)); then
    echo "the 300 MiB file was not refused (exit status $status)" >&2
    exit 1
fi
