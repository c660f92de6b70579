# Sourced by the run and test scripts: Debian packages the build needs, installed when missing.

# qt6-translations-l10n: Qt's own texts in Russian (file dialogs, standard buttons), loaded
# by the console at start and checked by its tests.
# librsvg2-bin: rsvg-convert renders the icon's PNG sizes from its SVG.
# libzint-dev: the Code 39 bar codes of the labels.
# libsqlite3-dev: the history file; libpq-dev: the history on a PostgreSQL server.
# libsimdjson-dev: the JSON of the network servers beyond the legacy one (validating, fast).
# qt6-charts-dev: the plots of the history window; libqt6opengl6-dev holds the Qt6OpenGL
# package file its CMake configuration asks for.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libsodium-dev libssl-dev qt6-base-dev
    qt6-translations-l10n librsvg2-bin libzint-dev libsqlite3-dev libpq-dev libsimdjson-dev
    qt6-charts-dev libqt6opengl6-dev)
# desktop-file-utils and appstream check the installed launcher entry and metainfo;
# zbar-tools (zbarimg) reads the labels' bar codes back, poppler-utils (pdftotext) the text
# of printed labels and reports.
# postgresql: the server the history tests start themselves (initdb into a temporary folder).
# locales: the Russian locale (TEST_LOCALE) the decimal-comma tests read, as on operators'
# machines.
TEST_PACKAGES=(libgtest-dev libgmock-dev mosquitto mosquitto-clients desktop-file-utils
    appstream zbar-tools poppler-utils locales postgresql)
TEST_LOCALE=ru_RU.UTF-8
# The clang build of the tree and its fuzz targets (libFuzzer is in libclang-rt).
CLANG_PACKAGES=(clang libclang-rt-14-dev)
# Building the Debian package: dpkg-shlibdeps (dpkg-dev) finds its library dependencies,
# file tells CPack which installed files are binaries, lintian checks the package; gzip
# compresses its changelog and manual pages.
PACKAGE_PACKAGES=(dpkg-dev file lintian gzip)
# Only for taking the README's screenshots (docs/screenshots.sh).
SCREENSHOT_PACKAGES=(xvfb xauth x11-utils xdotool imagemagick)
# The run command's demonstration: a private broker for the virtual site, and its clients
# to watch the traffic.
RUN_PACKAGES=(mosquitto mosquitto-clients openssl python3)

install_missing() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    # A fresh machine's package lists may be empty, so refresh them first.
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# Generates a locale such as ru_RU.UTF-8 when the system lacks it, the Debian way (enabled in
# /etc/locale.gen, so a later locale-gen keeps it).
ensure_locale() {
    local name=$1
    local listed=${name%.*}.${name#*.}
    listed=${listed/UTF-8/utf8}
    if locale -a 2>/dev/null | grep -qxF "$listed"; then
        return 0
    fi
    install_missing locales
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    echo "Generating the locale $name"
    if grep -qE "^# *$name UTF-8" /etc/locale.gen; then
        "${sudo[@]}" sed -i -E "s/^# *($name UTF-8)/\\1/" /etc/locale.gen
    elif ! grep -qE "^$name UTF-8" /etc/locale.gen; then
        echo "$name UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${sudo[@]}" locale-gen
}

configure_and_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir"
}
