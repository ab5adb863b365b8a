#!/usr/bin/env bash
# bench/run.sh [--size MIB] [--runs N] [--callgrind [MIB]] [--bodies] [--reference] [--build-dir DIR] [--no-build]
#
# Whole-process benchmark of every program that is built, of the LC_ALL=C sed
# recipe for the ASCII rendering, and of the chains of filters that typo-pack
# and typo-unpack stand for, each against its I/O floor: dd
# with 64 KiB blocks reading every input of the program once and writing as
# many bytes as the program writes. Floor and program are measured side by
# side, interleaved over several runs; the table gives the medians, the
# median of the per-run ratios, MB/s of the bytes moved (inputs read plus
# output written) and the peak resident memory of each program.
#
# --callgrind counts instructions instead (valgrind --tool=callgrind on a few
# MiB), per byte of each program's first input, then of each body in every
# vector form this machine runs, once from memory (body-count); counts barely
# vary between runs, so they stay comparable on a busy machine. --bodies runs the body
# microbenchmarks (body-bench) instead. --reference adds a row for each filter
# built with its step-by-step reference body (build/bench-reference), measured
# in the same runs, so that before and after share one floor.
#
# The programs are built with the release preset first, unless --no-build is
# given or --build-dir names another build tree to take them from.
#
# The inputs are made from one generated text by the programs themselves
# (typo-ascii, typo-origins, digraph-log, log-project) in a temporary folder
# that is removed at the end. typo-pack and typo-unpack are measured on that
# text and on a dense one, where one byte in three of the rendering begins a
# digraph, and so is every filter. Programs that are not built are skipped.
set -euo pipefail

size_mib=256
runs=5
callgrind_mib=
bodies=
reference=
build=yes
here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd)
root=$(dirname -- "$here")
build_dir=$root/build/release

while [ $# -gt 0 ]; do
    case $1 in
        --size) size_mib=$2; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --callgrind)
            callgrind_mib=4
            if [ $# -gt 1 ] && [[ $2 =~ ^[0-9]+$ ]]; then callgrind_mib=$2; shift; fi
            shift ;;
        --bodies) bodies=yes; shift ;;
        --reference) reference=yes; shift ;;
        --build-dir) build_dir=$2; build=; shift 2 ;;
        --no-build) build=; shift ;;
        *) echo "usage: $0 [--size MIB] [--runs N] [--callgrind [MIB]] [--bodies] [--reference] [--build-dir DIR] [--no-build]" >&2
           exit 1 ;;
    esac
done

if [ -n "$build" ]; then
    (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release -j8 >/dev/null)
fi
bin=$build_dir/bin
reference_bin=$root/build/bench-reference/bin
if [ -n "$reference" ] && [ -n "$build" ]; then
    (cd "$root" && cmake -S . -B build/bench-reference -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DTYPOTRIP_REFERENCE_BODIES=ON >/dev/null && cmake --build build/bench-reference -j8 >/dev/null)
fi
if [ -n "$bodies" ]; then
    [ -x "$bin/body-bench" ] || { echo "missing $bin/body-bench: Google Benchmark (libbenchmark-dev) is needed" >&2; exit 1; }
    exec "$bin/body-bench" --benchmark_min_time=0.5
fi
for tool in bench-text bench-measure; do
    [ -x "$bin/$tool" ] || { echo "missing $bin/$tool: build the release preset first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/typotrip-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

have() { [ -x "$bin/$1" ]; }
bytes() { stat -c %s "$1"; }

# The ASCII rendering as users make it without typotrip.
cat >"$work/sed-ascii" <<'EOF'
#!/bin/sh
LC_ALL=C exec sed -e 's/\xe2\x80\x93/--/g; s/\xe2\x80\x94/==/g; s/\xe2\x80\x98/``/g' \
    -e 's/\xe2\x80\x99/\x27\x27/g; s/\xe2\x80\x9c/<"/g; s/\xe2\x80\x9d/">/g' "$1" >"$2"
EOF
# The floor: dd moving the program's bytes in 64 KiB blocks, each input read
# once and as many bytes as the program writes written once. The first input
# is copied into the output as far as the two go side by side (a filter
# streams them like that); the rest of it is read, or the rest of the
# output written from /dev/zero, and every other input is read.
#   floor OUT OUT_BYTES FIRST FIRST_BYTES [OTHER...]
cat >"$work/floor" <<'EOF'
#!/bin/sh
out=$1; out_bytes=$2; first=$3; first_bytes=$4; shift 4
if [ "$first_bytes" -ge "$out_bytes" ]; then
    dd if="$first" of="$out" bs=64K count="$out_bytes" iflag=count_bytes status=none
    [ "$first_bytes" -eq "$out_bytes" ] ||
        dd if="$first" of=/dev/null bs=64K skip="$out_bytes" iflag=skip_bytes status=none
else
    dd if="$first" of="$out" bs=64K status=none
    dd if=/dev/zero of="$out" bs=64K count=$((out_bytes - first_bytes)) iflag=count_bytes \
        oflag=append conv=notrunc status=none
fi
for input in "$@"; do dd if="$input" of=/dev/null bs=64K status=none; done
EOF
# The packed file as the filters make it: the rendering, the choice log, and
# the log's length as four bytes, least significant first; and back.
export TRIP_BIN=$bin TRIP_WORK=$work
cat >"$work/pack-chain" <<'EOF'
#!/bin/sh
set -e
t=$(mktemp -d "$TRIP_WORK/chain.XXXXXX")
"$TRIP_BIN/typo-ascii" "$1" "$t/ascii"
"$TRIP_BIN/typo-origins" "$1" "$t/origin"
"$TRIP_BIN/digraph-log" "$t/ascii" "$t/backward"
"$TRIP_BIN/log-project" "$t/origin" "$t/backward" "$t/choice"
n=$(stat -c %s "$t/choice")
cat "$t/ascii" "$t/choice" >"$2"
printf "$(printf '\\%03o' $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255)))" >>"$2"
rm -rf "$t"
EOF
cat >"$work/unpack-chain" <<'EOF'
#!/bin/sh
set -e
t=$(mktemp -d "$TRIP_WORK/chain.XXXXXX")
cp "$1" "$t/ascii"
"$TRIP_BIN/tail-split" "$t/ascii" "$t/choice"
"$TRIP_BIN/digraph-log" "$t/ascii" "$t/backward"
"$TRIP_BIN/typo-restore" "$t/ascii" "$t/backward" "$t/choice" "$2"
rm -rf "$t"
EOF
# typo-pack and typo-unpack sync the file they replace: the floor's copy with
# a sync at the end shows what that alone costs.
cat >"$work/synced-copy" <<'EOF'
#!/bin/sh
exec dd if="$1" of="$2" bs=64K conv=fsync status=none
EOF
chmod +x "$work/sed-ascii" "$work/floor" "$work/pack-chain" "$work/unpack-chain" "$work/synced-copy"

# ---- Inputs --------------------------------------------------------------------
# text: the typographic text; ascii, origin, backward, choice as in a round
# trip; packed: the packed file.   make_inputs MIB FOLDER [--dense]
make_inputs() {
    local mib=$1 d=$2
    mkdir -p "$d"
    "$bin/bench-text" ${3:-} 1 $((mib * 1048576)) "$d/text" "$d/ascii.generated" "$d/origin.generated"
    if have typo-ascii; then
        "$bin/typo-ascii" "$d/text" "$d/ascii"
        cmp -s "$d/ascii" "$d/ascii.generated" || echo "warning: typo-ascii differs from the generated rendering" >&2
    else
        mv "$d/ascii.generated" "$d/ascii"
    fi
    if have typo-origins; then
        "$bin/typo-origins" "$d/text" "$d/origin"
        cmp -s "$d/origin" "$d/origin.generated" || echo "warning: typo-origins differs from the generated log" >&2
    else
        mv "$d/origin.generated" "$d/origin"
    fi
    rm -f "$d/ascii.generated" "$d/origin.generated"
    "$bin/digraph-log" "$d/ascii" "$d/backward"
    "$bin/log-project" "$d/origin" "$d/backward" "$d/choice"
    if have typo-restore; then
        "$bin/typo-restore" "$d/ascii" "$d/backward" "$d/choice" "$d/restored"
        cmp -s "$d/restored" "$d/text" || echo "warning: the round trip does not give the text back" >&2
        rm -f "$d/restored"
    fi
    if have typo-ascii && have typo-origins && have tail-split && have typo-restore; then
        "$work/pack-chain" "$d/text" "$d/packed"
        "$work/unpack-chain" "$d/packed" "$d/restored"
        cmp -s "$d/restored" "$d/text" || echo "warning: the chains do not give the text back" >&2
        rm -f "$d/restored"
    fi
    [ -n "${3:-}" ] || make_edited "$d"
}

# An edited copy of the rendering for typo-reapply, with three dozen edits
# made by sed to whole lines, so that the same script on the text gives what
# typo-reapply must write: 24 lines with a letter changed throughout, 6
# lines deleted, 6 lines moved 3000 lines on.   make_edited FOLDER
make_edited() {
    local d=$1 lines k at script=()
    lines=$(wc -l <"$d/ascii")
    for ((k = 1; k <= 24; ++k)); do script+=(-e "$((k * lines / 25))s/e/E/g"); done
    for ((k = 1; k <= 6; ++k)); do script+=(-e "$((k * lines / 7 + 11))d"); done
    for ((k = 1; k <= 6; ++k)); do
        at=$((k * lines / 7 + 101))
        script+=(-e "$at{h;d}" -e "$((at + 3000))G")
    done
    sed "${script[@]}" "$d/ascii" >"$d/edited"
    sed "${script[@]}" "$d/text" >"$d/reapplied"
}

# ---- Cases: name|program|expected output|inputs... --------------------------------
cases() {
    local d=$1
    filter_cases "$d" ""
    echo "sed recipe (LC_ALL=C)|sed-ascii|$d/ascii|$d/text"
    filter_cases "$dense" ", dense text"
    trip_cases "$d" ""
    trip_cases "$dense" ", dense text"
    [ -n "$reference" ] || return 0
    echo "typo-ascii, step by step|reference:typo-ascii|$d/ascii|$d/text"
    echo "typo-origins, step by step|reference:typo-origins|$d/origin|$d/text"
    echo "digraph-log, step by step|reference:digraph-log|$d/backward|$d/ascii"
    echo "log-project, step by step|reference:log-project|$d/choice|$d/origin|$d/backward"
    echo "typo-restore, step by step|reference:typo-restore|$d/text|$d/ascii|$d/backward|$d/choice"
}

# The filters, on the prose or on the dense text.
filter_cases() {
    local d=$1 text=$2
    echo "typo-ascii$text|typo-ascii|$d/ascii|$d/text"
    echo "typo-origins$text|typo-origins|$d/origin|$d/text"
    echo "digraph-log$text|digraph-log|$d/backward|$d/ascii"
    echo "log-project$text|log-project|$d/choice|$d/origin|$d/backward"
    echo "typo-restore$text|typo-restore|$d/text|$d/ascii|$d/backward|$d/choice"
}

# Every body in one form, from memory (body-count): name|filter|expected|inputs...
body_cases() {
    local d text
    for d in "$work/in" "$dense"; do
        text=
        [ "$d" = "$dense" ] && text=", dense text"
        echo "typo-ascii$text|typo-ascii|$d/ascii|$d/text"
        echo "typo-origins$text|typo-origins|$d/origin|$d/text"
        echo "digraph-log$text|digraph-log|$d/backward|$d/ascii"
        echo "log-project$text|log-project|$d/choice|$d/origin|$d/backward"
        echo "typo-restore$text|typo-restore|$d/text|$d/ascii|$d/backward|$d/choice"
        echo "typo-pack$text|typo-pack|$d/ascii+choice|$d/text"
        echo "typo-unpack$text|typo-unpack|$d/text|$d/ascii|$d/choice"
    done
}

# typo-pack and typo-unpack beside the chains of filters they replace.
trip_cases() {
    local d=$1 text=$2
    [ -f "$d/packed" ] || return 0
    [ -n "$text" ] || echo "dd copy with conv=fsync|synced-copy|$d/text|$d/text"
    echo "typo-pack$text|typo-pack|$d/packed|$d/text"
    echo "pack chain (5 filters)$text|pack-chain|$d/packed|$d/text"
    echo "typo-unpack$text|typo-unpack|$d/text|$d/packed"
    echo "unpack chain (tail-split, 2 filters)$text|unpack-chain|$d/text|$d/packed"
    [ -n "$text" ] || ! have typo-reapply || echo "typo-reapply, 36 edits|typo-reapply|$d/reapplied|$d/packed|$d/edited"
}

program_path() {
    case $1 in
        sed-ascii | pack-chain | unpack-chain | synced-copy) echo "$work/$1" ;;
        reference:*) echo "$reference_bin/${1#reference:}" ;;
        *) echo "$bin/$1" ;;
    esac
}

machine() {
    local model cores
    model=$(lscpu | sed -n 's/^Model name: *//p' | head -n1)
    cores=$(nproc)
    echo "Machine: $model, $cores cores; $(uname -sm); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
}

# ---- Instruction counts ------------------------------------------------------------
if [ -n "$callgrind_mib" ]; then
    command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
    machine
    make_inputs "$callgrind_mib" "$work/in"
    dense=$work/dense
    make_inputs "$callgrind_mib" "$dense" --dense
    echo
    echo "Instructions per byte of the first input (valgrind --tool=callgrind, ${callgrind_mib} MiB text):"
    echo
    echo "| Program | First input (bytes) | Instructions | Per byte |"
    echo "|---|---:|---:|---:|"
    while IFS='|' read -r name program expected first rest; do
        case $program in pack-chain | unpack-chain | synced-copy) continue ;; esac # shell scripts: sh's count alone
        path=$(program_path "$program")
        if [ ! -x "$path" ]; then
            echo "| $name | | | not built (skipped) |"
            continue
        fi
        inputs=("$first")
        [ -n "$rest" ] && IFS='|' read -r -a more <<<"$rest" && inputs+=("${more[@]}")
        rm -f "$work/out"
        if [ "$program" = sed-ascii ]; then
            LC_ALL=C valgrind --tool=callgrind --callgrind-out-file="$work/callgrind" -q sed \
                -e 's/\xe2\x80\x93/--/g; s/\xe2\x80\x94/==/g; s/\xe2\x80\x98/``/g' \
                -e 's/\xe2\x80\x99/\x27\x27/g; s/\xe2\x80\x9c/<"/g; s/\xe2\x80\x9d/">/g' "$first" </dev/null >"$work/out"
        else
            valgrind --tool=callgrind --callgrind-out-file="$work/callgrind" -q "$path" "${inputs[@]}" "$work/out" </dev/null >/dev/null
        fi
        cmp -s "$work/out" "$expected" || echo "warning: $name wrote a different output" >&2
        total=$(sed -n 's/^summary: *//p; s/^totals: *//p' "$work/callgrind" | head -n1 | cut -d' ' -f1)
        n=$(bytes "$first")
        echo "| $name | $n | $total | $(awk -v t="$total" -v n="$n" 'BEGIN { printf "%.2f", t / n }') |"
    done < <(cases "$work/in")
    [ -x "$bin/body-count" ] || exit 0
    for d in "$work/in" "$dense"; do cat "$d/ascii" "$d/choice" >"$d/ascii+choice"; done
    echo
    echo "Instructions per byte of the first input, each body once from memory in every form this machine runs"
    echo "(body-count: the memory driver's copies of the windows included):"
    echo
    forms=(reference portable sse2 avx2 neon)
    header="| Body |" rule="|---|"
    for form in "${forms[@]}"; do header+=" $form |"; rule+="---:|"; done
    echo "$header"
    echo "$rule"
    while IFS='|' read -r name filter expected first rest; do
        inputs=("$first")
        [ -n "$rest" ] && IFS='|' read -r -a more <<<"$rest" && inputs+=("${more[@]}")
        n=$(bytes "$first")
        row="| $name |"
        for form in "${forms[@]}"; do
            rm -f "$work/out"
            status=0
            valgrind --tool=callgrind --callgrind-out-file="$work/callgrind" -q "$bin/body-count" "$filter" "$form" \
                "$work/out" "${inputs[@]}" </dev/null >/dev/null || status=$?
            if [ "$status" -ne 0 ]; then
                row+=" |"
                continue
            fi
            cmp -s "$work/out" "$expected" || echo "warning: $name in the $form form wrote a different output" >&2
            total=$(sed -n 's/^summary: *//p; s/^totals: *//p' "$work/callgrind" | head -n1 | cut -d' ' -f1)
            row+=" $(awk -v t="$total" -v n="$n" 'BEGIN { printf "%.2f", t / n }') |"
        done
        echo "$row"
    done < <(body_cases)
    exit 0
fi

# ---- Whole-process timing ------------------------------------------------------------
machine
echo "Generating a ${size_mib} MiB text and the inputs made from it..."
make_inputs "$size_mib" "$work/in"
dense=$work/dense
make_inputs "$size_mib" "$dense" --dense

results=$work/results
mkdir -p "$results"
mapfile -t case_lines < <(cases "$work/in")

for ((run = 1; run <= runs; ++run)); do
    for line in "${case_lines[@]}"; do
        IFS='|' read -r -a fields <<<"$line"
        name=${fields[0]} program=${fields[1]} expected=${fields[2]}
        inputs=("${fields[@]:3}")
        path=$(program_path "$program")
        [ -x "$path" ] || continue
        key=${name//[^A-Za-z0-9]/_}
        out_bytes=$(bytes "$expected")

        rm -f "$work/out"
        "$bin/bench-measure" "$results/$key.floor" "$work/floor" "$work/out" "$out_bytes" \
            "${inputs[0]}" "$(bytes "${inputs[0]}")" "${inputs[@]:1}"
        rm -f "$work/out"
        status=0
        "$bin/bench-measure" "$results/$key.program" "$path" "${inputs[@]}" "$work/out" >/dev/null || status=$?
        if [ "$run" -eq 1 ] && { [ "$status" -ne 0 ] || ! cmp -s "$work/out" "$expected"; }; then
            echo "warning: $name (status $status) wrote a different output" >&2
        fi
        rm -f "$work/out"
    done
done

echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "${size_mib} MiB text, $runs interleaved runs; floor = dd bs=64K reading each input once and writing the output's size once."
echo
echo "| Program | MB moved | Program s | Floor s | Ratio | Program MB/s | Floor MB/s | Peak RSS MiB |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
for line in "${case_lines[@]}"; do
    IFS='|' read -r -a fields <<<"$line"
    name=${fields[0]} program=${fields[1]} expected=${fields[2]}
    inputs=("${fields[@]:3}")
    if [ ! -x "$(program_path "$program")" ]; then
        echo "| $name | | | | not built (skipped) | | | |"
        continue
    fi
    moved=$(bytes "$expected")
    for input in "${inputs[@]}"; do moved=$((moved + $(bytes "$input"))); done
    key=${name//[^A-Za-z0-9]/_}
    paste -d' ' "$results/$key.program" "$results/$key.floor" | awk -v name="$name" -v moved="$moved" '
        function median(a, n,    i, j, t) {
            for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        { ++n; p[n] = $1; f[n] = $4; r[n] = $1 / $4; if ($2 > rss) rss = $2 }
        END {
            tp = median(p, n); tf = median(f, n); ratio = median(r, n)
            printf "| %s | %.0f | %.3f | %.3f | %.2f | %.0f | %.0f | %.1f |\n",
                name, moved / 1e6, tp, tf, ratio, moved / 1e6 / tp, moved / 1e6 / tf, rss / 1024
        }'
done

# typo-reapply beside typo-unpack of the same packed file.
if [ -f "$results/typo_reapply__36_edits.program" ] && [ -f "$results/typo_unpack.program" ]; then
    paste -d' ' "$results/typo_reapply__36_edits.program" "$results/typo_unpack.program" | awk '
        { ++n; r[n] = $1 / $4 }
        END {
            for (i = 2; i <= n; ++i) for (j = i; j > 1 && r[j - 1] > r[j]; --j) { t = r[j]; r[j] = r[j - 1]; r[j - 1] = t }
            printf "\ntypo-reapply (36 edits) takes %.2f times as long as typo-unpack of the same packed file (median of the runs).\n",
                n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2
        }'
fi

# typo-pack and typo-unpack against the synced copy, since they sync what they
# replace: the median of the per-run ratios, on the prose and on the dense text.
synced=$results/dd_copy_with_conv_fsync.program
if [ -f "$synced" ]; then
    echo
    for key in typo_pack typo_pack__dense_text typo_unpack typo_unpack__dense_text; do
        [ -f "$results/$key.program" ] || continue
        case $key in
            typo_pack*) name=typo-pack ;;
            *) name=typo-unpack ;;
        esac
        case $key in
            *dense_text) text="the dense text" ;;
            *) text="prose" ;;
        esac
        paste -d' ' "$results/$key.program" "$synced" | awk -v name="$name" -v text="$text" '
            { ++n; r[n] = $1 / $4 }
            END {
                for (i = 2; i <= n; ++i) for (j = i; j > 1 && r[j - 1] > r[j]; --j) { t = r[j]; r[j] = r[j - 1]; r[j - 1] = t }
                printf "%s on %s takes %.2f times as long as the dd copy with conv=fsync (median of the per-run ratios).\n",
                    name, text, n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2
            }'
    done
fi
