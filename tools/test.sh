#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
source "$(dirname "${BASH_SOURCE[0]}")/prepare.sh"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
