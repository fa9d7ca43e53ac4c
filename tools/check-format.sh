#!/usr/bin/env bash
# Checks that the C and C++ files changed since a base revision are formatted
# as .clang-format says; the tree itself is formatted in one commit of its own.
#   tools/check-format.sh [BASE]   (default: main)
# Files changed in the working tree and the index count too. Prints each file
# that is not formatted and exits 1; exits 0 when all are (or none changed).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
base=${1:-main}
formatter=${CLANG_FORMAT:-}
if [ -z "$formatter" ]; then
  for candidate in clang-format clang-format-14; do
    if command -v "$candidate" >/dev/null; then formatter=$candidate; break; fi
  done
fi
[ -n "$formatter" ] || { echo "check-format: clang-format is not installed (tools/setup.sh installs it)" >&2; exit 2; }
git rev-parse --verify -q "$base^{commit}" >/dev/null ||
  { echo "check-format: no revision '$base'" >&2; exit 2; }

mapfile -t files < <(
  { git diff --name-only --diff-filter=ACMR "$(git merge-base "$base" HEAD)" -- ;
    git diff --name-only --diff-filter=ACMR --cached -- ;
    git ls-files --others --exclude-standard -- ; } |
  grep -E '\.(c|cc|cpp|h|hpp)$' | sort -u)

status=0
checked=0
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  checked=$((checked + 1))
  if ! "$formatter" --style=file --dry-run -Werror "$f" >/dev/null 2>&1; then
    echo "check-format: $f is not formatted (run: $formatter -i --style=file $f)" >&2
    status=1
  fi
done
[ $status = 0 ] && echo "check-format: $checked changed file(s) formatted"
exit $status
