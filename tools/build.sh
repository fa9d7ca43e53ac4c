#!/usr/bin/env bash
# Configures and builds the project in ${ZOR_BUILD_DIR:-build}.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ZOR_BUILD_DIR:-$here/build}
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake -S "$here" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
  -DZOR_WERROR=$werror >/dev/null
cmake --build "$build" -j"$(nproc)"
