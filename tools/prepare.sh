# Shared by demo.sh and test.sh: installs what this machine lacks from
# Debian's packages, then configures and builds into $build_dir.
# Settings: VXTRACT_BUILD_DIR (default build), VXTRACT_CMAKE_FLAGS,
# want_benchmark=1 for Google Benchmark, and build_targets (default all).

set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${VXTRACT_BUILD_DIR:-$source_dir/build}

install_missing() {
    local missing=()
    command -v cmake >/dev/null || missing+=(cmake)
    command -v g++ >/dev/null || missing+=(g++)
    command -v make >/dev/null || missing+=(make)
    [ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
    command -v sox >/dev/null || missing+=(sox)
    if [ "${want_benchmark:-0}" = 1 ]; then
        [ -f /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
    fi
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

build() {
    # shellcheck disable=SC2086
    cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release ${VXTRACT_CMAKE_FLAGS:-} >/dev/null
    local targets=()
    for target in ${build_targets:-}; do
        targets+=(--target "$target")
    done
    cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}"
}

install_missing
build
