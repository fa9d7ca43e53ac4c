#!/usr/bin/env bash
# Builds and runs the benchmark under Wine (ZOR_BUILD_DIR as for the build).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/build.sh" >/dev/null
build=${ZOR_BUILD_DIR:-$here/build}
prefix=$build/wineprefix
trap 'bash "$here/tools/wine-harness.sh" stop "$prefix"' EXIT
bash "$here/tools/wine-harness.sh" start "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all
unset http_proxy https_proxy
cd "$build/bin"
/usr/lib/wine/wine64 ./zorbench.exe
