#!/usr/bin/env bash
# Installs what is missing, builds, writes the demo disc and starts the
# dialogue on it, with drive Q mapped to the disc, in an output folder outside
# the source tree.
build_targets="vxtract make_demo_disc"
source "$(dirname "${BASH_SOURCE[0]}")/prepare.sh"
disc=$build_dir/demo-disc
"$build_dir/make_demo_disc" "$disc"
output=${VXTRACT_DEMO_OUTPUT:-${TMPDIR:-/tmp}/vxtract-demo}
mkdir -p "$output"
echo "WAVE files go to $output; the demo disc is drive q."
cd "$output"
status=0
VXTRACT_DRIVE_Q=$disc "$build_dir/vxtract" || status=$?
echo
echo "vxtract ended with status $status (every run does); files in $output:"
ls "$output"
