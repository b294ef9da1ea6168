#!/usr/bin/env bash
# Configures and builds the tree into build/ (or $FW_BUILD_DIR).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FW_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${FW_BUILD_TYPE:-RelWithDebInfo} -DFW_WERROR=ON "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
