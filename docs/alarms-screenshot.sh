#!/usr/bin/env bash
# Takes the README's screenshot of the window "Аварии" on the virtual site with its faults,
# under Xvfb: a site whose faults begin after a short spell and stay (a silent unit, failed
# lamps, low mains, a silent station), and a second small site whose low-mains fault comes
# and goes, so the window shows active and cleared alarms.
#
#   docs/alarms-screenshot.sh
#
# Builds into build/ like the run command (BUILD_DIR=DIR uses another build folder that is
# configured already); writes docs/console-alarms.png.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

readonly DISPLAY_NUMBER=${DISPLAY_NUMBER:-:96}   # another free one when :96 is taken
readonly FAULT_AFTER_SECONDS=20
readonly SETTLE_SECONDS=${SETTLE_SECONDS:-60}
readonly ALARMS_LEFT=0 ALARMS_TOP=0 ALARMS_WIDTH=1240 ALARMS_HEIGHT=420

install_missing "${BUILD_PACKAGES[@]}" mosquitto "${SCREENSHOT_PACKAGES[@]}"
build=${BUILD_DIR:-build}
if [ -z "${BUILD_DIR:-}" ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOCTURNA_BUILD_TESTS=ON \
        -DNOCTURNA_BUILD_BENCH=OFF -DNOCTURNA_BUILD_SIM=ON >/dev/null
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
# The alarm window was open at the last close, so it opens at the start; units and stations
# count as silent after 30 s (they report every 10 s).
printf '[SETUP]\r\nServer=127.0.0.1\r\nPort=%s\r\nApplicationID=1\r\nLbsSubscribe=1\r\nFormAlarms=1\r\n[FormMainMQTT]\r\nLeft=0\r\nTop=0\r\nWidth=1380\r\nHeight=820\r\n[FormBusTable]\r\nAlarmPeriod=30\r\n[Alarms]\r\nStationSilentThreshold=30\r\nLampFaultDelay=0\r\n[FormAlarms]\r\nLeft=%s\r\nTop=%s\r\nWidth=%s\r\nHeight=%s\r\n' \
    "$port" "$ALARMS_LEFT" "$ALARMS_TOP" "$ALARMS_WIDTH" "$ALARMS_HEIGHT" > "$work/data/Kandela.ini"

"$build/src/app/nocturna" --data-dir "$work/data" > "$work/console.log" 2>&1 &
console=$!
pids+=("$console")
xdotool search --sync --all --onlyvisible --pid "$console" --name "MQTT" >/dev/null
sleep 2
"$build/sim/nocturna-sim" --broker "127.0.0.1:$port" --units 40 --period 10 \
    --fault-after "$FAULT_AFTER_SECONDS" --silent-units 2 --fail-lamps 3 --low-voltage 2 \
    --station-offline 1 > "$work/site.log" 2>&1 &
pids+=($!)
"$build/sim/nocturna-sim" --broker "127.0.0.1:$port" --units 4 --first-serial 7001 \
    --stations 0 --period 5 --seed 3 --fault-after 5 --low-voltage 2 --fault-for 15 \
    > "$work/passing-site.log" 2>&1 &
pids+=($!)
sleep "$SETTLE_SECONDS"

alarms=$(xdotool search --all --onlyvisible --pid "$console" --name "^Аварии$" | head -n 1)
xdotool windowraise "$alarms"
# The operator acknowledges the newest alarm: a click on its row, then "Квитировать".
xdotool mousemove --window "$alarms" 300 58 click 1
sleep 0.5
xdotool mousemove --window "$alarms" 40 14 click 1
sleep 2
import -window "$alarms" docs/console-alarms.png
echo "docs/console-alarms.png written"
