#!/bin/sh
# check-man-pages.sh PAGE...
# Renders every page with groff's man macros and every warning turned on,
# for groff's default device and for a UTF-8 terminal as man(1) shows it, and
# fails on any diagnostic or a failed run. Every page must also have the
# sections a page of typotrip has.
set -eu
check_name=check-man-pages
. "$(dirname -- "$0")/tree-checks.sh"
[ $# -gt 0 ] || { echo "usage: $0 PAGE..." >&2; exit 2; }
command -v groff >/dev/null || { echo "$check_name: skipped, groff is not installed"; exit "$SKIP_STATUS"; }

sections='NAME|SYNOPSIS|DESCRIPTION|EXIT STATUS|EXAMPLES|SEE ALSO'
status=0
for page in "$@"; do
    for device in -Tps -Tutf8; do
        rc=0
        messages=$(groff -man -ww -z "$device" "$page" 2>&1) || rc=$?
        if [ "$rc" -ne 0 ] || [ -n "$messages" ]; then
            printf '%s: %s (%s, status %s):\n%s\n' "$check_name" "$page" "$device" "$rc" "$messages" >&2
            status=1
        fi
    done
    old_ifs=$IFS
    IFS='|'
    for section in $sections; do
        grep -qxF ".SH $section" "$page" || { printf '%s: %s has no %s section\n' "$check_name" "$page" "$section" >&2; status=1; }
    done
    IFS=$old_ifs
done
[ "$status" -ne 0 ] || echo "$check_name: $# pages render without a warning"
exit "$status"
