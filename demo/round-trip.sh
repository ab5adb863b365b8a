#!/bin/sh
# round-trip.sh BIN_DIR TEXT WORK_DIR
# Sends TEXT through its ASCII form and back with the programs in BIN_DIR,
# printing each step, and fails unless the result is TEXT byte for byte.
set -eu
[ $# -eq 3 ] || { echo "usage: $0 BIN_DIR TEXT WORK_DIR" >&2; exit 1; }
bin=$1
text=$2
work=$3
mkdir -p "$work"

size() { wc -c <"$1" | tr -d ' '; }
run() {
    output=$1
    program=$2
    shift 2
    "$bin/$program" "$@" || { echo "$program failed with status $?" >&2; exit 1; }
    printf '  %-52s -> %s bytes\n' "$program $*" "$(size "$output")"
}

echo "Round trip of $text ($(size "$text") bytes):"
cd "$work"
cp "$text" text
run ascii typo-ascii text ascii
run origin typo-origins text origin
run backward digraph-log ascii backward
run choice log-project origin backward choice
run restored typo-restore ascii backward choice restored
echo "Choice log: $(size choice) bytes, $(tr -cd 1 <choice | wc -c | tr -d ' ') of them typographic"
same() {
    if cmp -s text "$1"; then
        echo "$2 is byte-for-byte identical to the original."
    else
        echo "$2 DIFFERS from the original:" >&2
        cmp text "$1" >&2 || true
        exit 1
    fi
}
same restored "Restored text"

echo "The same trip in one file:"
run packed typo-pack text packed
run unpacked typo-unpack packed unpacked
same unpacked "Unpacked text"

echo "An edit of the ASCII form, and the typography put back:"
sed 's/e/E/g' ascii >edited
run reapplied typo-reapply packed edited reapplied
sed 's/e/E/g' text >text-edited
if cmp -s text-edited reapplied; then
    echo "Reapplied text is the original with the same edit, byte for byte."
else
    echo "Reapplied text DIFFERS from the edited original:" >&2
    cmp text-edited reapplied >&2 || true
    exit 1
fi
