#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: once plain, once under
# AddressSanitizer and UBSan. Pass --no-sanitizers to skip the second run.
# --install-package (CI, as root): also builds the Debian package, installs it on this
# machine with apt and runs the installed console's --version.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

sanitizers=1
install_package=0
for arg in "$@"; do
    case "$arg" in
        --no-sanitizers) sanitizers=0 ;;
        --install-package) install_package=1 ;;
        *) echo "usage: scripts/test.sh [--no-sanitizers] [--install-package]" >&2; exit 2 ;;
    esac
done

install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

export QT_QPA_PLATFORM=offscreen
configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOCTURNA_BUILD_TESTS=ON \
    -DNOCTURNA_BUILD_BENCH=ON
ctest --test-dir build --output-on-failure -j2

if [ "$install_package" -eq 1 ]; then
    bash scripts/package.sh build --install
fi

if [ "$sanitizers" -eq 1 ]; then
    configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DENABLE_SANITIZERS=ON \
        -DNOCTURNA_BUILD_TESTS=ON -DNOCTURNA_BUILD_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j2
fi
