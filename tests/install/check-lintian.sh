#!/bin/sh
# check-lintian.sh BUILD_DIR CPACK [LINTIAN]
# Makes the Debian package of the build in BUILD_DIR with `cpack -G DEB` and
# has lintian check it: any error or warning fails. Exits with 77 (skipped)
# when the build found no lintian (LINTIAN empty or absent).
set -eu
check_name=check-lintian
. "$(dirname -- "$0")/tree-checks.sh"
[ $# -eq 2 ] || [ $# -eq 3 ] || { echo "usage: $0 BUILD_DIR CPACK [LINTIAN]" >&2; exit 2; }
build=$(CDPATH='' cd -- "$1" && pwd)
cpack=$2
lintian=${3:-}
[ -n "$lintian" ] || { echo "$check_name: skipped, the build found no lintian"; exit "$SKIP_STATUS"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/typotrip-lintian.XXXXXX")
trap 'rm -rf "$work"' EXIT
make_deb "$build" "$cpack" "$work"
# Tags of every level are shown; errors and warnings fail. lintian leaves
# files in its TMPDIR: it gets the scratch folder, removed at the end.
TMPDIR=$work "$lintian" --fail-on error,warning --info --display-info --pedantic "$deb" ||
    fail "lintian finds errors or warnings in ${deb##*/}"
echo "$check_name: lintian finds no error and no warning"
