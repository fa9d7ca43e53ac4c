#!/usr/bin/env bash
# Runs the two sample hosts (C and C++) through a whole session under Wine,
# each on a configuration directory that tools/zor_write_config.exe has made
# registered. Run after tools/build.sh; ZOR_BUILD_DIR as for the build.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${WINEPREFIX:-}" ]; then
    exec bash "$here/tools/wine-run.sh" bash "$here/examples/run_session_hosts.sh"
fi
run() {  # host application-name directory
    rm -rf "$3" && mkdir -p "$3"
    /usr/lib/wine/wine64 ./zor_write_config.exe "$3" 0123456789 "$2" SAMPLECLIENT1 \
        FEATLISTLIMIT=100000 FILESIZETHRESHOLD=100000 >/dev/null
    echo "=== $1"
    /usr/lib/wine/wine64 "./$1.exe" "$3"
}
run session_host SampleApp sample_c
run session_host_cpp SampleAppCpp sample_cpp
