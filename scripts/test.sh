#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: once plain, once under
# AddressSanitizer and UBSan. Pass --no-sanitizers to skip the second run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

sanitizers=1
for arg in "$@"; do
    case "$arg" in
        --no-sanitizers) sanitizers=0 ;;
        *) echo "usage: scripts/test.sh [--no-sanitizers]" >&2; exit 2 ;;
    esac
done

install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

export QT_QPA_PLATFORM=offscreen
configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOCTURNA_BUILD_TESTS=ON \
    -DNOCTURNA_BUILD_BENCH=ON
ctest --test-dir build --output-on-failure -j2

if [ "$sanitizers" -eq 1 ]; then
    configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DENABLE_SANITIZERS=ON \
        -DNOCTURNA_BUILD_TESTS=ON -DNOCTURNA_BUILD_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j2
fi
