#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/setup.sh"
bash "$here/tools/check-pure.sh"
# The files a branch changed since main keep the tree's format.
format_base=${ZOR_FORMAT_BASE:-main}
if git -C "$here" rev-parse --verify -q "$format_base^{commit}" >/dev/null 2>&1; then
  bash "$here/tools/check-format.sh" "$format_base"
fi
bash "$here/tools/fuzz.sh" --seconds "${ZOR_FUZZ_SECONDS:-10}"
bash "$here/tools/build.sh"
build=${ZOR_BUILD_DIR:-$here/build}
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
