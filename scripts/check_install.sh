#!/usr/bin/env bash
# Checks what a person installs: the `cmake --install` layout, the desktop
# entry and the AppStream metainfo, and the Debian package built by CPack.
#
#   scripts/check_install.sh [build-dir]
#
# Without an argument, configures a Release build (no tests, no benchmarks) in
# build/pkg; with one, builds and packages that build folder as it is.
# Steps: build; install into a temporary folder (DESTDIR) and check the layout;
# validate the desktop entry and the metainfo; build the .deb with cpack;
# check its control fields and contents; simulate its installation with
# apt-get, on this machine and on a fresh Debian 12 (an empty package
# database), which resolves every dependency against the package lists.
# Needs the packages of `scripts/deps.sh --test`. Exits non-zero on the first
# failure, saying what failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

step() { printf '\n== %s\n' "$*"; }
fail() {
    printf 'check_install: FAILED: %s\n' "$*" >&2
    exit 1
}
ok() { printf '   ok: %s\n' "$*"; }

for tool in cmake cpack desktop-file-validate appstreamcli dpkg-deb dpkg-shlibdeps apt-get; do
    command -v "$tool" >/dev/null ||
        fail "$tool is not installed (scripts/deps.sh --test installs what this check needs)"
done

build=${1:-build/pkg}
[[ $build == /* ]] || build=$root/$build
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

step "Build ($build)"
if [[ ! -f $build/CMakeCache.txt ]]; then
    generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
        -DDORVELLA_TESTS=OFF -DDORVELLA_BENCH=OFF >"$tmp/configure.log" ||
        { cat "$tmp/configure.log"; fail "configuring $build"; }
fi
cmake --build "$build" -j "$(nproc)" >"$tmp/build.log" ||
    { tail -n 40 "$tmp/build.log"; fail "building $build"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || fail "no project version in $build/CMakeCache.txt"
ok "built version $version"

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
    [[ -s $app_dir/Dorvella.pdf ]] || fail "no help document beside the executable ($app_dir/Dorvella.pdf)"
    [[ $(head -c 5 "$app_dir/Dorvella.pdf") == %PDF- ]] || fail "$app_dir/Dorvella.pdf is not a PDF"
    ok "executable and Dorvella.pdf side by side in lib/dorvella"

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
    ok "metainfo share/metainfo/$app_id.metainfo.xml (release $newest)"

    local size icon
    for size in 16 22 24 32 48 64 128 256; do
        icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
        [[ -f $icon ]] || fail "no icon share/icons/hicolor/${size}x${size}/apps/$app_id.png"
        [[ $(png_size "$icon") == "${size}x${size}" ]] ||
            fail "$icon is $(png_size "$icon"), not ${size}x${size}"
    done
    ok "icons in hicolor 16 to 256"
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
    appstreamcli validate --no-net "$metainfo" >"$tmp/metainfo.log" 2>&1 ||
        { cat "$tmp/metainfo.log"; fail "appstreamcli validate rejects $metainfo"; }
    ok "appstreamcli validate --no-net"
}

step "cmake --install into a temporary folder"
stage=$tmp/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$tmp/install.log" ||
    { cat "$tmp/install.log"; fail "cmake --install"; }
check_layout "$stage/usr"

step "Validators"
validate

step "Debian package (cpack)"
arch=$(dpkg --print-architecture)
deb=$build/dorvella_${version}_${arch}.deb
rm -f "$build"/dorvella_*.deb
(cd "$build" && cpack -G DEB) >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fail "cpack"; }
[[ -f $deb ]] || { cat "$tmp/cpack.log"; fail "cpack wrote no $(basename "$deb")"; }
ok "$(basename "$deb"), $(stat -c %s "$deb") bytes"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == dorvella ]] || fail "package name is '$(field Package)', not dorvella"
[[ $(field Version) == "$version" ]] || fail "package version is '$(field Version)', not $version"
[[ $(field Section) == video ]] || fail "package section is '$(field Section)', not video"
[[ -n $(field Maintainer) ]] || fail "the package has no maintainer"
[[ -n $(field Description) ]] || fail "the package has no description"
depends=$(field Depends)
# One clause of the comma-separated Depends (alternatives joined by " | "),
# version constraints left out.
has_clause() {
    local wanted=$1 clause
    while IFS= read -r clause; do
        clause=$(sed -E 's/ *\([^)]*\)//g; s/^ +//; s/ +$//' <<<"$clause")
        [[ $clause == "$wanted" ]] && return 0
    done < <(tr ',' '\n' <<<"$depends")
    return 1
}
for need in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins \
    libgstreamer1.0-0 libgstreamer-plugins-base1.0-0 \
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad \
    gstreamer1.0-libav "timgm6mb-soundfont | fluid-soundfont-gm"; do
    has_clause "$need" || fail "Depends lacks '$need': $depends"
done
ok "Depends: $depends"
[[ $(field Recommends) == *xdg-utils* ]] || fail "Recommends lacks xdg-utils (opens the help document)"
ok "Recommends: $(field Recommends)"

dpkg-deb -x "$deb" "$tmp/deb" || fail "dpkg-deb cannot unpack $deb"
unpacked=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' | grep -v '/$' | sort)
expected=$( (cd "$stage" && find . ! -type d) | sed 's|^\./||' | sort)
[[ $unpacked == "$expected" ]] ||
    fail "the package's files differ from cmake --install's: $(diff <(echo "$expected") <(echo "$unpacked") | grep '^[<>]' | tr '\n' ' ')"
check_layout "$tmp/deb/usr"

step "apt-get install -s (simulation)"
if ! compgen -G '/var/lib/apt/lists/*_Packages*' >/dev/null; then
    echo "   no package lists yet: apt-get update"
    sudo=()
    [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    "${sudo[@]}" apt-get update -q >"$tmp/update.log" || { cat "$tmp/update.log"; fail "apt-get update"; }
fi
simulate() {
    local log=$1
    shift
    apt-get "$@" install -s "$deb" >"$log" 2>&1 || { cat "$log"; return 1; }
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
