#!/usr/bin/env bash
# How long start-up takes to show the main window (run it where the network is down, splash off):
# the time to the offline warning, and from dismissing it to the window.
#
#   xvfb-run -a bench/startup.sh [BUILD_DIR] [RUNS]
#
# Needs xdotool and bc. Settings go to a fresh folder, so the splash's own setting is not touched.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=${1:-$here/../build}/src/app/quiltpage
runs=${2:-5}
export XDG_CONFIG_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT

visible_titled() { xdotool search --onlyvisible --name '^Quiltpage$' 2>/dev/null || true; }
for ((run = 1; run <= runs; run++)); do
    start=$(date +%s.%N)
    "$program" > /dev/null 2>&1 &
    app=$!
    until [ -n "$(visible_titled)" ]; do sleep 0.01; done
    first=$(date +%s.%N)
    windows=$(visible_titled)
    if xdotool getwindowgeometry $windows | grep -q '536x353'; then
        echo "run $run: window after $(echo "$first - $start" | bc) s, no warning (online)"
    else
        xdotool key Return
        until xdotool getwindowgeometry $(visible_titled) 2>/dev/null | grep -q '536x353'; do sleep 0.01; done
        shown=$(date +%s.%N)
        echo "run $run: offline warning after $(echo "$first - $start" | bc) s," \
            "window $(echo "$shown - $first" | bc) s after it was dismissed"
    fi
    kill $app
    wait $app 2>/dev/null || true
done
