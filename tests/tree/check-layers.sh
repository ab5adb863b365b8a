#!/bin/sh
# check-layers.sh TOP
# The arrows of the source tree point one way. The layers are the lib/ and
# programs/ folders in the order in which TOP/CMakeLists.txt adds them; a file
# of a layer includes the system's headers only by their layer's name
# ("runtime/stream.h"), and only from its own layer or one added before it,
# so the includes can form no circle. tail-split includes nothing of the
# system but the header-only length field. Prints every include that breaks
# this and exits 1, or exits 0.
set -eu
top=$1
cd "$top"

layers=$(sed -n -E 's@^add_subdirectory\(((lib|programs)/[a-z_0-9]+)\).*@\1@p' CMakeLists.txt)
[ -n "$layers" ] || { echo "no layers found in $top/CMakeLists.txt"; exit 1; }

# rank FOLDER: the place of a layer in the order, or nothing.
rank() {
    printf '%s\n' "$layers" | awk -v want="$1" '$0 == want { print NR; exit }'
}

report=$(
for folder in lib/* programs/*; do
    [ -d "$folder" ] || continue
    own=$(rank "$folder")
    if [ -z "$own" ]; then
        echo "$folder: not added by CMakeLists.txt"
        continue
    fi
    # Every quoted include, and every kernel named for each_form.h.
    for file in $(git ls-files "$folder" | grep -E '\.(h|cpp|S)$'); do
        grep -nE '^[[:space:]]*#[[:space:]]*(include|define TYPOTRIP_VECTOR_KERNEL)[[:space:]].*"' "$file" |
            sed -E 's/^([0-9]+):[^"]*"([^"]*)".*/\1 \2/' |
            while read -r line included; do
                layer=${included%%/*}
                if [ "$layer" = "$included" ]; then
                    echo "$file:$line: \"$included\" does not name its layer"
                    continue
                fi
                if [ -d "lib/$layer" ]; then
                    target=lib/$layer
                elif [ -d "programs/$layer" ]; then
                    target=programs/$layer
                else
                    echo "$file:$line: \"$included\" is in no layer"
                    continue
                fi
                theirs=$(rank "$target")
                if [ -z "$theirs" ] || [ "$theirs" -gt "$own" ]; then
                    echo "$file:$line: $folder includes $target, a higher layer"
                fi
            done
    done
done
# tail-split: its own header and the header-only length field, nothing else.
for file in $(git ls-files tools/tail_split | grep -E '\.(h|cpp)$'); do
    grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
        grep -vE '"(tail_split\.h|packing/packed_format\.h)"' | sed "s|^|$file:|" || true
done
)
if [ -n "$report" ]; then
    printf '%s\n' "$report"
    exit 1
fi
