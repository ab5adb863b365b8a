#!/bin/sh
# compare-machines.sh [MACHINE...]
# Builds the release of this machine and of each MACHINE (default: every
# toolchain file, cmake/toolchains/<MACHINE>.cmake, such as
# aarch64-linux-gnu or arm-linux-gnueabihf; aarch64 for aarch64-linux-gnu
# is understood too),
# sends every text that case_texts writes through each program (and an
# edit of its rendering by sed through typo-reapply), the other machines'
# under their emulators, and fails unless every machine gives the same
# bytes and exit statuses as this one.
#
# Build folders: build/release (the release preset), build/release-<MACHINE>,
# and build/test (the test preset) for case_texts. Run from anywhere.
set -eu
source_dir=$(CDPATH='' cd -- "$(dirname -- "$0")/../.." && pwd)
cd "$source_dir"
toolchains=$source_dir/cmake/toolchains
if [ $# -eq 0 ]; then
    for file in "$toolchains"/*.cmake; do
        name=${file##*/}
        name=${name%.cmake}
        [ "$name" = debian-cross ] || set -- "$@" "$name"
    done
fi
# toolchain MACHINE: the toolchain file of MACHINE.
toolchain() {
    if [ -f "$toolchains/$1.cmake" ]; then
        echo "$toolchains/$1.cmake"
    else
        echo "$toolchains/$1-linux-gnu.cmake"
    fi
}
jobs=${TYPOTRIP_JOBS:-4}

cmake --preset test >/dev/null
cmake --build build/test --target case_texts -j "$jobs" >/dev/null
cmake --preset release >/dev/null
cmake --build build/release -j "$jobs" >/dev/null
for machine in "$@"; do
    cmake -S . -B "build/release-$machine" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        --toolchain "$(toolchain "$machine")" >/dev/null
    cmake --build "build/release-$machine" -j "$jobs" >/dev/null
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/texts"
build/test/tests/machines/case_texts "$work/texts"

# outputs BIN DEST: every program on every text, from the programs in BIN;
# each output file, and a file of the exit statuses, under DEST.
outputs() {
    bin=$1
    dest=$2
    mkdir -p "$dest"
    for text in "$work/texts"/*; do
        out="$dest/${text##*/}"
        mkdir "$out"
        (
            set +e # a program that fails is compared by its status too
            cd "$out"
            cp "$text" text
            {
                "$bin/typo-ascii" text ascii; echo "typo-ascii $?"
                "$bin/typo-origins" text origin; echo "typo-origins $?"
                "$bin/digraph-log" ascii backward; echo "digraph-log $?"
                "$bin/digraph-log" text text-backward; echo "digraph-log text $?"
                "$bin/log-project" origin backward choice; echo "log-project $?"
                "$bin/log-project" text-backward backward text-choice; echo "log-project text $?"
                "$bin/typo-restore" ascii backward choice restored; echo "typo-restore $?"
                "$bin/typo-pack" text packed; echo "typo-pack $?"
                "$bin/typo-unpack" packed unpacked; echo "typo-unpack $?"
                "$bin/typo-unpack" text text-unpacked; echo "typo-unpack text $?"
                # The rendering edited: words changed, a digraph made a hyphen,
                # and new digraphs typed after each full stop.
                LC_ALL=C sed 's/the /THE /g; s/--/-/; s/\. /. -- /' ascii >edited
                "$bin/typo-reapply" packed edited reapplied; echo "typo-reapply $?"
                "$bin/typo-reapply" --keep-new-digraphs packed edited reapplied-kept; echo "typo-reapply kept $?"
                "$bin/typo-reapply" text edited not-packed; echo "typo-reapply text $?"
                cp packed trailed
                "$bin/tail-split" trailed payload; echo "tail-split $?"
            } >statuses 2>/dev/null
            rm text
        )
    done
}

here=$(uname -m)
outputs "$source_dir/build/release/bin" "$work/$here"
status=0
for machine in "$@"; do
    outputs "$source_dir/build/release-$machine/emulated/bin" "$work/$machine"
    if diff -rq "$work/$here" "$work/$machine" >"$work/differences"; then
        echo "$machine: the same outputs as this machine on $(ls "$work/texts" | wc -l) texts"
    else
        echo "$machine: outputs differ from this machine's:"
        head -n 20 "$work/differences"
        status=1
    fi
done
exit "$status"
