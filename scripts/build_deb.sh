#!/usr/bin/env bash
# Builds the Debian source package from the files git tracks in this working
# tree, as they are now, then the binary packages (dorvella and
# dorvella-dbgsym) from that source package, as a distribution would.
#
#   scripts/build_deb.sh [folder]      (default build/pkg)
#
# The tracked files are copied to <folder>/tree/dorvella-<version>/, where
# `dpkg-buildpackage -S` makes the source package (.dsc and .tar.xz, the
# format is 3.0 (native)); it is unpacked with dpkg-source into
# <folder>/dorvella-<version>/ and built there. Every package lands in
# <folder>; the logs are kept in <folder>/source.log and <folder>/build.log.
# Needs the packages of `scripts/deps.sh --package`.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

out=${1:-build/pkg}
[[ $out == /* ]] || out=$root/$out
version=$(dpkg-parsechangelog -l debian/changelog -S Version)

run_logged() {
    local log=$1 what=$2
    shift 2
    if ! "$@" >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "build_deb: $what failed (whole log: $log)" >&2
        exit 1
    fi
}

rm -rf "$out"
tree=$out/tree/dorvella-$version
mkdir -p "$tree"
# Copied with fresh file times (-m): they must not reach the packages.
git ls-files -z | tar --null -T - -cf - | tar -xmf - -C "$tree"
echo "Building dorvella $version in $out (logs: $out/source.log, $out/build.log)"
run_logged "$out/source.log" "the source package" \
    bash -c 'cd "$1" && dpkg-buildpackage --build=source --no-sign' _ "$tree"
mv "$out/tree/dorvella_$version"* "$out/"
rm -rf "$out/tree"
run_logged "$out/unpack.log" "unpacking the source package" \
    dpkg-source -x "$out/dorvella_$version.dsc" "$out/dorvella-$version"
run_logged "$out/build.log" "the binary build" \
    bash -c 'cd "$1" && dpkg-buildpackage --build=binary --no-sign -j"$(nproc)"' _ "$out/dorvella-$version"
ls "$out"/*.dsc "$out"/*.deb
