#!/usr/bin/env bash
# Installs what building and the demo need, builds vxtract, vxtract-whole-disc
# and the demo disc tool (without the tests), writes the demo disc and starts
# the dialogue on it, with drive Q mapped to the disc, in an output folder
# outside the source tree; then says how to extract the whole demo disc.
build_targets="vxtract vxtract-whole-disc make_demo_disc"
VXTRACT_CMAKE_FLAGS="${VXTRACT_CMAKE_FLAGS:-} -DVXTRACT_TESTS=OFF"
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
echo
echo "The whole demo disc, 1619 WAVE files in 23 runs, with a progress bar:"
printf '    VXTRACT_DRIVE_Q=%q %q q %q\n' "$disc" "$build_dir/vxtract-whole-disc" "$output/whole-disc"
