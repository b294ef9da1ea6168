#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh"
cd "${FW_BUILD_DIR:-$top/build}"
ctest --output-on-failure -j "$(nproc)"
