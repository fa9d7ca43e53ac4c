#!/usr/bin/env bash
# Installs what is needed, builds, and runs the sample hosts (C and C++) under
# Wine: each writes a registered configuration, runs a whole session and prints
# every call's result and the log lines written.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/setup.sh"
bash "$here/tools/build.sh" >/dev/null
bash "$here/examples/run_session_hosts.sh"
