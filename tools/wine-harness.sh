#!/usr/bin/env bash
# Starts or stops the persistent wineserver of a private prefix for the tests.
# Wine's service processes must not inherit the caller's output pipe (CTest
# would wait for them), so every stream goes to /dev/null.
set -u
action=$1
prefix=$2
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree="
unset DISPLAY http_proxy https_proxy
case "$action" in
  start)
    mkdir -p "$prefix"
    wineserver -p </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine64 cmd /c exit 0 </dev/null >/dev/null 2>&1 || { echo "wine does not start programs" >&2; exit 1; }
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1
    exit 0
    ;;
  *) echo "usage: $0 start|stop PREFIX" >&2; exit 2 ;;
esac
