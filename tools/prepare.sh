# Shared by demo.sh and test.sh: installs what this machine lacks from
# Debian's packages, then configures and builds into $build_dir.
# Settings: VXTRACT_BUILD_DIR (default build), VXTRACT_CMAKE_FLAGS,
# want_benchmark=1 for Google Benchmark, want_windows=1 for the Windows build
# and Wine, and build_targets (default all).

set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${VXTRACT_BUILD_DIR:-$source_dir/build}
source "$source_dir/tools/install_missing.sh"

need_package cmake cmake
need_package g++ g++
need_package make make
need_package /usr/include/gtest/gtest.h libgtest-dev
need_package sox sox
# The image reader decodes CHD with these libraries; its tests make CHD files
# with chdman.
need_package /usr/include/zlib.h zlib1g-dev
need_package /usr/include/lzma.h liblzma-dev
need_package /usr/include/FLAC/stream_decoder.h libflac-dev
need_package /usr/include/zstd.h libzstd-dev
need_package pkg-config pkg-config
need_package chdman mame-tools
# The image tests make their images with xorriso; a short fuzzing run of the
# image reader needs clang and its fuzzer runtime; the Debian package needs
# dpkg-shlibdeps, and its test renders the manual pages with man.
need_package xorriso xorriso
need_package clang++ clang
need_package /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a libclang-rt-14-dev
need_package dpkg-shlibdeps dpkg-dev
need_package man man-db
if [ "${want_benchmark:-0}" = 1 ]; then
    need_package /usr/include/benchmark/benchmark.h libbenchmark-dev
fi
if [ "${want_windows:-0}" = 1 ]; then
    need_package x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
    need_package wine wine
    need_package wine64 wine64
    need_package unzip unzip
fi
install_needed

build() {
    # shellcheck disable=SC2086
    cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release ${VXTRACT_CMAKE_FLAGS:-} >/dev/null
    local targets=()
    for target in ${build_targets:-}; do
        targets+=(--target "$target")
    done
    cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}"
}

build
