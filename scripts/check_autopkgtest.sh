#!/usr/bin/env bash
# Runs the package's own tests (debian/tests) against the packages that
# scripts/build_deb.sh built, with autopkgtest's null runner: on this machine,
# which gets the package installed (and what the tests depend on). Hence as
# root, or through sudo; and scripts/test.sh runs it only when asked to
# (--install-package) or under CI (CI=true).
#
#   scripts/check_autopkgtest.sh [folder]      (default build/pkg)
#
# autopkgtest's output stays in <folder>/autopkgtest/ (log, artifacts).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

out=${1:-build/pkg}
[[ $out == /* ]] || out=$root/$out
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
arch=$(dpkg --print-architecture)
dsc=$out/dorvella_$version.dsc
deb=$out/dorvella_${version}_$arch.deb
for f in "$dsc" "$deb"; do
    [[ -f $f ]] || {
        echo "check_autopkgtest: no $f (scripts/build_deb.sh $out makes it)" >&2
        exit 1
    }
done

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
results=$out/autopkgtest
rm -rf "$results"
status=0
"${sudo[@]}" autopkgtest --output-dir "$results" "$deb" "$dsc" -- null >"$out/autopkgtest.log" 2>&1 ||
    status=$?
cat "$results/summary" 2>/dev/null || true
if ((status != 0)); then
    tail -n 40 "$out/autopkgtest.log"
    echo "check_autopkgtest: autopkgtest failed, status $status (log: $out/autopkgtest.log)" >&2
    exit 1
fi
echo "check_autopkgtest: debian/tests pass against the installed package"
