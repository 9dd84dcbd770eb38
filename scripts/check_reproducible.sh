#!/usr/bin/env bash
# Checks that the Debian packages are reproducible: two builds of the same
# sources, in two folders of different paths, with different file times,
# umask and time zone, give byte-identical .deb files.
#
#   scripts/check_reproducible.sh [first]
#
# `first` is a folder that already holds the packages scripts/build_deb.sh
# made of these sources (build/pkg after scripts/check_install.sh); without
# it, the first build is made in build/repro/a. The second is always made in
# build/repro/second-build-elsewhere. Needs `scripts/deps.sh --package`.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

first=${1:-}
if [[ -z $first ]]; then
    first=$root/build/repro/a
    scripts/build_deb.sh "$first" >/dev/null
fi
[[ $first == /* ]] || first=$root/$first
second=$root/build/repro/second-build-elsewhere
(umask 0002 && TZ=Pacific/Chatham scripts/build_deb.sh "$second" >/dev/null)

status=0
for deb in "$first"/*.deb; do
    name=$(basename "$deb")
    if [[ ! -f $second/$name ]]; then
        echo "check_reproducible: the second build made no $name" >&2
        status=1
    elif cmp -s "$deb" "$second/$name"; then
        echo "   same: $name ($(sha256sum <"$deb" | cut -c1-16)…)"
    else
        echo "check_reproducible: $name differs between $first and $second" >&2
        for dir in "$first" "$second"; do
            rm -rf "$dir/unpacked" && mkdir -p "$dir/unpacked" && dpkg-deb -R "$dir/$name" "$dir/unpacked"
        done
        diff -r "$first/unpacked" "$second/unpacked" | head -n 20 >&2 || true
        status=1
    fi
done
((status == 0)) && echo "check_reproducible: two builds, byte-identical packages"
exit $status
