#!/usr/bin/env bash
# Checks what a person installs: the Debian source package and the binary
# packages built from it with debhelper (scripts/build_deb.sh), the install layout, the desktop entry and the
# AppStream metainfo, as a Debian packager would check them.
#
#   scripts/check_install.sh [folder]      (default build/pkg)
#
# Installs what it needs first, and only that (`scripts/deps.sh --package`:
# debian/control's Build-Depends, lintian, devscripts for hardening-check, and
# the two validators). Steps: build the packages into the folder; check the
# layout of the package and of a plain `cmake --install`; validate the desktop
# entry and the metainfo; check the control fields (against debian/control),
# the installed size and the debug symbols; `lintian --pedantic` (no error, no
# warning, and every other tag explained in docs/packaging.md); `hardening-check` on
# the program; simulate the installation with apt-get, on this machine and on
# an empty Debian 12. The
# outputs of lintian and hardening-check stay in the folder (lintian.txt,
# hardening-check.txt). Exits non-zero on the first failure, saying what.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

step() { printf '\n== %s\n' "$*"; }
fail() {
    printf 'check_install: FAILED: %s\n' "$*" >&2
    exit 1
}
ok() { printf '   ok: %s\n' "$*"; }

scripts/deps.sh --package
for tool in cmake dpkg-buildpackage desktop-file-validate appstreamcli dpkg-deb lintian \
    hardening-check apt-get; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/deps.sh --package installs it)"
done

out=${1:-build/pkg}
[[ $out == /* ]] || out=$root/$out
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

step "Build the packages ($out)"
scripts/build_deb.sh "$out" >/dev/null || fail "building the packages"
version=$(sed -n 's/^project(Dorvella VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
debversion=$(dpkg-parsechangelog -l debian/changelog -S Version)
# A native package: the Debian version is the project's.
[[ $debversion == "$version" ]] ||
    fail "debian/changelog's version $debversion is not the project's $version"
arch=$(dpkg --print-architecture)
deb=$out/dorvella_${debversion}_${arch}.deb
dbgsym=$out/dorvella-dbgsym_${debversion}_${arch}.deb
changes=$out/dorvella_${debversion}_${arch}.changes
dsc=$out/dorvella_${debversion}.dsc
source_changes=$out/dorvella_${debversion}_source.changes
for f in "$deb" "$dbgsym" "$changes" "$dsc" "$source_changes"; do [[ -f $f ]] || fail "no $(basename "$f") in $out"; done
ok "$(basename "$dsc"); $(basename "$deb"), $(stat -c %s "$deb") bytes; $(basename "$dbgsym")"

# Width and height of a PNG, from its header.
png_size() {
    local bytes
    bytes=$(od -An -tu1 -j16 -N8 "$1" | tr -s ' \n' ' ')
    read -r w0 w1 w2 w3 h0 h1 h2 h3 <<<"$bytes"
    echo "$(((w0 << 24) | (w1 << 16) | (w2 << 8) | w3))x$(((h0 << 24) | (h1 << 16) | (h2 << 8) | h3))"
}

# Checks an installed tree: $1 is the prefix as seen from here (staging
# folder + prefix). Sets app_id from the desktop entry's name.
check_layout() {
    local prefix=$1 app_dir=$1/lib/dorvella link=$1/bin/dorvella
    [[ -f $app_dir/dorvella && -x $app_dir/dorvella ]] || fail "no executable $app_dir/dorvella"
    [[ $(head -c 4 "$app_dir/dorvella") == $'\x7fELF' ]] || fail "$app_dir/dorvella is not an ELF executable"
    local pdf=$prefix/share/dorvella/Dorvella.pdf
    [[ -f $pdf && ! -L $pdf ]] || fail "no help document share/dorvella/Dorvella.pdf"
    [[ $(head -c 5 "$pdf") == %PDF- ]] || fail "$pdf is not a PDF"
    [[ -L $app_dir/Dorvella.pdf && $(readlink "$app_dir/Dorvella.pdf") != /* ]] ||
        fail "lib/dorvella/Dorvella.pdf is not a relative link"
    [[ $(readlink -f "$app_dir/Dorvella.pdf") == $(readlink -f "$pdf") ]] ||
        fail "lib/dorvella/Dorvella.pdf does not lead to share/dorvella/Dorvella.pdf"
    ok "executable in lib/dorvella, the help document in share/dorvella and linked beside it"
    ls "$prefix"/share/man/man1/dorvella.1* >/dev/null 2>&1 || fail "no manual page share/man/man1/dorvella.1"
    ok "manual page $(cd "$prefix" && ls share/man/man1/dorvella.1*)"

    [[ -L $link ]] || fail "bin/dorvella is not a symbolic link"
    local target
    target=$(readlink "$link")
    [[ $target != /* ]] || fail "bin/dorvella points at an absolute path ($target); it must be relative"
    [[ $(readlink -f "$link") == $(readlink -f "$app_dir/dorvella") ]] ||
        fail "bin/dorvella -> $target does not resolve to lib/dorvella/dorvella"
    # What the help launcher does: the folder of the resolved executable.
    [[ -f $(dirname "$(readlink -f "$link")")/Dorvella.pdf ]] ||
        fail "Dorvella.pdf is not beside the resolved bin/dorvella"
    ok "bin/dorvella -> $target, and the help document lies beside where it leads"

    local desktops=("$prefix"/share/applications/*.desktop)
    [[ ${#desktops[@]} -eq 1 && -f ${desktops[0]} ]] ||
        fail "expected one desktop entry in share/applications, found: ${desktops[*]}"
    desktop=${desktops[0]}
    app_id=$(basename "$desktop" .desktop)
    [[ $app_id =~ ^[a-z][a-z0-9_-]*(\.[A-Za-z_][A-Za-z0-9_-]*){2,}$ ]] ||
        fail "desktop entry name $app_id is not a reverse-DNS application id"
    grep -qx "Exec=dorvella" "$desktop" || fail "$desktop does not start dorvella (Exec=dorvella)"
    grep -qx "Icon=$app_id" "$desktop" || fail "$desktop does not name the icon $app_id"
    local category
    for category in AudioVideo Player; do
        grep -Eq "^Categories=(.*;)?$category;" "$desktop" || fail "$desktop lacks the category $category"
    done
    ok "desktop entry share/applications/$app_id.desktop"

    metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
    [[ -f $metainfo ]] || fail "no metainfo share/metainfo/$app_id.metainfo.xml"
    grep -q "<id>$app_id</id>" "$metainfo" || fail "$metainfo: its id is not $app_id"
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
        fail "$metainfo does not launch $app_id.desktop"
    grep -q "<binary>dorvella</binary>" "$metainfo" || fail "$metainfo does not provide the binary dorvella"
    # The newest release (listed first) is the version being packaged.
    local newest
    newest=$(grep -o '<release [^>]*version="[^"]*"' "$metainfo" | head -n 1 | sed 's/.*version="//; s/"$//')
    [[ $newest == "$version" ]] ||
        fail "$metainfo: newest release is '$newest', the project is $version (add a <release>)"
    # Its date is the changelog's, as the packages' own.
    local dated wanted
    dated=$(grep -o '<release [^>]*date="[^"]*"' "$metainfo" | head -n 1 | sed 's/.*date="//; s/"$//')
    wanted=$(date -u -d "@$(dpkg-parsechangelog -l debian/changelog -S Timestamp)" +%F)
    [[ $dated == "$wanted" ]] || fail "$metainfo: release dated '$dated', the changelog $wanted"
    grep -q '<screenshot type="default">' "$metainfo" || fail "$metainfo has no default screenshot"
    local shot
    for shot in $(grep -o '/screenshots/[^<]*' "$metainfo" | sed 's,.*/,,'); do
        [[ -f docs/screenshots/$shot ]] || fail "$metainfo shows $shot, which docs/screenshots/ lacks"
    done
    ok "metainfo share/metainfo/$app_id.metainfo.xml (release $newest of $dated, screenshots)"

    local size icon
    for size in 16 22 24 32 48 64 128 256; do
        icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
        [[ -f $icon ]] || fail "no icon share/icons/hicolor/${size}x${size}/apps/$app_id.png"
        [[ $(png_size "$icon") == "${size}x${size}" ]] ||
            fail "$icon is $(png_size "$icon"), not ${size}x${size}"
    done
    icon=$prefix/share/icons/hicolor/scalable/apps/$app_id.svg
    [[ -f $icon ]] || fail "no scalable icon share/icons/hicolor/scalable/apps/$app_id.svg"
    python3 -c 'import sys, xml.etree.ElementTree as t; r = t.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' \
        "$icon" || fail "$icon is not an SVG image"
    ok "icons in hicolor 16 to 256, and scalable"
}

validate() {
    desktop-file-validate "$desktop" >"$tmp/desktop.log" 2>&1 ||
        { cat "$tmp/desktop.log"; fail "desktop-file-validate rejects $desktop"; }
    # desktop-file-validate exits 0 on warnings; treat them as failures too.
    if grep -q . "$tmp/desktop.log"; then
        cat "$tmp/desktop.log"
        fail "desktop-file-validate reports problems in $desktop"
    fi
    ok "desktop-file-validate"
    appstreamcli validate --pedantic --no-net "$metainfo" >"$tmp/metainfo.log" 2>&1 ||
        { cat "$tmp/metainfo.log"; fail "appstreamcli validate rejects $metainfo"; }
    # One pedantic note stays: the id's capital letter, which the desktop
    # entry and the icon are named after too.
    if grep -E '^[A-Z]: ' "$tmp/metainfo.log" | grep -qv ' cid-contains-uppercase-letter '; then
        cat "$tmp/metainfo.log"
        fail "appstreamcli validate --pedantic reports more than the id's capital letter"
    fi
    ok "appstreamcli validate --pedantic --no-net"
}

step "The package's files"
dpkg-deb -x "$deb" "$tmp/deb" || fail "dpkg-deb cannot unpack $deb"
check_layout "$tmp/deb/usr"
# A native package's changelog is the project's own: changelog.gz.
[[ -f $tmp/deb/usr/share/doc/dorvella/changelog.gz ]] || fail "no changelog.gz"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$tmp/deb/usr/share/doc/dorvella/copyright" || fail "the copyright file is not machine-readable (DEP-5)"
ok "changelog.gz, machine-readable copyright"
# The help document is dated by the changelog (SOURCE_DATE_EPOCH), not the build.
epoch=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)
pdfdate=$(date -u -d "@$epoch" +%Y%m%d%H%M%S)Z
grep -aq "/CreationDate (D:$pdfdate)" "$tmp/deb/usr/share/dorvella/Dorvella.pdf" ||
    fail "the help document is not dated $pdfdate (the changelog's date)"
ok "help document dated $pdfdate, the changelog's date"
out_version=$("$tmp/deb/usr/lib/dorvella/dorvella" --version </dev/null) || fail "dorvella --version fails"
[[ $out_version == "Dorvella $version" ]] || fail "dorvella --version says '$out_version'"
ok "dorvella --version: $out_version"

step "A plain cmake --install of the same build"
stage=$tmp/stage
DESTDIR=$stage cmake --install "$out/dorvella-$version/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)" \
    --prefix /usr/local >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install"; }
check_layout "$stage/usr/local"

step "Validators"
validate

step "Control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == dorvella ]] || fail "package name is '$(field Package)', not dorvella"
[[ $(field Version) == "$debversion" ]] || fail "package version is '$(field Version)', not $debversion"
[[ $(field Section) == video ]] || fail "package section is '$(field Section)', not video"
[[ -n $(field Maintainer) ]] || fail "the package has no maintainer"
[[ -n $(field Description) ]] || fail "the package has no description"
# The clauses of a comma-separated field, one a line (alternatives joined by
# " | "), version constraints left out.
clauses_of() {
    tr ',' '\n' <<<"$1" | sed -E 's/ *\([^)]*\)//g; s/[[:space:]]+/ /g; s/^ //; s/ $//' | grep -v '^$' || true
}
# What debian/control asks of the package in a field, substitution variables
# left out: the one list of what Dorvella runs with.
control_field() {
    perl -MDpkg::Control::Info -e '
        my $p = Dpkg::Control::Info->new("debian/control")->get_pkg_by_name("dorvella");
        print $p->{$ARGV[0]} // ""' "$1"
}
# Every clause that $2 names is among the built package's field $1.
check_field() {
    local name=$1 built need
    built=$(clauses_of "$(field "$name")")
    while IFS= read -r need; do
        [[ $need == *"\${"* ]] && continue
        grep -Fqx -- "$need" <<<"$built" || fail "$name lacks '$need': $(field "$name")"
    done < <(clauses_of "$2")
    ok "$name: $(field "$name")"
}
# Depends as debian/control has it, and the libraries the program links,
# which ${shlibs:Depends} fills in.
check_field Depends "$(control_field Depends), libqt6core6, libqt6gui6, libqt6widgets6, libqt6dbus6,
    libgstreamer1.0-0, libgstreamer-plugins-base1.0-0"
check_field Recommends "$(control_field Recommends)"
check_field Suggests "$(control_field Suggests)"
# What the files take: each in whole KiB, each folder and link as one. dpkg
# counts its own folders too: a few KiB more, no more.
counted=$(find "$tmp/deb" -mindepth 1 -printf '%y %s\n' |
    awk '$1 == "f" { kib += int(($2 + 1023) / 1024); next } { kib += 1 } END { print kib }')
size=$(field Installed-Size)
((size >= counted && size <= counted + counted / 50 + 4)) ||
    fail "Installed-Size is $size KiB, the files take $counted KiB"
ok "Installed-Size: $size KiB; the files take $counted KiB"

step "Debug symbols"
binary=$tmp/deb/usr/lib/dorvella/dorvella
build_id=$(readelf -n "$binary" | sed -n 's/^ *Build ID: //p')
[[ -n $build_id ]] || fail "the program has no build id"
! readelf -S "$binary" | grep -q '\.debug_info' || fail "the program is not stripped"
readelf -p .gnu_debuglink "$binary" 2>/dev/null | grep -q "${build_id:2}.debug" ||
    fail "the program has no debug link to its symbols"
dpkg-deb -x "$dbgsym" "$tmp/dbgsym"
symbols=$tmp/dbgsym/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
[[ -f $symbols ]] || fail "$(basename "$dbgsym") has no usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"
readelf -S "$symbols" 2>/dev/null | grep -q '\.debug_info' || fail "the debug symbols carry no debug information"
ok "stripped, build id $build_id, symbols and debug link in $(basename "$dbgsym")"

step "lintian --pedantic"
# The source package and both binary packages. Every tag shown, the
# informational and experimental ones too; errors and warnings fail, and each
# other tag must be explained in docs/packaging.md.
lintian --pedantic --display-info --display-experimental --tag-display-limit 0 \
    "$source_changes" "$changes" >"$out/lintian.txt" 2>&1 || true
cat "$out/lintian.txt"
! grep -Eq '^[EW]: ' "$out/lintian.txt" || fail "lintian reports errors or warnings ($out/lintian.txt)"
for tag in $(sed -nE 's/^[A-Z]: [^ ]+( source)?: ([a-z0-9-]+).*/\2/p' "$out/lintian.txt" | sort -u); do
    grep -q "\`$tag\`" docs/packaging.md || fail "lintian's tag $tag is not explained in docs/packaging.md"
done
ok "no errors or warnings; the rest explained in docs/packaging.md ($out/lintian.txt)"

step "hardening-check"
# Control-flow protection (-x): Debian 12's C library and start files carry
# no CET marking, so the linker can give no program the note (not /usr/bin/ls
# either); the code is compiled with -fcf-protection all the same.
hardening-check --nocfprotection "$binary" >"$out/hardening-check.txt" 2>&1 ||
    { cat "$out/hardening-check.txt"; fail "hardening-check ($out/hardening-check.txt)"; }
cat "$out/hardening-check.txt"
ok "hardening-check ($out/hardening-check.txt)"

step "apt-get install -s (simulation)"
if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
    echo "   no package lists yet: apt-get update"
    sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q >"$tmp/update.log" || { cat "$tmp/update.log"; fail "apt-get update"; }
fi
# --reinstall: the same version may already be installed here (the
# autopkgtest installs it), and apt would then have nothing to do.
simulate() {
    local log=$1
    shift
    apt-get "$@" install -s --reinstall "$deb" >"$log" 2>&1 || { cat "$log"; return 1; }
    grep -q '^Inst dorvella ' "$log" || { cat "$log"; return 1; }
}
simulate "$tmp/apt-here.log" || fail "apt-get install -s ./$(basename "$deb") fails on this machine"
ok "installs here: $(grep -c '^Inst ' "$tmp/apt-here.log") packages to install"
# A fresh machine: no package installed at all, so every dependency, down to
# libc, has to come from the package lists.
: >"$tmp/empty-status"
simulate "$tmp/apt-fresh.log" -o "Dir::State::status=$tmp/empty-status" ||
    fail "apt-get install -s ./$(basename "$deb") does not resolve on an empty Debian"
ok "installs on an empty Debian: $(grep -c '^Inst ' "$tmp/apt-fresh.log") packages, dependencies resolved"

printf '\ncheck_install: all checks passed; package: %s\n' "$deb"
