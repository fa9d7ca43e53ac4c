#!/usr/bin/env bash
# Builds and runs the benchmark under Wine (ZOR_BUILD_DIR as for the build).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/build.sh" >/dev/null
bash "$here/tools/wine-run.sh" /usr/lib/wine/wine64 ./zorbench.exe
