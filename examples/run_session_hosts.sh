#!/usr/bin/env bash
# Runs the two sample hosts (C and C++) through a whole session under Wine,
# each on a configuration directory that tools/zor_write_config.exe has made
# registered, against the collection server started here on loopback; then
# prints what the server received and decoded. Run after tools/build.sh;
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

run() {  # host application-name directory
    rm -rf "$3" && mkdir -p "$3"
    /usr/lib/wine/wine64 ./zor_write_config.exe "$3" 0123456789 "$2" SAMPLECLIENT1 \
        FEATLISTLIMIT=100000 FILESIZETHRESHOLD=100000 >/dev/null
    echo "=== $1"
    /usr/lib/wine/wine64 "./$1.exe" "$3" "$address"
}
status=0
run session_host SampleApp sample_c || status=1
run session_host_cpp SampleAppCpp sample_cpp || status=1

echo "=== what the collection server received"
python3 "$here/tools/print_server_records.py" "$work/records.jsonl" || status=1
exit $status
