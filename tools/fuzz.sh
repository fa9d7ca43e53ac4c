#!/usr/bin/env bash
# Fuzzes the pure parsers of everything that comes from outside (reply lines
# and sections, the configuration file's content, server addresses, the pair
# and list forms, the log-line forms) natively, with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   bash tools/fuzz.sh                 # build, replay the kept inputs, 15 s per target
#   bash tools/fuzz.sh --seconds 3600  # a long run: an hour per target
#   bash tools/fuzz.sh --replay        # build and replay the kept inputs only
#   bash tools/fuzz.sh --only url      # one target (fuzz_url.cpp)
#
# Seeds are in tests/fuzz/corpus/<target>/ (taken from the tests' fixtures);
# a run's new corpus entries go to build-fuzz/corpus/<target>/. An input that
# ever broke a target is kept in tests/fuzz/crashes/<target>/ and replayed on
# every run, so it stays fixed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
seconds=15
replay_only=0
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --replay) replay_only=1; shift ;;
    --only) only=$2; shift 2 ;;
    *) echo "usage: $0 [--seconds N] [--replay] [--only TARGET]" >&2; exit 2 ;;
  esac
done
out=${ZOR_FUZZ_DIR:-$here/build-fuzz}
mkdir -p "$out"
cxx=${ZOR_FUZZ_CXX:-clang++}
flags=(-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I src/lib -I include -I tests/fuzz)

# The library files each target needs (all of them pure).
declare -A sources=(
  [url]="src/lib/foundation/ZORStringUtil.cpp"
  [pair]="src/lib/foundation/ZORStringUtil.cpp"
  [config_file]="src/lib/core/config/ZORConfigFileText.cpp src/lib/foundation/ZORStringUtil.cpp src/lib/foundation/ZORCryptoUtil.cpp tests/fuzz/fuzz_random_stub.cpp"
  [event_line]="src/lib/core/events/ZOREventLine.cpp src/lib/foundation/ZORStringUtil.cpp"
)
if [ -f src/lib/comm/messages/ZORMessageText.cpp ] && [ -f tests/fuzz/fuzz_reply.cpp ]; then
  sources[reply]="src/lib/comm/messages/ZORMessageText.cpp src/lib/clientdata/ZORProtocolText.cpp src/lib/foundation/ZOROptionalString.cpp src/lib/foundation/ZORStringUtil.cpp src/lib/foundation/ZORCryptoUtil.cpp tests/fuzz/fuzz_random_stub.cpp"
fi
libs=(-lmbedcrypto)

passed=0
failed=0
for target in $(printf '%s\n' "${!sources[@]}" | sort); do
  [ -n "$only" ] && [ "$only" != "$target" ] && continue
  bin="$out/fuzz_$target"
  # shellcheck disable=SC2086
  "$cxx" "${flags[@]}" "tests/fuzz/fuzz_$target.cpp" ${sources[$target]} "${libs[@]}" -o "$bin"
  ok=1
  crashes="tests/fuzz/crashes/$target"
  if [ -d "$crashes" ] && [ -n "$(ls -A "$crashes")" ]; then
    "$bin" "$crashes"/* >"$out/replay_$target.log" 2>&1 || { ok=0; echo "fuzz: $target fails on a kept input (see $out/replay_$target.log)" >&2; }
  fi
  if [ $ok = 1 ] && [ $replay_only = 0 ]; then
    corpus="$out/corpus/$target"
    mkdir -p "$corpus" "$out/artifacts/$target"
    seeds=()
    [ -d "tests/fuzz/corpus/$target" ] && seeds=("tests/fuzz/corpus/$target")
    if ! "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
          -artifact_prefix="$out/artifacts/$target/" "$corpus" "${seeds[@]}" \
          >"$out/run_$target.log" 2>&1; then
      ok=0
      echo "fuzz: $target broke; the input is in $out/artifacts/$target/ (log $out/run_$target.log)." >&2
      echo "fuzz: once fixed, keep it: cp $out/artifacts/$target/* $crashes/" >&2
    fi
  fi
  if [ $ok = 1 ]; then passed=$((passed + 1)); echo "fuzz: $target ok"; else failed=$((failed + 1)); fi
done
echo "fuzz: $passed passed, $failed failed"
[ $failed = 0 ]
