#!/usr/bin/env bash
# The pure parts of the library (text forms, encodings, digests, file contents,
# protocol lines) take text and return values: no windows.h, no locks, no file
# calls. This check compiles each of them with the native compiler, so they stay
# ready for native fuzzing and unit builds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
deps=${ZOR_DEPS_DIR:-/opt/zor-deps}
mapfile -t files < <(find src/lib \( -name '*Text.cpp' -o -name '*Rules.cpp' -o -name 'ZOREventLine.cpp' \
  -o -name 'ZORStringUtil.cpp' -o -name 'ZORCryptoUtil.cpp' -o -name 'ZORAesCfb8.cpp' \
  -o -name 'ZORCompression.cpp' -o -name 'ZORCreateConfigArgs.cpp' \
  -o -name 'ZORHTTPConnectionBase.cpp' \) | sort)
status=0
for f in "${files[@]}"; do
  if grep -nE '#include *[<"](windows|winbase|winreg|objbase|wbemidl)\.h[>"]|ZORMutex|ZORFileUtil\.h' "$f" >/dev/null; then
    echo "check-pure: $f includes platform, lock or file headers" >&2; status=1
  fi
  if ! g++ -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I src/lib -I include -I "$deps/mbedtls/include" "$f"; then
    echo "check-pure: $f does not build natively" >&2; status=1
  fi
done
[ $status = 0 ] && echo "check-pure: ${#files[@]} pure files build natively"
exit $status
