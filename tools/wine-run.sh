#!/usr/bin/env bash
# Runs a command in build/bin (or $ZOR_BUILD_DIR/bin) with the build's private
# Wine prefix and a persistent wineserver, stopped again afterwards.
#   tools/wine-run.sh COMMAND [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ZOR_BUILD_DIR:-$here/build}
prefix=$build/wineprefix
trap 'bash "$here/tools/wine-harness.sh" stop "$prefix"' EXIT
bash "$here/tools/wine-harness.sh" start "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all
# Windows (the message window of the sample hosts) go to the harness's Xvfb.
[ -s "$prefix.display" ] && export DISPLAY=:$(cat "$prefix.display")
unset http_proxy https_proxy
cd "$build/bin"
"$@"
