#!/bin/sh
# check-man-examples.sh BIN_DIR PAGE...
# Runs the EXAMPLES of every page with the commands in BIN_DIR. In the example
# blocks (.EX to .EE) a line that starts with "$ " is a command, run by sh in
# a fresh folder for each page; the lines that follow it are what it prints
# on standard output and standard error, and must be exactly that. Skipped
# when the programs in BIN_DIR are built for another machine.
set -eu
check_name=check-man-examples
. "$(dirname -- "$0")/tree-checks.sh"
[ $# -gt 1 ] || { echo "usage: $0 BIN_DIR PAGE..." >&2; exit 2; }
bin=$(CDPATH='' cd -- "$1" && pwd)
shift
for command in $TYPOTRIP_COMMANDS; do
    [ -x "$bin/$command" ] || { echo "$check_name: $command is not in $bin" >&2; exit 1; }
done
programs_start_here || { echo "$check_name: skipped, the programs are built for another machine"; exit "$SKIP_STATUS"; }

# The roff escapes that the examples use, and what a terminal shows for them.
lq=$(printf '\342\200\234') rq=$(printf '\342\200\235') oq=$(printf '\342\200\230') cq=$(printf '\342\200\231')
en=$(printf '\342\200\223') em=$(printf '\342\200\224')
as_shown() {
    sed -e '/^\.E[XE]$/d' \
        -e "s/\\\\(aq/'/g" -e 's/\\(ga/`/g' -e 's/\\(dq/"/g' \
        -e "s/\\\\(lq/$lq/g" -e "s/\\\\(rq/$rq/g" -e "s/\\\\(oq/$oq/g" -e "s/\\\\(cq/$cq/g" \
        -e "s/\\\\(en/$en/g" -e "s/\\\\(em/$em/g" -e 's/\\-/-/g' -e 's/\\e/\\/g'
}

work=$(mktemp -d "${TMPDIR:-/tmp}/typotrip-examples.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
for page in "$@"; do
    name=${page##*/}
    folder=$work/$name
    mkdir "$folder"
    sed -n '/^\.EX$/,/^\.EE$/p' "$page" | as_shown >"$folder.example"
    : >"$folder.expected"
    : >"$folder.printed"
    while IFS= read -r line; do
        case $line in
        '$ '*) (cd "$folder" && PATH="$bin:$PATH" sh -c "${line#??}") </dev/null >>"$folder.printed" 2>&1 || true ;;
        *) printf '%s\n' "$line" >>"$folder.expected" ;;
        esac
    done <"$folder.example"
    if ! cmp -s "$folder.expected" "$folder.printed"; then
        printf '%s: the examples of %s print otherwise (- page, + printed):\n' "$check_name" "$name" >&2
        diff -u "$folder.expected" "$folder.printed" | tail -n +3 >&2 || true
        status=1
    fi
done
[ "$status" -ne 0 ] || echo "$check_name: the examples of $# pages print what they show"
exit "$status"
