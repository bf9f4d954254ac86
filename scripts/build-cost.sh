#!/usr/bin/env bash
# Cost of a cold build: configures and builds the tree (what `make` builds, with
# the same build type) in a temporary folder with ccache off, then prints the
# CPU seconds (user + system, every compiler and linker process included), the
# lines of code and the CPU seconds per thousand lines, so the cost can be
# followed from one change to the next.
#
#   scripts/build-cost.sh [source-tree] [jobs]
#
# The source tree defaults to the one holding this script; any checkout works,
# so an older commit is measured the same way (git worktree add /tmp/x <commit>).
set -euo pipefail

SRC=$(cd "${1:-$(dirname "$0")/..}" && pwd)
JOBS=${2:-4}
BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ox-build-cost.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

export CCACHE_DISABLE=1

# Lines of every C++ source and header the repository tracks; test code is
# what lives in tests/, testsupport/, bench/ and fuzz/ folders.
count_lines() {
    (cd "$SRC" && git ls-files -z -- '*.cpp' '*.h' | xargs -0 cat | wc -l)
}
count_test_lines() {
    (cd "$SRC" && git ls-files -z -- '*.cpp' '*.h' |
        grep -zE '(^|/)(tests|testsupport|bench|fuzz)/' | xargs -0 -r cat | wc -l)
}

# bash's `time` keyword sums the CPU of every waited-for descendant.
TIMEFORMAT='%3U %3S'
configure_cpu=$({ time cmake -S "$SRC" -B "$WORK" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
    >"$WORK.configure.log" 2>&1; } 2>&1) || { cat "$WORK.configure.log"; rm -f "$WORK.configure.log"; exit 1; }
rm -f "$WORK.configure.log"
build_cpu=$({ time cmake --build "$WORK" -j "$JOBS" >"$WORK/build.log" 2>&1; } 2>&1) ||
    { tail -50 "$WORK/build.log"; exit 1; }

all_lines=$(count_lines)
test_lines=$(count_test_lines)
read -r user sys <<<"$build_cpu"
# Share of the build steps' summed durations spent on test, test-support,
# benchmark and fuzz objects and programs (ninja logs each step's span).
test_share=$(awk -F'\t' '!/^#/ { d = $2 - $1; all += d; if ($4 ~ /(^|\/)(tests|testsupport|bench|fuzz)(\/|$)|_test|[Tt]est[A-Z_]|bench_|fuzz_/) tst += d }
    END { if (all > 0) printf "%.0f", 100 * tst / all; else print "?" }' "$WORK/.ninja_log")
read -r cuser csys <<<"$configure_cpu"

awk -v u="$user" -v s="$sys" -v cu="$cuser" -v cs="$csys" -v all="$all_lines" -v tst="$test_lines" \
    -v src="$SRC" -v type="$BUILD_TYPE" -v share="$test_share" 'BEGIN {
    cpu = u + s
    printf "tree:              %s (%s)\n", src, type
    printf "configure CPU:     %.1f s\n", cu + cs
    printf "build CPU:         %.1f s (user %.1f, system %.1f)\n", cpu, u, s
    printf "lines of code:     %d (library %d, tests/benchmarks %d)\n", all, all - tst, tst
    printf "CPU s per 1k lines: %.2f\n", cpu / (all / 1000)
    printf "test share:        %s%% of the build steps'"'"' time\n", share
}'
