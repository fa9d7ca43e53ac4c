#!/usr/bin/env bash
# Runs the two sample hosts (C and C++) through a first run of an
# installation under Wine, each from an empty configuration directory,
# against the collection server started here on loopback: each registers,
# receives its first settings and an in-app message, reports a session,
# events and an exception, checks for a waiting message, tests the
# connection and stops with a final sync that uploads its logs. Then prints
# an account of what the server received and decoded. Everything started
# here is stopped on exit, also when a step fails. Run after tools/build.sh;
# ZOR_BUILD_DIR as for the build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${WINEPREFIX:-}" ]; then
    exec bash "$here/tools/wine-run.sh" bash "$here/examples/run_session_hosts.sh"
fi

work=$(mktemp -d)
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

python3 "$here/tools/collection-server/zor_collection_server.py" \
    --ready-file "$work/ready.json" --records "$work/records.jsonl" --max-lifetime 600 \
    >"$work/server.log" 2>&1 &
for _ in $(seq 100); do
    [ -s "$work/ready.json" ] && break
    sleep 0.1
done
if [ ! -s "$work/ready.json" ]; then
    echo "the collection server did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
fi
port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["http"])' "$work/ready.json")
server_pid=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["pid"])' "$work/ready.json")
address="127.0.0.1:$port"
echo "collection server on $address"

# What the server says to this installation: first settings and a welcome
# message with the registration, a newer setting with every sync, and one
# message waiting for the host's own check.
control() {  # path json
    python3 - "http://$address/control/$1" "$2" <<'PY'
import sys, urllib.request
request = urllib.request.Request(sys.argv[1], data=sys.argv[2].encode(),
                                 headers={"Content-Type": "application/json"})
urllib.request.urlopen(request, timeout=10).read()
PY
}
control defaults '{"type": "newreg", "reply": {"config": {"CONFIGVERSION": "demo-1", "AUTOSYNCTIMETHRESHOLD": "30", "MESSAGETIMETHRESHOLD": "0"}, "hailnote": {"DIMENSIONS": "40%x30%", "SCREENPOSITION": "5", "MESSAGECONTENT": "http://127.0.0.1/welcome.html"}}}'
control defaults '{"type": "sync", "reply": {"config": {"CONFIGVERSION": "demo-2", "FEATLISTLIMIT": "5000"}}}'
control defaults '{"type": "msgcheck", "reply": {"count": 1, "msgtype": 0, "message": "Release notes for 2.1 are ready"}}'

run() {  # host application-name directory
    rm -rf "$3" && mkdir -p "$3"
    echo "=== $1 (first run, empty configuration directory)"
    /usr/lib/wine/wine64 "./$1.exe" "$3" "$address"
}
status=0
run session_host SampleApp sample_c || status=1
run session_host_cpp SampleAppCpp sample_cpp || status=1

python3 "$here/tools/print_server_records.py" "$work/records.jsonl" \
    "SampleApp=$PWD/sample_c" "SampleAppCpp=$PWD/sample_cpp" || status=1
exit $status
