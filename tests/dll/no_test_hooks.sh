#!/usr/bin/env bash
# The shipped DLL carries no test hook: neither its export table, nor its
# symbol table, nor any text inside it names a "...ForTesting" function. The
# test build of the library (the static archive the white-box tests link) is
# checked to hold them, so the search is known to find them where they are.
#   no_test_hooks.sh OBJDUMP NM DLL ARCHIVE
set -uo pipefail
objdump=$1 nm=$2 dll=$3 archive=$4
pattern='ForTesting'
status=0
fail() { echo "no_test_hooks: $*" >&2; status=1; }

[ -f "$dll" ] || { echo "no_test_hooks: $dll is missing" >&2; exit 1; }
exports=$("$objdump" -p "$dll") || fail "cannot read the export table of $dll"
grep -q 'Export Address Table' <<<"$exports" || fail "no export table in $dll"
if grep -q "$pattern" <<<"$exports"; then
  fail "exported: $(grep "$pattern" <<<"$exports" | head -3)"
fi
symbols=$("$nm" "$dll" 2>/dev/null) || fail "cannot read the symbol table of $dll"
if grep -q "$pattern" <<<"$symbols"; then
  fail "in the symbol table: $(grep "$pattern" <<<"$symbols" | head -3)"
fi
if LC_ALL=C grep -aq "$pattern" "$dll"; then
  fail "named somewhere inside $dll"
fi
if [ -f "$dll.debug" ] && LC_ALL=C grep -aq "$pattern" "$dll.debug"; then
  fail "named in the debug file $dll.debug"
fi
archived=$("$nm" "$archive" 2>/dev/null)
grep -q "$pattern" <<<"$archived" ||
  fail "the test build $archive holds no hook: the search itself is broken"

[ $status = 0 ] && echo "no_test_hooks: $(basename "$dll") exports and holds no test hook"
exit $status
