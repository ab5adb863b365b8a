# Checks of an installed typotrip tree, shared by check-install.sh and
# check-deb.sh; sourced, not run. POSIX sh.

# Status by which a check tells ctest that it was skipped.
SKIP_STATUS=77

# The eight commands; the round trip runs every one of them.
TYPOTRIP_COMMANDS='typo-ascii typo-origins digraph-log log-project typo-restore tail-split typo-pack typo-unpack typo-reapply'

fail() {
    printf '%s: %s\n' "$check_name" "$1" >&2
    exit 1
}

# check_tree PREFIX LIST SCRATCH
# Every path of LIST (one a line, relative to PREFIX) is a file under PREFIX,
# every one but the manual pages and the documents executable, and PREFIX
# holds no other file.
check_tree() {
    prefix=$1
    list=$2
    found=$3/found
    [ -f "$list" ] && grep -q . "$list" || fail "no list of installed files at $list"
    [ -d "$prefix" ] || fail "nothing was installed into $prefix"
    missing=0
    while IFS= read -r path; do
        [ -n "$path" ] || continue
        if [ ! -f "$prefix/$path" ]; then
            printf '%s: missing %s\n' "$check_name" "$path" >&2
            missing=1
        else
            case $path in
            */man/* | */doc/*) ;;
            *) [ -x "$prefix/$path" ] || { printf '%s: not executable: %s\n' "$check_name" "$path" >&2; missing=1; } ;;
            esac
        fi
    done <"$list"
    (cd "$prefix" && find . -type f) | sed 's|^\./||' | sort >"$found" || fail "cannot list $prefix"
    if grep -vxF -f "$list" "$found" >"$found.extra"; then
        printf '%s: not on the list of installed files:\n' "$check_name" >&2
        cat "$found.extra" >&2
        missing=1
    fi
    [ "$missing" -eq 0 ] || fail "the tree under $prefix is not what an install should give"
}

# run_folder BIN SCRATCH
# Prints the folder to start the programs of BIN from: BIN itself, or, when
# they are built for another machine (TYPOTRIP_EMULATOR holds the words of
# its emulator), SCRATCH filled with wrappers that start them through it.
run_folder() {
    if [ -z "${TYPOTRIP_EMULATOR:-}" ]; then
        printf '%s\n' "$1"
        return
    fi
    # shellcheck disable=SC2086 # the emulator's words
    sh "$(dirname -- "$0")/../../cmake/emulated-bin.sh" "$1" "$2" $TYPOTRIP_EMULATOR ||
        fail "cannot make the wrappers for $1"
    printf '%s\n' "$2"
}

# make_deb BUILD CPACK WORK
# Makes the Debian package of the build folder BUILD with `CPACK -G DEB` in
# WORK/package and sets deb to its path.
make_deb() {
    [ -f "$1/CPackConfig.cmake" ] || fail "$1 is not a configured build folder"
    (cd "$1" && "$2" -G DEB --config "$1/CPackConfig.cmake" -B "$3/package") >"$3/cpack.log" 2>&1 ||
        { cat "$3/cpack.log" >&2; fail "cpack -G DEB failed"; }
    set -- "$3"/package/*.deb
    [ $# -eq 1 ] && [ -f "$1" ] || fail "cpack made no single .deb: $*"
    deb=$1
    printf '%s: built %s\n' "$check_name" "${deb##*/}"
}

# round_trip BIN TRIP
# Packs and unpacks a text with the commands in BIN, run by their full names
# from another folder and with no typotrip folder on PATH, and takes the
# packed file apart with tail-split and the filters as well. BIN is a folder
# from run_folder.
round_trip() {
    bin=$1
    trip=$2
    absent=
    for command in $TYPOTRIP_COMMANDS; do
        [ -x "$bin/$command" ] || absent="$absent $command"
    done
    [ -z "$absent" ] || fail "not installed:$absent"
    mkdir -p "$trip"
    # The six characters, the same digraphs typed literally, and overlaps.
    printf '\342\200\234Hi\342\200\235 -- \342\200\230it\342\200\231s\342\200\224ok\342\200\223 <"> ``x'"''"' ---\n' \
        >"$trip/text"
    (cd "$trip" && PATH=/usr/bin:/bin "$bin/typo-pack" text packed) || fail "typo-pack from $bin failed"
    (cd "$trip" && PATH=/usr/bin:/bin "$bin/typo-unpack" packed restored) || fail "typo-unpack from $bin failed"
    cmp "$trip/text" "$trip/restored" || fail "the round trip through $bin changed the text"
    (cd "$trip" && "$bin/typo-ascii" text ascii && "$bin/typo-origins" text origin &&
        "$bin/digraph-log" ascii backward && "$bin/log-project" origin backward choice &&
        cp packed split && "$bin/tail-split" split split-choice && cmp -s split ascii && cmp -s split-choice choice &&
        "$bin/typo-restore" split backward split-choice step-restored && cmp -s text step-restored) ||
        fail "the filters through $bin do not take the packed file apart"
    printf '%s: round trip through %s passed\n' "$check_name" "$bin"
}
