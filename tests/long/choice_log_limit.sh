#!/usr/bin/env bash
# choice_log_limit.sh BIN_DIR DEADLINE
#
# typo-pack at the exact limit of the choice log. A text of 4294967296
# hyphens holds 4294967295 digraphs, overlapping, each typed as such: it is
# packed, and PACKED is the text, as many '0' entries and the length field
# FF FF FF FF, compared as it streams out of a FIFO. One hyphen more is one
# entry too many: status 4, the old destination stays, and nothing is left
# beside it or in TMPDIR. The text comes through a pipe, never from the disk;
# the choice log spills into TMPDIR, 4 GiB. Each run of typo-pack is killed
# after DEADLINE seconds. When the programs are built for another machine,
# TYPOTRIP_EMULATOR holds the words that run them.
set -u
read -r -a emulator <<<"${TYPOTRIP_EMULATOR:-}"

bin_dir=$1
deadline=$2
limit=4294967295

work=$(mktemp -d "${TMPDIR:-/tmp}/typotrip-limit-XXXXXX") || exit 1
checker=
cleanup() {
  [ -n "$checker" ] && kill "$checker" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/tmp" "$work/dest" || exit 1

hyphens() { head -c "$1" /dev/zero | tr '\0' '-'; }
zeros() { head -c "$1" /dev/zero | tr '\0' '0'; }
# typo-pack - DESTINATION on `count` hyphens, with TMPDIR of its own; sets
# status and prints the time it took.
pack() {
  local count=$1 destination=$2 started
  started=$(date +%s%N)
  hyphens "$count" | TMPDIR="$work/tmp" timeout --kill-after=5 "$deadline" \
    "${emulator[@]}" "$bin_dir/typo-pack" - "$destination" 2>"$work/errors"
  status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "typo-pack: did not end within $deadline s; killed" >&2
  fi
  echo "typo-pack: $count hyphens in $(( ($(date +%s%N) - started) / 1000000 )) ms, status $status"
}
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

# 4294967295 entries: accepted.
mkfifo "$work/packed" || exit 1
{ hyphens $(( limit + 1 )); zeros "$limit"; printf '\377\377\377\377'; } | cmp - "$work/packed" >"$work/compared" 2>&1 &
checker=$!
pack $(( limit + 1 )) "$work/packed"
[ "$status" -eq 0 ] || fail "$limit entries: status $status: $(cat "$work/errors")"
if [ "$status" -eq 0 ]; then
  wait "$checker" || fail "$limit entries: PACKED is not as expected: $(cat "$work/compared")"
else
  kill "$checker" 2>/dev/null
  wait "$checker"
fi
checker=
[ -z "$(ls -A "$work/tmp")" ] || fail "$limit entries: left in TMPDIR: $(ls -A "$work/tmp")"

# 4294967296 entries: refused, and a regular destination is not replaced.
old="the old packed file"
printf '%s' "$old" >"$work/dest/packed"
pack $(( limit + 2 )) "$work/dest/packed"
[ "$status" -eq 4 ] || fail "$(( limit + 1 )) entries: status $status, not 4"
grep -q "more than 4294967295 entries" "$work/errors" || fail "$(( limit + 1 )) entries: message: $(cat "$work/errors")"
# Compared by cmp: a wrong destination may hold gigabytes.
printf '%s' "$old" | cmp -s - "$work/dest/packed" || fail "$(( limit + 1 )) entries: the destination changed"
[ "$(ls -A "$work/dest")" = packed ] || fail "$(( limit + 1 )) entries: left beside it: $(ls -A "$work/dest")"
[ -z "$(ls -A "$work/tmp")" ] || fail "$(( limit + 1 )) entries: left in TMPDIR: $(ls -A "$work/tmp")"

if [ "$failed" -eq 0 ]; then echo "choice log limit: passed"; else echo "choice log limit: FAILED"; fi
exit "$failed"
