#!/bin/sh
# Fails when a shared library exports internals: everything in an `impl`
# namespace belongs in a detail/ folder and stays hidden.
# usage: check-exports.sh <library.so>...
status=0
for library in "$@"; do
    leaked=$(nm -DC --defined-only "$library" | grep 'impl::')
    if [ -n "$leaked" ]; then
        echo "$library exports internals:"
        echo "$leaked"
        status=1
    fi
done
exit $status
