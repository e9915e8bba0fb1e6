#!/usr/bin/env bash
# Installs what is missing, builds the program for Linux and for Windows, and
# runs every test: the end-to-end ones against both programs, the Windows one
# under Wine. VXTRACT_WINDOWS=0 leaves Windows out; VXTRACT_CTEST_FLAGS go to
# ctest (such as -R Chd for some of the tests); the other settings are those
# of tools/prepare.sh.
want_windows=${VXTRACT_WINDOWS:-1}
tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
windows_exe=
if [ "$want_windows" = 1 ]; then
    windows_exe=$(dirname "$tools_dir")/build-windows/vxtract.exe
fi
VXTRACT_CMAKE_FLAGS="${VXTRACT_CMAKE_FLAGS:-} -DVXTRACT_TESTS=ON -DVXTRACT_WINDOWS_EXE=$windows_exe"
want_tests=1
source "$tools_dir/prepare.sh"
if [ "$want_windows" = 1 ]; then
    bash "$tools_dir/build_windows.sh"
fi
# shellcheck disable=SC2086
ctest --test-dir "$build_dir" --output-on-failure -j "${VXTRACT_JOBS:-$(nproc)}" ${VXTRACT_CTEST_FLAGS:-}
