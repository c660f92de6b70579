#!/usr/bin/env bash
# The demonstration: installs what is missing, builds the console and the virtual site, then
# starts a private Mosquitto broker on 127.0.0.1 (its own configuration, a free port), the
# virtual site nocturna-sim (50 units and 3 base stations unless told otherwise) and the
# console on a demonstration data folder, so an operator's own settings are never touched.
# Closing the console, or Ctrl+C, stops the broker and the site.
#
#   scripts/run.sh [--demo-dir DIR] [--tls] [SITE OPTION]...
#
# --tls gives the broker a second listener with TLS, its certificate issued by a CA made for
# the demonstration (DIR/tls), and points the console at it with that CA; the virtual site
# stays on plain TCP on 127.0.0.1.
#
# SITE OPTIONs go to nocturna-sim (build/sim/nocturna-sim --help lists them), for example
# --units 80 --loss 5 --verbose. The broker is the script's own, so --broker is refused.
# --format legacy|event|v4|tts makes the site speak that network server's MQTT shape and sets
# the console's "Формат сервера" to match (a v4 site gets a UUID application id, a tts site
# "lamps@ttn", unless --app-id says otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

readonly FIRST_PORT_TRIES=10
readonly START_CHECKS=50   # of 0.1 s each
readonly NOT_YET_BUILT="main window is not built yet"
readonly SITE_RUNNING="site running:"

usage() {
    echo "usage: scripts/run.sh [--demo-dir DIR] [--tls] [SITE OPTION]..." >&2
}

demo_dir=build/demo
app_id=
format=legacy
tls=0
site_args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --demo-dir)
            [ $# -ge 2 ] || { usage; exit 2; }
            demo_dir=$2
            shift 2
            ;;
        --tls)
            tls=1
            shift
            ;;
        --broker|--broker=*)
            echo "run.sh: the demonstration brings its own broker; leave out --broker" >&2
            exit 2
            ;;
        --app-id)
            [ $# -ge 2 ] || { usage; exit 2; }
            app_id=$2
            site_args+=("$1" "$2")
            shift 2
            ;;
        --app-id=*)
            app_id=${1#--app-id=}
            site_args+=("$1")
            shift
            ;;
        --format)
            [ $# -ge 2 ] || { usage; exit 2; }
            format=$2
            shift 2
            ;;
        --format=*)
            format=${1#--format=}
            shift
            ;;
        *)
            site_args+=("$1")
            shift
            ;;
    esac
done

case "$format" in
    legacy|event) default_app_id=1 ;;
    v4) default_app_id=17c82e96-be03-4f38-aef3-f83d48582d97 ;;
    tts) default_app_id=lamps@ttn ;;
    *) echo "run.sh: --format is one of legacy, event, v4, tts" >&2; exit 2 ;;
esac
if [ -z "$app_id" ]; then
    app_id=$default_app_id
    site_args+=(--app-id "$app_id")
fi
site_args+=(--format "$format")

install_missing "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOCTURNA_BUILD_TESTS=OFF \
    -DNOCTURNA_BUILD_BENCH=OFF -DNOCTURNA_BUILD_SIM=ON >/dev/null

mkdir -p "$demo_dir"
demo_dir=$(cd "$demo_dir" && pwd)
mosquitto_bin=$(command -v mosquitto || echo /usr/sbin/mosquitto)
broker_pid=""
site_pid=""

stop_demo() {
    if [ -n "$site_pid" ] && kill -0 "$site_pid" 2>/dev/null; then
        kill -TERM "$site_pid" 2>/dev/null || true
        wait "$site_pid" 2>/dev/null || true
    fi
    if [ -n "$broker_pid" ] && kill -0 "$broker_pid" 2>/dev/null; then
        kill -TERM "$broker_pid" 2>/dev/null || true
        wait "$broker_pid" 2>/dev/null || true
    fi
}
trap stop_demo EXIT
trap 'exit 130' INT TERM

# True when something accepts connections on 127.0.0.1:port.
accepting() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# A CA for the demonstration and the broker's certificate for 127.0.0.1, made once.
make_demo_certificates() {
    local dir=$demo_dir/tls
    if [ -f "$dir/broker.pem" ] && openssl x509 -checkend 86400 -noout -in "$dir/broker.pem" \
        >/dev/null 2>&1; then
        return 0
    fi
    mkdir -p "$dir"
    (
        umask 077
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 365 \
            -subj "/CN=Nocturna demonstration CA" -keyout "$dir/ca.key" -out "$dir/ca.pem"
        openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
            -subj "/CN=127.0.0.1" -keyout "$dir/broker.key" -out "$dir/broker.csr"
        printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n' \
            > "$dir/broker.ext"
        openssl x509 -req -in "$dir/broker.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
            -CAcreateserial -days 365 -extfile "$dir/broker.ext" -out "$dir/broker.pem"
    ) >/dev/null 2>&1
}

write_broker_config() {
    local port=$1 tls_port=${2:-}
    {
        echo "allow_anonymous true"
        echo "persistence false"
        echo "log_dest file $demo_dir/mosquitto.log"
        if [ "$(id -u)" -eq 0 ]; then
            echo "user root"
        fi
        echo "listener $port 127.0.0.1"
        if [ -n "$tls_port" ]; then
            echo "listener $tls_port 127.0.0.1"
            echo "cafile $demo_dir/tls/ca.pem"
            echo "certfile $demo_dir/tls/broker.pem"
            echo "keyfile $demo_dir/tls/broker.key"
        fi
    } > "$demo_dir/mosquitto.conf"
}

free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 40000))
        if ! accepting "$port"; then
            echo "$port"
            return 0
        fi
    done
}

# Starts the broker on a free port (and, with --tls, its TLS listener on another); sets
# broker_port, tls_port and broker_pid.
start_broker() {
    local try check port
    tls_port=""
    for ((try = 0; try < FIRST_PORT_TRIES; try++)); do
        port=$(free_port)
        if [ "$tls" -eq 1 ]; then
            tls_port=$(free_port)
            [ "$tls_port" != "$port" ] || continue
        fi
        write_broker_config "$port" "$tls_port"
        "$mosquitto_bin" -c "$demo_dir/mosquitto.conf" >/dev/null 2>&1 &
        broker_pid=$!
        for ((check = 0; check < START_CHECKS; check++)); do
            if ! kill -0 "$broker_pid" 2>/dev/null; then
                break  # the port was taken meanwhile; try another
            fi
            if accepting "$port" && { [ -z "$tls_port" ] || accepting "$tls_port"; }; then
                broker_port=$port
                return 0
            fi
            sleep 0.1
        done
        kill -TERM "$broker_pid" 2>/dev/null || true
        wait "$broker_pid" 2>/dev/null || true
        broker_pid=""
    done
    echo "run.sh: could not start mosquitto on a free port (see $demo_dir/mosquitto.log)" >&2
    return 1
}

# Sets key=value in [section] of an INI file with CR LF line ends and keeps everything else.
set_ini_value() {
    local file=$1 section=$2 key=$3 value=$4
    touch "$file"
    awk -v section="$section" -v key="$key" -v value="$value" '
        BEGIN { ORS = "\r\n"; inside = 0; done = 0 }
        { sub(/\r$/, "") }
        /^\[.*\]$/ {
            if (inside && !done) { print key "=" value; done = 1 }
            inside = ($0 == "[" section "]")
            print
            next
        }
        inside && index($0, key "=") == 1 {
            if (!done) { print key "=" value; done = 1 }
            next
        }
        { print }
        END {
            if (!done) {
                if (!inside) { print "[" section "]" }
                print key "=" value
            }
        }' "$file" > "$file.new"
    mv "$file.new" "$file"
}

if [ "$tls" -eq 1 ]; then
    make_demo_certificates || { echo "run.sh: could not make the demonstration CA" >&2; exit 1; }
fi
start_broker
settings="$demo_dir/Kandela.ini"
set_ini_value "$settings" SETUP Server 127.0.0.1
if [ "$tls" -eq 1 ]; then
    set_ini_value "$settings" SETUP Port "$tls_port"
    set_ini_value "$settings" SETUP SSL 1
    set_ini_value "$settings" SETUP SSLCAFile "$demo_dir/tls/ca.pem"
else
    set_ini_value "$settings" SETUP Port "$broker_port"
    set_ini_value "$settings" SETUP SSL 0
fi
set_ini_value "$settings" SETUP ApplicationID "$app_id"
set_ini_value "$settings" SETUP NetworkServer "$format"
set_ini_value "$settings" SETUP LbsSubscribe 1
# A ready map of the site, made once: a new demonstration folder opens with it on screen.
if [ ! -f "$demo_dir/demo.map" ]; then
    python3 scripts/demo-map.py "$demo_dir"
    set_ini_value "$settings" SETUP Map "$demo_dir/demo.map"
    set_ini_value "$settings" SETUP MapVisible 1
fi

build/sim/nocturna-sim --broker "127.0.0.1:$broker_port" "${site_args[@]}" \
    > "$demo_dir/site.log" 2>&1 &
site_pid=$!
for ((check = 0; check < START_CHECKS; check++)); do
    if grep -q "$SITE_RUNNING" "$demo_dir/site.log" || ! kill -0 "$site_pid" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if ! grep -q "$SITE_RUNNING" "$demo_dir/site.log"; then
    echo "run.sh: the virtual site did not start:" >&2
    cat "$demo_dir/site.log" >&2
    exit 1
fi

echo "Broker:       127.0.0.1:$broker_port (configuration $demo_dir/mosquitto.conf)"
if [ -n "$tls_port" ]; then
    echo "              TLS on 127.0.0.1:$tls_port, CA $demo_dir/tls/ca.pem (the console's)"
fi
echo "Virtual site: $(grep -m 1 "$SITE_RUNNING" "$demo_dir/site.log" | cut -d' ' -f2-)"
echo "              log $demo_dir/site.log"
echo "Console:      build/src/app/nocturna --data-dir $demo_dir"
echo "Watch the traffic: mosquitto_sub -h 127.0.0.1 -p $broker_port -t '#' -v"

set +e
build/src/app/nocturna --data-dir "$demo_dir" 2>&1 | tee "$demo_dir/console.out"
console_status=${PIPESTATUS[0]}
set -e
if [ "$console_status" -ne 0 ]; then
    exit "$console_status"
fi
if grep -q "$NOT_YET_BUILT" "$demo_dir/console.out"; then
    echo
    echo "The console has only checked its settings, as it does until its main window lands;"
    echo "the broker and the virtual site keep running. Stop them with Ctrl+C."
    wait "$site_pid" || true
fi
