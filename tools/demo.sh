#!/usr/bin/env bash
# Installs what is needed, builds, and runs the sample host under Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/setup.sh"
bash "$here/tools/build.sh" >/dev/null
build=${ZOR_BUILD_DIR:-$here/build}
prefix=$build/wineprefix
trap 'bash "$here/tools/wine-harness.sh" stop "$prefix"' EXIT
bash "$here/tools/wine-harness.sh" start "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all
unset http_proxy https_proxy
cd "$build/bin"
# The sample host; the foundation demo until the exported interface exists.
demo=${ZOR_DEMO:-hello_host}
[ -f "$demo.exe" ] || demo=foundation_demo
/usr/lib/wine/wine64 ./$demo.exe "$@"
