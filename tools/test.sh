#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/setup.sh"
bash "$here/tools/check-pure.sh"
bash "$here/tools/fuzz.sh" --seconds "${ZOR_FUZZ_SECONDS:-10}"
bash "$here/tools/build.sh"
build=${ZOR_BUILD_DIR:-$here/build}
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
