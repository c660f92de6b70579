#!/usr/bin/env bash
# Takes the README's screenshots of the console on the virtual site, under Xvfb, and
# measures the console's memory and processor use while it follows the site. Beside the
# site runs a small second one that stops after a few seconds, so the summary table shows
# units silent for longer than its alarm period.
#
#   docs/screenshots.sh [UNITS]      (default 50 units, 3 base stations)
#
# Builds into build/ like the run command (BUILD_DIR=DIR uses another build folder that is
# configured already, with the tests); writes docs/console-*.png (main window, settings, key
# generator, summary table, packet views, join messages, the map and its setup, schedule
# editors) and prints the figures. The relay schedule window is shot from relay_window_demo,
# a second console that opens it for the first base station it hears. The base-station
# window, open at the last close, reopens at the start and is shot with the first station
# and its first meter chosen.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

readonly UNITS=${1:-50}
readonly SETTLE_SECONDS=${SETTLE_SECONDS:-75}   # every unit reports at least once (period 60 s, 10 % jitter)
readonly MEASURE_SECONDS=${MEASURE_SECONDS:-60}
readonly DISPLAY_NUMBER=${DISPLAY_NUMBER:-:97}   # another free one when :97 is taken
readonly SILENT_UNITS=3
readonly SILENT_AFTER_SECONDS=10
# Longer than any gap of the site's units (period 60 s, 10 % jitter), shorter than the
# silence of the stopped ones when the table is taken.
readonly ALARM_SECONDS=70
# Where the schedule windows stand (no window manager under Xvfb: exactly there).
readonly EDITOR_LEFT=380 EDITOR_TOP=70 EDITOR_WIDTH=990 EDITOR_HEIGHT=740
# Longer than any gap between two reports of a unit: its answers to a read have come.
readonly READ_ANSWER_SECONDS=70
readonly RELAY_LEFT=150 RELAY_TOP=60 RELAY_WIDTH=1000 RELAY_HEIGHT=680
# The base-station window, its right-hand panel as wide as the design's.
readonly STATIONS_LEFT=70 STATIONS_TOP=80 STATIONS_WIDTH=1260 STATIONS_HEIGHT=600
readonly STATIONS_PANEL_RIGHT=1030

install_missing "${BUILD_PACKAGES[@]}" mosquitto "${SCREENSHOT_PACKAGES[@]}"
build=${BUILD_DIR:-build}
if [ -z "${BUILD_DIR:-}" ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOCTURNA_BUILD_TESTS=ON \
        -DNOCTURNA_BUILD_BENCH=OFF -DNOCTURNA_BUILD_SIM=ON >/dev/null
fi
cmake --build "$build" --target nocturna nocturna-sim relay_window_demo >/dev/null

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
# A login and a password in clear, as an older installation left them: the broker takes any,
# and the console writes the password back protected under a key in the work folder.
export XDG_CONFIG_HOME="$work/config"
printf '[SETUP]\r\nServer=127.0.0.1\r\nPort=%s\r\nApplicationID=1\r\nLogin=operator\r\nPassword=demo-password\r\nLbsSubscribe=1\r\nDebugPanel=1\r\nFormJoin=1\r\nFormSendPackets=1\r\nFormLbs=1\r\nMapVisible=1\r\nMap=%s\r\n[FormMainMQTT]\r\nLeft=0\r\nTop=0\r\nWidth=1380\r\nHeight=820\r\nPanelLeft=960\r\n' \
    "$port" "$work/data/demo.map" > "$work/data/Kandela.ini"
# The summary table: the longest silent units first, refreshed every 5 s.
# The schedule editor beside the main window's list.
printf '[FormCalendar]\r\nLeft=%s\r\nTop=%s\r\nWidth=%s\r\nHeight=%s\r\n' \
    "$EDITOR_LEFT" "$EDITOR_TOP" "$EDITOR_WIDTH" "$EDITOR_HEIGHT" >> "$work/data/Kandela.ini"
printf '[FormBusTable]\r\nLeft=0\r\nTop=0\r\nWidth=1380\r\nHeight=600\r\nTableSortCol=4\r\nTableSortUp=0\r\nAlarmPeriod=%s\r\nAuto=1\r\nAutoPeriod=5\r\n' \
    "$ALARM_SECONDS" >> "$work/data/Kandela.ini"
# The packet views and join messages, open at the last close and so reopened at the start:
# radio packets of every unit and of unit 1003, the sent packets (the console sets the
# clocks of units that are 10 s or more off), the joins of the site's start.
printf '[FormRadioPackets]\r\n0=-1\r\n1=1003\r\nLeft=0\r\nTop=0\r\nWidth=1120\r\nHeight=520\r\n[FormRadioPackets_1]\r\nLeft=40\r\nTop=60\r\nWidth=1120\r\nHeight=300\r\n[FormSendPackets]\r\nLeft=0\r\nTop=0\r\nWidth=800\r\nHeight=460\r\n[FormJoin]\r\nLeft=0\r\nTop=0\r\nWidth=560\r\nHeight=460\r\nLogLast=0\r\n' \
    >> "$work/data/Kandela.ini"
printf '[FormLbs]\r\nLeft=%s\r\nTop=%s\r\nWidth=%s\r\nHeight=%s\r\nPanelRight=%s\r\n' \
    "$STATIONS_LEFT" "$STATIONS_TOP" "$STATIONS_WIDTH" "$STATIONS_HEIGHT" "$STATIONS_PANEL_RIGHT" \
    >> "$work/data/Kandela.ini"
# The map of the site, open at the last close with its links shown, so it opens at the start.
python3 scripts/demo-map.py "$work/data" "$UNITS"
printf '[Map]\r\nLinksOnStart=1\r\n[FormMap]\r\nLeft=0\r\nTop=0\r\nWidth=1040\r\nHeight=720\r\n' \
    >> "$work/data/Kandela.ini"
# The joins of the two days before, so the join window shows each day's first join green.
for days_ago in 2 1; do
    day=$(date -d "-$days_ago day" +%d.%m.%Y)
    printf '%s;06.12.40.0123;1001;\r\n%s;06.12.41.0456;1002;\r\n%s;18.30.05.0789;1007;\r\n' \
        "$day" "$day" "$day" >> "$work/data/join.csv"
done

# The console first: the sites publish their units' joins once, when they start.
"$build/src/app/nocturna" --data-dir "$work/data" > "$work/console.log" 2>&1 &
console=$!
pids+=("$console")
window=$(xdotool search --sync --all --onlyvisible --pid "$console" --name "MQTT" | head -n 1)
sleep 3
"$build/sim/nocturna-sim" --broker "127.0.0.1:$port" --units "$UNITS" > "$work/site.log" 2>&1 &
pids+=($!)
"$build/sim/nocturna-sim" --broker "127.0.0.1:$port" --units "$SILENT_UNITS" --first-serial 9001 \
    --stations 0 --period 2 --seed 5 > "$work/silent-site.log" 2>&1 &
silent_site=$!
pids+=("$silent_site")

sleep "$SILENT_AFTER_SECONDS"
kill -TERM "$silent_site"
sleep $((SETTLE_SECONDS - SILENT_AFTER_SECONDS))
# The reopened windows lie above the main window; without a window manager a raise is enough.
xdotool windowraise "$window"
sleep 1
# Sort the list, then pick its third line: the detail panel shows that unit.
xdotool mousemove --window "$window" 30 140 click 1 key Home key Down key Down
sleep 2
# The mouse over the signal graph: status panel 2 tells the time of the column under it.
xdotool mousemove --window "$window" 300 730
sleep 0.5
import -window root docs/console-main.png
# Two clicks on the graph give the seconds between their columns; a right click in the same
# place (no move, so the readout stays) opens the graph's popup menu.
xdotool mousemove --window "$window" 200 730 click 1
sleep 0.3
xdotool mousemove --window "$window" 500 730 click 1
sleep 0.3
xdotool click 3
sleep 1
import -window root docs/console-graph.png
xdotool key Escape
sleep 0.5
# "Настройки" > "Клиент MQTT ...": the settings window, password masked.
xdotool mousemove 91 8 click 1
sleep 0.5
xdotool key Down key Down key Down key Down key Return
sleep 1.5
import -window root docs/console-setup.png
xdotool key Escape
sleep 0.5
# "Настройки" > "Создать ключ ..." (the last item but one): the keys of unit 1025.
xdotool mousemove 91 8 click 1
sleep 0.5
xdotool key Up key Up key Return
sleep 1.5
keys=$(xdotool search --sync --onlyvisible --pid "$console" --name "Создание ключа приложения" | tail -n 1)
xdotool key Tab Tab Tab Tab ctrl+a type 1025
xdotool key Return
sleep 1
import -window "$keys" docs/console-key-generator.png
xdotool key Escape
sleep 0.5
# The schedule editor of the list's last unit (one of the site that keeps reporting) from the
# "Расписание ..." button of the detail panel (a point inside the button whether or not the
# panel shows a climate line), its first five rows asked from the unit (F3). The unit
# answers after its next report.
xdotool mousemove --window "$window" 30 140 click 1 key End
sleep 1
xdotool mousemove --window "$window" 226 257 click 1
editor=$(xdotool search --all --sync --pid "$console" --name "Расписание БУС" | head -n 1)
sleep 1
xdotool key --window "$editor" shift+Down shift+Down shift+Down shift+Down F3
read_asked=$SECONDS
# The tool bar's "Сводная таблица ..." button, once the stopped units are silent for longer
# than the alarm period.
sleep $((ALARM_SECONDS - SETTLE_SECONDS + SILENT_AFTER_SECONDS + 5))
xdotool mousemove --window "$window" 112 42 click 1
sleep 2
# The table is the newest window of that name (the button's hint may match as well).
table=$(xdotool search --sync --all --onlyvisible --pid "$console" --name "Сводная таблица БУС" | tail -n 1)
import -window "$table" docs/console-summary.png

# The packet views and join messages, each raised above the others in turn.
shoot() {
    local id
    id=$(xdotool search --sync --all --onlyvisible --pid "$console" --name "$1" | tail -n 1)
    xdotool windowraise "$id"
    sleep 1.5
    import -window "$id" "$2"
}
shoot "^Радиопакеты$" docs/console-radio-packets.png
shoot "Радиопакеты от БУС №1003" docs/console-radio-packets-unit.png
shoot "Посылаемые пакеты" docs/console-sent-packets.png
shoot "Сообщения о регистрации БУС" docs/console-join-messages.png
shoot "^Карта: " docs/console-map.png
# The map's "Файл" > "Настройки ..." (the sixth item that takes the keys): the setup dialog on
# its unit pictures tab.
map_window=$(xdotool search --sync --all --onlyvisible --pid "$console" --name "^Карта: " | tail -n 1)
xdotool windowfocus --sync "$map_window"
xdotool mousemove --window "$map_window" 20 10 click 1
sleep 0.5
xdotool key Down Down Down Down Down Down Return
map_setup=$(xdotool search --sync --all --onlyvisible --pid "$console" --name "^Управление$" | tail -n 1)
sleep 1
xdotool key ctrl+Tab ctrl+Tab
sleep 1
import -window "$map_setup" docs/console-map-setup.png
xdotool key Escape
sleep 0.5

# The base-station window: the first station of the list, then its first meter and a value.
stations=$(xdotool search --sync --all --onlyvisible --pid "$console" --name "Базовые станции LoRa" | tail -n 1)
xdotool windowraise "$stations"
sleep 0.5
xdotool mousemove --window "$stations" 60 68 click 1
sleep 0.5
xdotool mousemove --window "$stations" 640 68 click 1
sleep 0.5
# The total active power: the grid's status line names it and tells its time.
xdotool mousemove --window "$stations" 1074 223 click 1
sleep 0.5
xdotool mousemove --window "$stations" 640 400
sleep 1.5
import -window "$stations" docs/console-stations.png

# Back to the editor once the unit has reported again: the rows it answered are green, the
# next seven are read as well (F3; yellow until the unit answers, green after), and the
# grid's popup menu shows its short cut keys.
xdotool windowraise "$editor"
# No window manager: the keys go to the window that has the input focus.
xdotool windowfocus --sync "$editor"
xdotool mousemove --window "$editor" 640 300
left=$((READ_ANSWER_SECONDS - (SECONDS - read_asked)))
sleep $((left > 0 ? left : 0))
xdotool key --window "$editor" Down Down Down shift+Down shift+Down shift+Down shift+Down \
    shift+Down shift+Down F3
sleep 0.3
xdotool mousemove --window "$editor" 640 300 click 3
sleep 1
import -window root -crop "${EDITOR_WIDTH}x${EDITOR_HEIGHT}+${EDITOR_LEFT}+${EDITOR_TOP}" \
    docs/console-schedule.png
xdotool key Escape
sleep 0.5

ticks() { awk '{ print $14 + $15 }' "/proc/$console/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$MEASURE_SECONDS"
after=$(ticks)
rss_kib=$(awk '/^VmRSS/ { print $2 }' "/proc/$console/status")
hwm_kib=$(awk '/^VmHWM/ { print $2 }' "/proc/$console/status")
cpu=$(awk -v t=$((after - before)) -v hz="$hz" -v s="$MEASURE_SECONDS" \
    'BEGIN { printf "%.2f", 100 * t / hz / s }')
echo "units: $UNITS, console resident memory: $((rss_kib / 1024)) MiB (peak $((hwm_kib / 1024)) MiB)," \
    "processor: $cpu % of one core over $MEASURE_SECONDS s"

# The relay schedule window of the first base station, in a second console (its own client
# ID and data folder), with the grid's popup menu and its "Столбец" submenu open.
mkdir -p "$work/relay-data"
printf '[SETUP]\r\nServer=127.0.0.1\r\nPort=%s\r\nApplicationID=1\r\nClientID=Schedules\r\nLbsSubscribe=1\r\n[FormSchedLbs]\r\nLeft=%s\r\nTop=%s\r\nWidth=%s\r\nHeight=%s\r\n' \
    "$port" "$RELAY_LEFT" "$RELAY_TOP" "$RELAY_WIDTH" "$RELAY_HEIGHT" > "$work/relay-data/Kandela.ini"
"$build/tests/views/relay_window_demo" --data-dir "$work/relay-data" > "$work/relay.log" 2>&1 &
relay_console=$!
pids+=("$relay_console")
relay=$(xdotool search --all --sync --pid "$relay_console" --name "Базовая станция" | head -n 1)
sleep 2
xdotool mousemove --window "$relay" 260 400 click 3
sleep 0.5
xdotool mousemove_relative 40 10
sleep 1
import -window root -crop "${RELAY_WIDTH}x${RELAY_HEIGHT}+${RELAY_LEFT}+${RELAY_TOP}" \
    docs/console-relay-schedule.png
