#!/usr/bin/env bash
# Builds the Debian package from a configured and built build folder and checks it with
# lintian:
#   scripts/package.sh [BUILD_DIR] [--install]
# With --install (as root or with sudo) it also installs the package with apt and checks
# that the installed console starts and reports the version it was built with.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

build=build
install=0
for arg in "$@"; do
    case "$arg" in
        --install) install=1 ;;
        -*) echo "usage: scripts/package.sh [BUILD_DIR] [--install]" >&2; exit 2 ;;
        *) build=$arg ;;
    esac
done

install_missing "${PACKAGE_PACKAGES[@]}"
cmake --build "$build"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/nocturna_${version}_$(dpkg --print-architecture).deb"
rm -f "$deb"
(cd "$build" && cpack -G DEB)
test -f "$deb" || { echo "package.sh: $deb was not made" >&2; exit 1; }
echo "Package: $deb"
dpkg-deb --field "$deb" Package Version Depends
# Debian's checker: an error stops here; warnings are shown (the one expected warning is
# overridden in the package, with its reason).
lintian --fail-on error "$deb"

if [ "$install" -eq 1 ]; then
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    # --reinstall: a package of the same version left by an earlier run is replaced too.
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --reinstall --no-install-recommends \
        "$(realpath "$deb")"
    shown=$(/usr/bin/nocturna --version)
    echo "Installed: $shown"
    if [ "$shown" != "Nocturna $version" ]; then
        echo "package.sh: the installed console says \"$shown\", expected \"Nocturna $version\"" >&2
        exit 1
    fi
fi
