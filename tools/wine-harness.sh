#!/usr/bin/env bash
# Starts or stops the persistent wineserver of a private prefix for the tests,
# with the Xvfb server that window tests draw on, or runs a program under Wine
# on that Xvfb server.
#   wine-harness.sh start PREFIX | stop PREFIX | run PREFIX PROGRAM [ARGS...]
# Wine's service processes must not inherit the caller's output pipe (CTest
# would wait for them), so every stream goes to /dev/null.
#
# The prefix is booted with DISPLAY pointing at the Xvfb server (a prefix
# booted without a display gets no windows); the server's display number is
# kept in PREFIX.display and its process id in PREFIX.xvfb-pid. Other tests
# run without DISPLAY, as before.
set -u
action=$1
prefix=$2
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree="
unset DISPLAY http_proxy https_proxy
display_file=$prefix.display
pid_file=$prefix.xvfb-pid
# The fixed screen of the window tests.
screen=${ZOR_XVFB_SCREEN:-1280x1024x24}

stop_xvfb() {
  if [ -s "$pid_file" ]; then
    pid=$(cat "$pid_file")
    if grep -q Xvfb "/proc/$pid/cmdline" 2>/dev/null; then
      kill "$pid" 2>/dev/null
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
  fi
  rm -f "$pid_file" "$display_file"
}

start_xvfb() {
  stop_xvfb
  command -v Xvfb >/dev/null || { echo "wine-harness: no Xvfb, window tests will skip" >&2; return 0; }
  # Xvfb picks a free display number and writes it to descriptor 3.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$display_file.tmp" </dev/null >/dev/null 2>&1 &
  echo $! > "$pid_file"
  for _ in $(seq 100); do
    if [ -s "$display_file.tmp" ]; then
      tr -dc 0-9 < "$display_file.tmp" > "$display_file"
      rm -f "$display_file.tmp"
      return 0
    fi
    sleep 0.1
  done
  echo "wine-harness: Xvfb did not start, window tests will skip" >&2
  rm -f "$display_file.tmp"
  stop_xvfb
}

case "$action" in
  start)
    fresh=0
    [ -f "$prefix/system.reg" ] || fresh=1
    mkdir -p "$prefix"
    # A wineserver left over from an interrupted run would keep its old
    # desktop.
    wineserver -k </dev/null >/dev/null 2>&1
    start_xvfb
    [ -s "$display_file" ] && export DISPLAY=:$(cat "$display_file")
    wineserver -p </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1
    if [ $fresh = 1 ]; then
      # The service manager of a new prefix started before the prefix had its
      # services: RpcSs (which the web-browser control needs) would not
      # start until the next boot.
      wineserver -k </dev/null >/dev/null 2>&1
      wineserver -w </dev/null >/dev/null 2>&1
      wineserver -p </dev/null >/dev/null 2>&1
      /usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1
    fi
    # Xvfb has no window manager: Wine would wait 2 s for one on every shown
    # window that it destroys, unless it manages the windows itself.
    /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine64 cmd /c exit 0 </dev/null >/dev/null 2>&1 || { echo "wine does not start programs" >&2; exit 1; }
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1
    stop_xvfb
    exit 0
    ;;
  run)
    shift 2
    [ -s "$display_file" ] && export DISPLAY=:$(cat "$display_file")
    exec /usr/lib/wine/wine64 "$@"
    ;;
  *) echo "usage: $0 start|stop PREFIX | run PREFIX PROGRAM [ARGS...]" >&2; exit 2 ;;
esac
