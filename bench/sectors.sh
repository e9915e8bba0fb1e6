#!/usr/bin/env bash
# Checked and damaged raw sectors, and ECM images, on the disc of
# bench/run.sh (which calls this with its settings, its built programs and
# its disc): the EDC's throughput and the mending rates of the damage table
# (sector_check_bench); the whole disc from the BIN/CUE, every sector checked,
# against the folder; from a BIN with damaged sectors, mendable and not;
# from an ECM of the BIN against the BIN; and --check over the BIN.
# Expects: build_dir, work, disc, cue, rounds, answers, and the functions
# seconds, median, ratio, fresh and run_vxtract_on of bench/run.sh.
sectors_status=0
"$build_dir/sector_check_bench"

damaged=$work/damaged
mkdir -p "$damaged"
cp "$work/disc.bin" "$damaged/disc.bin"
cp "$cue" "$damaged/disc.cue"
# Three bytes in one sector of every 500, which their parity mends, and one
# sector in 20000 beyond mending; a fixed seed.
python3 - "$damaged/disc.bin" <<'PY'
import os, random, sys
path = sys.argv[1]
sectors = os.path.getsize(path) // 2352
random.seed(2026)
with open(path, "r+b") as f:
    for s in range(1000, sectors, 500):
        count = 600 if s % 20000 == 1000 else 3
        for i in random.sample(range(16, 2064), count):
            f.seek(s * 2352 + i)
            b = f.read(1)[0]
            f.seek(s * 2352 + i)
            f.write(bytes([b ^ 0x5A]))
PY
"$build_dir/tests/image/make_ecm" "$work/disc.bin" "$damaged/disc.bin.ecm"

run_cue() { run_vxtract_on "$cue" "$work/progress-cue.txt"; }
run_folder() { run_vxtract_on "$disc" "$work/progress.txt"; }
# The damaged BIN by vxtract-whole-disc, which goes past the samples it cannot read.
run_damaged() {
    "$build_dir/vxtract-whole-disc" "$damaged/disc.cue" "$work/out" >"$work/progress-damaged.txt" || true
}
run_ecm() { run_vxtract_on "$damaged/disc.bin.ecm" "$work/progress-ecm.txt"; }
run_check() { "$build_dir/vxtract-whole-disc" --check "$cue" >/dev/null; }

times_folder=() times_cue=() times_damaged=() times_ecm=() times_check=()
for ((round = 1; round <= rounds; round++)); do
    echo "sectors round $round of $rounds" >&2
    fresh "$work/out"; : >"$work/progress.txt"
    times_folder+=("$(seconds run_folder)")
    fresh "$work/out"; : >"$work/progress-cue.txt"
    times_cue+=("$(seconds run_cue)")
    fresh "$work/out"; : >"$work/progress-damaged.txt"
    times_damaged+=("$(seconds run_damaged)")
    [ "$round" -eq 1 ] && rm -rf "$work/damaged-out" && mv "$work/out" "$work/damaged-out" &&
        mkdir -p "$work/out"
    fresh "$work/out"; : >"$work/progress-ecm.txt"
    times_ecm+=("$(seconds run_ecm)")
    [ "$round" -eq 1 ] && rm -rf "$work/ecm-out" && mv "$work/out" "$work/ecm-out" &&
        mkdir -p "$work/out"
    times_check+=("$(seconds run_check)")
done
rm -rf "$work/out"
folder_median=$(median "${times_folder[@]}")
cue_median=$(median "${times_cue[@]}")
damaged_median=$(median "${times_damaged[@]}")
ecm_median=$(median "${times_ecm[@]}")
check_median=$(median "${times_check[@]}")
echo
echo "BIN/CUE checked/folder (whole disc):   $(ratio "$cue_median" "$folder_median") (at most 1.10)"
echo "damaged BIN/CUE by vxtract-whole-disc/folder by hand: $(ratio "$damaged_median" "$folder_median")"
echo "ECM of the BIN/BIN (whole disc):       $(ratio "$ecm_median" "$cue_median") (at most 1.30)"
printf '  --check over the BIN:              %.3f s (%s bytes)\n' "$check_median" "$(wc -c <"$work/disc.bin")"
lost=$(grep -c '^not written: ' "$work/progress-damaged.txt")
echo "  damaged BIN: $lost samples not written (their sectors beyond mending), the rest as the folder's:"
differing=0
rm -rf "$work/damaged-out/logs"
for file in "$work/damaged-out"/*.wav; do
    cmp -s "$file" "$work/vxtract-out/$(basename "$file")" || differing=$((differing + 1))
done
echo "  $(ls "$work/damaged-out" | wc -l) WAVE files written, $differing differing from the folder's"
[ "$differing" -eq 0 ] || sectors_status=1
if diff -rq "$work/ecm-out" "$work/vxtract-out" >/dev/null; then
    echo "WAVE files from the ECM identical to the folder's: $(ls "$work/ecm-out" | wc -l)"
else
    echo "WAVE files from the ECM differ from the folder's"
    sectors_status=1
fi
awk -v a="$cue_median" -v b="$folder_median" 'BEGIN { exit !(a > 1.1 * b) }' &&
    echo "the checked BIN/CUE takes more than 1.1 times the folder's time" && sectors_status=1
awk -v a="$ecm_median" -v b="$cue_median" 'BEGIN { exit !(a > 1.3 * b) }' &&
    echo "the ECM takes more than 1.3 times the BIN's time" && sectors_status=1
rm -rf "$damaged" "$work/damaged-out" "$work/ecm-out"
[ "$sectors_status" -eq 0 ]
