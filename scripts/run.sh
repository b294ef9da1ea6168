#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh"
echo "run: the server program does not exist yet; the libraries and tests are built in ${FW_BUILD_DIR:-$top/build}."
