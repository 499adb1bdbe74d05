#!/usr/bin/env bash
# Configures and builds in build/ (shared by run.sh and test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}"
cmake -S . -B build -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)"
