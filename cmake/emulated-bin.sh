#!/bin/sh
# emulated-bin.sh BIN DEST EMULATOR [WORD...]
# Fills the folder DEST (made anew) with one entry for every file of BIN, so
# that a program built for another machine starts from DEST as it would
# from BIN on its own machine: for an ELF executable, a wrapper of the same
# name that runs it under EMULATOR and its WORDs (qemu-user, with -0 passing
# the wrapper's path on as the program's argv[0]); any other executable, a
# script that starts the programs beside it, is copied, and then starts the
# wrappers. Cross builds make one for their bin/ (TYPOTRIP_RUN_BIN_DIR), and
# the install checks one for each tree they install.
set -eu
[ $# -ge 3 ] || { echo "usage: $0 BIN DEST EMULATOR [WORD...]" >&2; exit 2; }
bin=$(CDPATH='' cd -- "$1" && pwd)
dest=$2
shift 2

# The emulator's words, each quoted for sh.
quote() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }
words=
for word in "$@"; do
    words="$words $(quote "$word")"
done

elf_magic=$(printf '\177ELF')
rm -rf "$dest"
mkdir -p "$dest"
for path in "$bin"/*; do
    [ -f "$path" ] && [ -x "$path" ] || continue
    name=${path##*/}
    if [ "$(head -c 4 "$path")" = "$elf_magic" ]; then
        printf '#!/bin/sh\nexec%s -0 "$0" %s "$@"\n' "$words" "$(quote "$path")" >"$dest/$name"
        chmod 755 "$dest/$name"
    else
        cp -p "$path" "$dest/$name"
    fi
done
