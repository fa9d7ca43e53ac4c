#!/usr/bin/env bash
# Installs what is needed, builds, and runs the sample hosts (C and C++) under
# Wine against the collection server started on loopback: each writes a
# registered configuration, runs a whole session, syncs and uploads its events,
# and prints every call's result; then the server's records are printed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/setup.sh"
bash "$here/tools/build.sh" >/dev/null
bash "$here/examples/run_session_hosts.sh"
