#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. The tests are compiled and run once,
# under AddressSanitizer and UBSan (build-asan/); the plain build (build/) makes only the
# programs, the benchmarks and the package; a clang build (build-clang/) makes the whole tree
# with its fuzz targets, so the tree keeps building with clang as well as g++.
# --no-sanitizers: no sanitizer or clang build; the tests are compiled and run in build/.
# --install-package (CI, as root): also builds the Debian package, checks it with lintian,
# installs it on this machine with apt and runs the installed console's --version.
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
if [ "$sanitizers" -eq 1 ]; then
    install_missing "${CLANG_PACKAGES[@]}"
fi
ensure_locale "$TEST_LOCALE"

export QT_QPA_PLATFORM=offscreen
# The tests go into the plain build only when there is no sanitizer build to run them.
plain_tests=$((1 - sanitizers))
plain_tests_option=$([ "$plain_tests" -eq 1 ] && echo ON || echo OFF)
configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DNOCTURNA_BUILD_TESTS="$plain_tests_option" -DNOCTURNA_BUILD_BENCH=ON
if [ "$plain_tests" -eq 1 ]; then
    ctest --test-dir build --output-on-failure -j2
fi

if [ "$install_package" -eq 1 ]; then
    bash scripts/package.sh build --install
fi

if [ "$sanitizers" -eq 1 ]; then
    configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DENABLE_SANITIZERS=ON \
        -DNOCTURNA_BUILD_TESTS=ON -DNOCTURNA_BUILD_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j2

    # Built, not run: the fuzz targets are run by hand from fuzz/corpus (README, in an
    # optimised build-fuzz/); this check compiles fastest unoptimised.
    CXX=clang++ configure_and_build build-clang -DCMAKE_BUILD_TYPE=Debug \
        -DNOCTURNA_BUILD_FUZZERS=ON -DNOCTURNA_BUILD_TESTS=OFF -DNOCTURNA_BUILD_BENCH=OFF
fi
