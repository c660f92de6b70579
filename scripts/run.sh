#!/usr/bin/env bash
# Installs what is missing, builds the console and starts it. Arguments go to the console.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh

install_missing "${BUILD_PACKAGES[@]}"
configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOCTURNA_BUILD_TESTS=OFF \
    -DNOCTURNA_BUILD_BENCH=OFF >/dev/null
exec build/src/app/nocturna "$@"
