#!/usr/bin/env bash
# Prints each test that the last CTest run of a build folder skipped, with the
# reason it gave (GTEST_SKIP's message), after CTest's own summary, which names
# the skipped tests but not why: a case that skips for want of a file or a
# device otherwise passes unseen.
# Usage: print-skipped-tests.sh <build folder>
set -euo pipefail

log="${1:?build folder}/Testing/Temporary/LastTest.log"
[[ -f "$log" ]] || exit 0

awk '
  # "12/345 Test: Suite.Case" opens the record of one test.
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); reason = ""; inside = 0; next }
  # GoogleTest writes "file:line: Skipped", then the message, then the
  # "[  SKIPPED ] Suite.Case (n ms)" line.
  /: Skipped$/ { inside = 1; next }
  /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
    if (inside) {
      lines[++count] = "  " name ": " (reason == "" ? "(no reason given)" : reason)
      inside = 0
    }
    next
  }
  inside && NF { reason = (reason == "" ? $0 : reason " / " $0) }
  END {
    if (count == 0) exit
    print ""
    print "Skipped tests, with their reasons:"
    for (i = 1; i <= count; ++i) print lines[i]
  }
' "$log"
