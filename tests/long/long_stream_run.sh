#!/usr/bin/env bash
# long_stream_run.sh TOOL BIN_DIR PROGRAM WRAP DEADLINE
#
# Runs PROGRAM (digraph-log, typo-origins, typo-restore, typo-pack or
# typo-unpack) over the periodic streams of long_stream, each input fed
# through a FIFO by a generator and the output compared as it streams out by a
# checker on another FIFO. WRAP is the
# position at which the anchored en dash crosses; with 4294967296 the
# program's 32-bit position counters wrap in the middle of it. Passes when the
# program, every generator and the checker all succeed. When the programs are
# built for another machine, TYPOTRIP_EMULATOR holds the words that run them.
# A program still running after DEADLINE seconds is killed, and the test
# fails saying so, before the test's own timeout.
set -u
read -r -a emulator <<<"${TYPOTRIP_EMULATOR:-}"

tool=$1
bin_dir=$2
program=$3
wrap=$4
deadline=$5

case $program in
  digraph-log)  anchor=ascii; inputs=(ascii);                 expected=backward ;;
  typo-origins) anchor=ascii; inputs=(text);                  expected=origin ;;
  typo-restore) anchor=text;  inputs=(ascii backward choice); expected=text ;;
  typo-pack)    anchor=text;  inputs=(text);                  expected=packed ;;
  typo-unpack)  anchor=text;  inputs=(packed);                expected=text ;;
  *) echo "long_stream_run.sh: no streams for '$program'" >&2; exit 2 ;;
esac

grace_ticks=50 # tenths of a second

work=$(mktemp -d "${TMPDIR:-/tmp}/typotrip-long-XXXXXX") || exit 1
helpers=()
cleanup() {
  # Helpers still running are blocked on a FIFO nobody will open any more.
  for pid in "${helpers[@]}"; do
    kill "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

"${emulator[@]}" "$tool" describe "$anchor" "$wrap" || exit 1

generators=()
fifos=()
for stream in "${inputs[@]}"; do
  mkfifo "$work/$stream" || exit 1
  "${emulator[@]}" "$tool" generate "$stream" "$anchor" "$wrap" "$work/$stream" &
  generators+=($!)
  fifos+=("$work/$stream")
done
helpers=("${generators[@]}")
mkfifo "$work/output" || exit 1
"${emulator[@]}" "$tool" check "$expected" "$anchor" "$wrap" "$work/output" &
checker=$!
helpers+=("$checker")

started=$(date +%s%N)
timeout --kill-after=5 "$deadline" "${emulator[@]}" "$bin_dir/$program" "${fifos[@]}" "$work/output"
status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "$program: did not end within $deadline s; killed" >&2
fi
elapsed_ns=$(( $(date +%s%N) - started ))

failed=0
if [ "$status" -ne 0 ]; then
  echo "$program: exit status $status" >&2
  failed=1
fi
# With the program gone, a helper finishes at once: a generator has written
# everything or fails on the closed FIFO, the checker reads what is left. One
# still running after the grace waits on a FIFO the program never opened.
for (( tick = 0; tick < grace_ticks; ++tick )); do
  running=0
  for pid in "${helpers[@]}"; do
    kill -0 "$pid" 2>/dev/null && running=1
  done
  [ "$running" -eq 0 ] && break
  sleep 0.1
done
for pid in "${helpers[@]}"; do
  if kill -0 "$pid" 2>/dev/null; then
    echo "$program: a helper still waits on its FIFO; stopped" >&2
    kill "$pid" 2>/dev/null
  fi
  wait "$pid" || failed=1
done
helpers=()

# The streams run some 4 MiB past the wrap (long_stream's layout).
positions=$(( wrap + 4194304 ))
elapsed_ms=$(( elapsed_ns / 1000000 + 1 ))
echo "$program: $elapsed_ms ms for about $positions positions, $(( positions / 1000 / elapsed_ms )) MB/s"
if [ "$failed" -eq 0 ]; then echo "$program: passed"; else echo "$program: FAILED"; fi
exit "$failed"
