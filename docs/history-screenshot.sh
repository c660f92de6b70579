#!/usr/bin/env bash
# Takes the README's picture of the history window: the console follows the virtual site
# under Xvfb for a few minutes, then the device list's "История ..." opens the window at the
# first unit, its plot is zoomed in on the minutes gathered, and docs/console-history.png is
# written.
#
#   docs/history-screenshot.sh [UNITS]      (default 20 units, 2 base stations)
#
# BUILD_DIR=DIR uses a build folder that is configured already; GATHER_SECONDS sets how long
# the history gathers (default 240).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

readonly UNITS=${1:-20}
readonly GATHER_SECONDS=${GATHER_SECONDS:-240}
readonly PERIOD_SECONDS=10   # the site's units report this often, so the plot fills quickly
readonly DISPLAY_NUMBER=${DISPLAY_NUMBER:-:96}
# Where the history window stands (no window manager under Xvfb: exactly there).
readonly HISTORY_LEFT=40 HISTORY_TOP=40 HISTORY_WIDTH=1300 HISTORY_HEIGHT=760

install_missing "${BUILD_PACKAGES[@]}" mosquitto "${SCREENSHOT_PACKAGES[@]}"
build=${BUILD_DIR:-build}
if [ -z "${BUILD_DIR:-}" ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOCTURNA_BUILD_SIM=ON >/dev/null
fi
cmake --build "$build" --target nocturna nocturna-sim >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$DISPLAY_NUMBER" -screen 0 1400x860x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$DISPLAY_NUMBER
for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done

port=$((20000 + RANDOM % 40000))
{
    echo "listener $port 127.0.0.1"
    echo "allow_anonymous true"
    echo "persistence false"
    if [ "$(id -u)" -eq 0 ]; then echo "user root"; fi
} > "$work/mosquitto.conf"
"$(command -v mosquitto || echo /usr/sbin/mosquitto)" -c "$work/mosquitto.conf" >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

mkdir -p "$work/data"
export XDG_CONFIG_HOME="$work/config"
printf '[SETUP]\r\nServer=127.0.0.1\r\nPort=%s\r\nApplicationID=1\r\nLbsSubscribe=1\r\n[FormMainMQTT]\r\nLeft=0\r\nTop=0\r\nWidth=1380\r\nHeight=820\r\nPanelLeft=960\r\n[FormHistory]\r\nLeft=%s\r\nTop=%s\r\nWidth=%s\r\nHeight=%s\r\n' \
    "$port" "$HISTORY_LEFT" "$HISTORY_TOP" "$HISTORY_WIDTH" "$HISTORY_HEIGHT" \
    > "$work/data/Kandela.ini"

"$build/src/app/nocturna" --data-dir "$work/data" > "$work/console.log" 2>&1 &
console=$!
pids+=("$console")
window=$(xdotool search --sync --all --onlyvisible --pid "$console" --name "MQTT" | head -n 1)
sleep 2
"$build/sim/nocturna-sim" --broker "127.0.0.1:$port" --units "$UNITS" --stations 2 \
    --period "$PERIOD_SECONDS" > "$work/site.log" 2>&1 &
pids+=($!)
sleep "$GATHER_SECONDS"

# Sort the list, pick its fourth unit (one with a climate sensor) and open its history.
xdotool windowraise "$window"
xdotool mousemove --window "$window" 30 140 click 1 key Home key Down key Down key Down
sleep 1
xdotool click 3
sleep 1
xdotool key Up Return
history=$(xdotool search --sync --all --onlyvisible --pid "$console" --name "История" | tail -n 1)
sleep 2
# The voltage: the site's mains wander over minutes and carry a little noise.
xdotool mousemove --window "$history" 645 21 click 1
sleep 1
xdotool key Down Return
sleep 1
# Zoom in on the end of the day, where the minutes gathered lie: with the mouse over the
# legend, right of the plot, the wheel keeps the period's end in place.
read -r x y width height < <(xdotool getwindowgeometry --shell "$history" |
    awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}')
xdotool mousemove $((x + width - 70)) $((y + height / 2))
for _ in $(seq 26); do
    xdotool click 4
    sleep 0.05
done
sleep 2
xdotool mousemove $((x + width - 300)) $((y + height / 2 - 40))
sleep 1
import -window "$history" docs/console-history.png
echo "docs/console-history.png"
