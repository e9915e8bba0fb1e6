#!/usr/bin/env bash
# Cross-builds the codec libraries of the Windows program, libFLAC, libzstd and
# liblzma, as static libraries from Debian's own source packages (flac,
# libzstd, xz-utils), into build-windows/deps/prefix; zlib comes built, from
# libz-mingw-w64-dev. The sources come with `apt-get source` through a source
# list of this script's own, so the machine's apt configuration stays as it
# is. A library already built by this very script is kept: a change here
# builds them all again.
# Settings: VXTRACT_WINDOWS_BUILD_DIR (default build-windows),
# VXTRACT_DEBIAN_MIRROR (default http://deb.debian.org/debian) and
# VXTRACT_DEBIAN_SECURITY_MIRROR (default http://deb.debian.org/debian-security).
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${VXTRACT_WINDOWS_BUILD_DIR:-$source_dir/build-windows}
deps_dir=$build_dir/deps
prefix=$deps_dir/prefix
jobs=$(nproc)
source "$source_dir/tools/install_missing.sh"

need_package x86_64-w64-mingw32-gcc-posix gcc-mingw-w64-x86-64-posix
need_package /usr/x86_64-w64-mingw32/lib/libz.a libz-mingw-w64-dev
need_package cmake cmake
need_package make make
need_package dpkg-source dpkg-dev
install_needed

recipe=$(sha256sum "${BASH_SOURCE[0]}" "$source_dir/cmake/mingw-w64.cmake" | sha256sum | cut -c1-16)
# Each library's stamp holds the recipe that built it and the source version.
built_by_this_recipe() {
    [ -f "$prefix/stamps/$1" ] && [ "$(head -n 1 "$prefix/stamps/$1")" = "$recipe" ]
}

packages=(flac libzstd xz-utils)
wanted=()
for package in "${packages[@]}"; do
    built_by_this_recipe "$package" || wanted+=("$package")
done
if [ ${#wanted[@]} -eq 0 ]; then
    echo "codec libraries for Windows: cached in $prefix"
    exit 0
fi

log=$deps_dir/build.log
mkdir -p "$deps_dir"
: >"$log"
fail() {
    echo "error: $1; the last lines of $log:" >&2
    tail -n 20 "$log" >&2
    exit 1
}

# The Debian release of this machine, its sources only.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:?}")
mirror=${VXTRACT_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security_mirror=${VXTRACT_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
apt_dir=$deps_dir/apt
rm -rf "$apt_dir"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
keyring="signed-by=/usr/share/keyrings/debian-archive-keyring.gpg"
cat >"$apt_dir/sources.list" <<EOF
deb-src [$keyring] $mirror $codename main
deb-src [$keyring] $mirror $codename-updates main
deb-src [$keyring] $security_mirror $codename-security main
EOF
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
    -o APT::Sandbox::User="$(id -un)" -q)
echo "codec libraries for Windows: fetching Debian's sources of ${wanted[*]}" >&2
apt-get "${apt_options[@]}" --error-on=any update >>"$log" 2>&1 || fail "could not read Debian's source lists"

# A mirror may lack the newest version that its lists name: the versions are
# tried newest first.
versions_newest_first() {
    local versions=() version i
    while read -r version; do
        i=${#versions[@]}
        versions+=("$version")
        while [ "$i" -gt 0 ] && dpkg --compare-versions "${versions[i - 1]}" lt "$version"; do
            versions[i]=${versions[i - 1]}
            versions[i - 1]=$version
            i=$((i - 1))
        done
    done < <(apt-cache "${apt_options[@]}" showsrc "$1" 2>>"$log" |
        sed -n "/^Package: $1\$/,/^\$/s/^Version: //p" | sort -u)
    printf '%s\n' "${versions[@]}"
}

# Fetches and unpacks a source package into $deps_dir/source/PACKAGE and
# prints the folder.
fetch_source() {
    local package=$1 version
    local work=$deps_dir/source/$package
    for version in $(versions_newest_first "$package"); do
        rm -rf "$work"
        mkdir -p "$work"
        if (cd "$work" && apt-get "${apt_options[@]}" source "$package=$version") >>"$log" 2>&1; then
            echo "$version" >"$work/version"
            find "$work" -mindepth 1 -maxdepth 1 -type d
            return 0
        fi
    done
    fail "could not fetch the source package $package"
}

toolchain=$source_dir/cmake/mingw-w64.cmake
# Configures one library's CMake project, builds its TARGET and installs it
# into the prefix: all of it, or the install COMPONENT given ("" for all).
cmake_library() {
    local name=$1 project=$2 target=$3 component=$4
    shift 4
    local build=$deps_dir/build/$name
    rm -rf "$build"
    {
        cmake -S "$project" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
            -DCMAKE_CROSSCOMPILING_EMULATOR= -DBUILD_SHARED_LIBS=OFF "$@" &&
            cmake --build "$build" -j "$jobs" --target "$target" &&
            cmake --install "$build" ${component:+--component "$component"}
    } >>"$log" 2>&1 || fail "could not build $name for Windows"
}

stamp() {
    mkdir -p "$prefix/stamps"
    printf '%s\n%s\n' "$recipe" "$(cat "$deps_dir/source/$1/version")" >"$prefix/stamps/$1"
    echo "built $1 $(tail -n 1 "$prefix/stamps/$1") for Windows" >&2
}

for package in "${wanted[@]}"; do
    source_tree=$(fetch_source "$package")
    case $package in
    flac)
        # libFLAC alone, without libssp: with stack protection or fortified
        # sources the library drags in libssp and a trailing -Wl,-Bdynamic.
        cmake_library flac "$source_tree" FLAC "" \
            -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
            -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF \
            -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
        ;;
    libzstd)
        # Decoding needs no threads and no legacy formats.
        cmake_library zstd "$source_tree/build/cmake" libzstd_static "" \
            -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_PROGRAMS=OFF \
            -DZSTD_BUILD_TESTS=OFF -DZSTD_BUILD_CONTRIB=OFF -DZSTD_LEGACY_SUPPORT=OFF \
            -DZSTD_MULTITHREAD_SUPPORT=OFF
        ;;
    xz-utils)
        # The project always builds the xz programs too; only liblzma is built
        # and installed.
        cmake_library lzma "$source_tree" liblzma liblzma_Development
        ;;
    esac
    stamp "$package"
done
echo "codec libraries for Windows: built into $prefix"
