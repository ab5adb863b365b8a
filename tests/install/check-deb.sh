#!/bin/sh
# check-deb.sh BUILD_DIR [CPACK]
# Makes the Debian package of the build in BUILD_DIR with `cpack -G DEB`,
# checks its control fields, unpacks it with `dpkg-deb -x` into an empty root,
# checks that it holds what an install gives (the manual pages and the
# changelog compressed with gzip), and runs the pack round trip
# from the unpacked tree. Exits with 77 (skipped) when dpkg-deb is missing or
# the programs are built for another machine.
set -eu
check_name=check-deb
. "$(dirname -- "$0")/tree-checks.sh"
[ $# -eq 1 ] || [ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR [CPACK]" >&2; exit 2; }
build=$(CDPATH='' cd -- "$1" && pwd)
cpack=${2:-cpack}
# Where the package puts its files (CPackDeb's default).
package_prefix=usr

command -v dpkg-deb >/dev/null || { echo "$check_name: skipped, dpkg-deb is not installed"; exit "$SKIP_STATUS"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/typotrip-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
make_deb "$build" "$cpack" "$work"

field() { dpkg-deb --field "$deb" "$1"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ "$(field Package)" = typotrip ] || fail "package name is '$(field Package)', not typotrip"
[ "$(field Version)" = "$version" ] || fail "package version is '$(field Version)', not the project's $version"
[ -n "$(field Maintainer)" ] || fail "the package has no maintainer"
[ "$(field Description | wc -l)" -gt 1 ] || fail "the package has no long description"
# Compiled programs link the C library; dpkg-shlibdeps must have said so.
if command -v dpkg-shlibdeps >/dev/null && [ -n "$(dpkg-deb --contents "$deb" | grep -E '/bin/(digraph-log|log-project|tail-split)$' || true)" ]; then
    field Depends | grep -q libc6 || fail "Depends lacks libc6: '$(field Depends)'"
fi

dpkg-deb -x "$deb" "$work/root"
[ "$(ls -A "$work/root")" = "$package_prefix" ] || fail "the package puts files outside /$package_prefix: $(ls -A "$work/root")"
# The package's manual pages and changelog are compressed.
sed -e 's|^share/man/.*|&.gz|' -e 's|^share/doc/typotrip/changelog$|&.gz|' "$build/typotrip-installed-files.txt" \
    >"$work/packaged-files.txt"
check_tree "$work/root/$package_prefix" "$work/packaged-files.txt" "$work"
echo "$check_name: the package holds every listed file and nothing else"
round_trip "$work/root/$package_prefix/bin" "$work/trip"
