# Shared by demo.sh and test.sh: installs what this machine lacks from
# Debian's packages, then configures and builds into $build_dir.
# Settings: VXTRACT_BUILD_DIR (default build), VXTRACT_JOBS (default all the
# cores), VXTRACT_CMAKE_FLAGS, CXX (default g++; a clang++ brings clang, and
# libc++ for -stdlib=libc++ in CXXFLAGS), want_tests=1 for what only the
# tests need, want_benchmark=1 for Google Benchmark, want_windows=1 for the
# Windows build and Wine, and build_targets (default all).

set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${VXTRACT_BUILD_DIR:-$source_dir/build}
source "$source_dir/tools/install_missing.sh"

need_package cmake cmake
need_package g++ g++
if [[ ${CXX:-} == *clang* ]]; then
    need_package "$CXX" clang
    if [[ " ${CXXFLAGS:-} " == *" -stdlib=libc++ "* ]]; then
        need_package_unless libc++-dev builds "$CXX" '#include <string>
int main() { return std::string("libc++").size() == 6 ? 0 : 1; }' -stdlib=libc++
        need_package_unless libc++abi-dev builds "$CXX" '#include <stdexcept>
int main() { try { throw std::runtime_error("libc++abi"); } catch (...) { return 0; } }' \
            -stdlib=libc++
    fi
fi
need_package make make
# The image reader decodes CHD with these libraries.
need_package pkg-config pkg-config
need_package /usr/include/zlib.h zlib1g-dev
need_package /usr/include/lzma.h liblzma-dev
need_package /usr/include/FLAC/stream_decoder.h libflac-dev
need_package /usr/include/zstd.h libzstd-dev
# GoogleTest, unless the build leaves the tests out.
if [[ " ${VXTRACT_CMAKE_FLAGS:-} " != *" -DVXTRACT_TESTS=OFF "* ]]; then
    need_package /usr/include/gtest/gtest.h libgtest-dev
fi
if [ "${want_tests:-0}" = 1 ]; then
    # The expected WAVE files come from sox and the image tests make their
    # images with xorriso and their CHD files with chdman; a short fuzzing run
    # of the image reader needs clang and its fuzzer runtime; the Debian
    # package needs dpkg-shlibdeps, and its test renders the manual pages with
    # man. The sheets of other machines are read under C.UTF-8 and
    # ja_JP.UTF-8, which the tests make with localedef from Debian's locale
    # sources: Wine maps non-ASCII names only under a UTF-8 locale and takes
    # its ANSI code page from the locale.
    need_package sox sox
    need_package xorriso xorriso
    need_package chdman mame-tools
    need_package clang++ clang
    need_package_unless libclang-rt-dev builds clang++ \
        'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
        -fsanitize=fuzzer
    need_package dpkg-shlibdeps dpkg-dev
    need_package man man-db
    # The packaging test runs Debian's checks of the package.
    need_package lintian lintian
    need_package /usr/share/i18n/locales/ja_JP locales
    # The disc's page is loaded in headless Chromium.
    need_package chromium chromium
fi
if [ "${want_benchmark:-0}" = 1 ]; then
    need_package /usr/include/benchmark/benchmark.h libbenchmark-dev
fi
if [ "${want_windows:-0}" = 1 ]; then
    need_package x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
    need_package wine wine
    # Debian's wine64 puts its loader beside wineserver64, not on PATH.
    need_package /usr/lib/wine/wine64 wine64
    need_package unzip unzip
    # The Windows codec tests decode what Linux's own encoders wrote.
    need_package flac flac
    need_package zstd zstd
    need_package xz xz-utils
fi
install_needed

build() {
    # shellcheck disable=SC2086
    cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release ${VXTRACT_CMAKE_FLAGS:-} >/dev/null
    local targets=()
    for target in ${build_targets:-}; do
        targets+=(--target "$target")
    done
    cmake --build "$build_dir" -j "${VXTRACT_JOBS:-$(nproc)}" "${targets[@]}"
}

build
