#!/usr/bin/env bash
# A failed npm install of the test servers says what failed and how to mend
# it: npm's own error, the folder, the command to run again. Runs the real
# script in a copy of its tree with npm and dpkg-query stood in for.
set -euo pipefail
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/webclient/tests/servers" "$work/bin"
cp "$src/scripts/install-deps.sh" "$work/scripts/"
echo '{}' >"$work/webclient/tests/servers/package-lock.json"
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
printf 'install ok installed'
STUB
cat >"$work/bin/npm" <<'STUB'
#!/bin/sh
if [ "$1" = config ]; then echo https://registry.npmjs.org/; exit 0; fi
echo "npm ERR! code UNABLE_TO_GET_ISSUER_CERT_LOCALLY" >&2
echo "npm ERR! request to https://registry.npmjs.org/pouchdb-server failed" >&2
exit 1
STUB
chmod +x "$work/bin/dpkg-query" "$work/bin/npm"
set +e
out="$(PATH="$work/bin:$PATH" "$work/scripts/install-deps.sh" 2>&1)"
status=$?
set -e
fail() { echo "FAIL: $1"; echo "--- output:"; echo "$out"; exit 1; }
[[ $status -ne 0 ]] || fail "the script succeeded although npm failed"
grep -q "UNABLE_TO_GET_ISSUER_CERT_LOCALLY" <<<"$out" || fail "npm's own error is not shown"
grep -qF "$work/webclient/tests/servers" <<<"$out" || fail "the folder is not named"
grep -q "make deps" <<<"$out" || fail "the command to run again is not named"
echo "ok"
