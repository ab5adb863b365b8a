#!/bin/sh
# check-install.sh CMAKE BUILD_DIR
# Installs the build in BUILD_DIR into an empty prefix with `cmake --install`,
# checks that exactly the listed commands and manual pages are there, and runs
# the pack round trip from the prefix (through the emulator of a cross build:
# see run_folder).
set -eu
check_name=check-install
. "$(dirname -- "$0")/tree-checks.sh"
[ $# -eq 2 ] || { echo "usage: $0 CMAKE BUILD_DIR" >&2; exit 2; }
cmake=$1
build=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/typotrip-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }
check_tree "$work/prefix" "$build/typotrip-installed-files.txt" "$work"
echo "$check_name: the install holds every listed file and nothing else"

programs=$(run_folder "$work/prefix/bin" "$work/run")
round_trip "$programs" "$work/trip"
