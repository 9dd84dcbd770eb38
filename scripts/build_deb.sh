#!/usr/bin/env bash
# Builds the Debian packages (dorvella and dorvella-dbgsym) with debhelper
# from the files git tracks in this working tree, as they are now.
#
#   scripts/build_deb.sh [folder]      (default build/pkg)
#
# The sources are copied to <folder>/dorvella-<version>/ and built there with
# dpkg-buildpackage, which writes the packages into <folder>; its log is kept
# in <folder>/build.log. Needs the packages of `scripts/deps.sh --package`.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

out=${1:-build/pkg}
[[ $out == /* ]] || out=$root/$out
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
upstream=${version%-*}

rm -rf "$out"
mkdir -p "$out/dorvella-$upstream"
# Copied with fresh file times (-m): they must not reach the packages.
git ls-files -z | tar --null -T - -cf - | tar -xmf - -C "$out/dorvella-$upstream"
echo "Building dorvella $version in $out (log: $out/build.log)"
if ! (cd "$out/dorvella-$upstream" &&
    dpkg-buildpackage --build=binary --no-sign -j"$(nproc)") >"$out/build.log" 2>&1; then
    tail -n 40 "$out/build.log"
    echo "build_deb: dpkg-buildpackage failed (whole log: $out/build.log)" >&2
    exit 1
fi
ls "$out"/*.deb
