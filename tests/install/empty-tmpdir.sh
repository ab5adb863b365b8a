#!/bin/sh
# empty-tmpdir.sh FOLDER COMMAND [ARGUMENT...]
# Runs COMMAND with TMPDIR set to FOLDER, made new and empty, and fails when
# the command left anything there: no check may leave files in TMPDIR.
set -eu
[ $# -gt 1 ] || { echo "usage: $0 FOLDER COMMAND [ARGUMENT...]" >&2; exit 2; }
folder=$1
shift
rm -rf "$folder"
mkdir -p "$folder"
status=0
TMPDIR=$folder "$@" || status=$?
left=$(ls -A "$folder")
rm -rf "$folder"
if [ -n "$left" ]; then
    printf 'left in TMPDIR: %s\n' "$left" >&2
    exit 1
fi
exit "$status"
