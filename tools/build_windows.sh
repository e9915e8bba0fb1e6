#!/usr/bin/env bash
# Cross-builds the native Windows programs with Debian's mingw-w64, installing
# it when missing: build-windows/vxtract.exe and vxtract-whole-disc.exe, each
# one statically linked x86-64 executable, and the zip for Windows users beside
# them; and the catalogue's unit tests as build-windows/windows_unit_tests.exe,
# those of the codec libraries as build-windows/windows_codecs_tests.exe and
# those of its child processes as build-windows/windows_process_tests.exe,
# which the test suite runs under Wine. The codec libraries come from
# tools/build_windows_deps.sh.
# Settings: VXTRACT_WINDOWS_BUILD_DIR (default build-windows).
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${VXTRACT_WINDOWS_BUILD_DIR:-$source_dir/build-windows}
source "$source_dir/tools/install_missing.sh"

need_package x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
# The zip holds the manual pages rendered as text.
need_package groff groff-base
install_needed
bash "$source_dir/tools/build_windows_deps.sh"

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVXTRACT_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "${VXTRACT_JOBS:-$(nproc)}" --target vxtract vxtract-whole-disc windows_unit_tests \
    windows_codecs_tests windows_process_tests
# The download for Windows users: vxtract.exe, vxtract-whole-disc.exe, the
# README, the licence and the runtime's notices.
(cd "$build_dir" && cpack -G ZIP >/dev/null)
echo "built $build_dir/vxtract.exe, $build_dir/vxtract-whole-disc.exe and" "$build_dir"/vxtract-*-win64.zip
