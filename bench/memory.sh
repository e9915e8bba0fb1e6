#!/usr/bin/env bash
# The least address space a run needs, from each kind of image of the disc of
# bench/run.sh (which calls this with its settings, its built programs and its
# disc): category 9 (292 files in one run) under `prlimit --as`, found by
# halving between 8 and 1024 MiB, counted as working when it writes the same
# WAVE files as the run without a limit and ends as it does; every kind must
# work under 256 MiB. A limit below the least must end, for an image, as a
# read or open failure that says memory ran out, exit status 1, no signal.
# Expects: build_dir, work, disc, iso, cue, vxtract and the functions fresh
# and counts of bench/run.sh.
memory_status=0
memory=$work/memory
mkdir -p "$memory"
"$build_dir/tests/image/make_ecm" "$work/disc.bin" "$memory/disc.bin.ecm"
kinds=("folder:$disc" "ISO:$iso" "BIN/CUE:$cue" "ECM:$memory/disc.bin.ecm")
if command -v chdman >/dev/null; then
    [ -f "$memory/disc.chd" ] || chdman createcd -f -i "$cue" -o "$memory/disc.chd" >/dev/null 2>&1
    kinds+=("CHD:$memory/disc.chd")
fi

# Category 9 from $1 under a limit of $2 MiB (none for 0) into $memory/out;
# its exit status, or 128 and the signal's number.
run_limited() {
    fresh "$memory/out"
    local limit=()
    [ "$2" -gt 0 ] && limit=(prlimit --as=$(($2 << 20)))
    (cd "$memory/out" && echo "q 9 1 ${counts[9]}" |
        VXTRACT_DRIVE_Q=$1 "${limit[@]}" "$vxtract" >stdout.txt 2>stderr.txt)
}

for kind in "${kinds[@]}"; do
    name=${kind%%:*} root=${kind#*:}
    run_limited "$root" 0
    unlimited=$?
    rm -rf "$memory/reference" && mv "$memory/out" "$memory/reference"
    rm -f "$memory/reference/stdout.txt" "$memory/reference/stderr.txt"
    low=8 high=1024
    while [ $((high - low)) -gt 1 ]; do
        middle=$(((low + high) / 2))
        run_limited "$root" "$middle"
        status=$?
        rm -f "$memory/out/stdout.txt" "$memory/out/stderr.txt"
        if [ "$status" -eq "$unlimited" ] && diff -rq "$memory/reference" "$memory/out" >/dev/null; then
            high=$middle
        else
            low=$middle
        fi
    done
    # Just below the least: the failure the run gives, and how it ended.
    run_limited "$root" "$low"
    status=$?
    said=$(tail -n 1 "$memory/out/stderr.txt")
    # Without a line of its own, the message on standard output.
    [ -n "$said" ] || said=$(tail -n 1 "$memory/out/stdout.txt" | sed 's/.*? //')
    printf '  %-8s least --as %4d MiB; at %d MiB: status %d, "%s"\n' "$name:" "$high" "$low" "$status" "$said"
    if [ "$high" -gt 256 ]; then
        echo "a run from the $name needs more than 256 MiB of address space"
        memory_status=1
    fi
    # A folder has no reader: what runs short there is the run's own buffer.
    if [ "$name" != folder ] && { [ "$status" -ne 1 ] || ! grep -q 'memory ran out' "$memory/out/stderr.txt"; }; then
        echo "a run from the $name short of memory does not end as a failure that says so"
        memory_status=1
    fi
done
rm -rf "$memory/out" "$memory/reference"
[ "$memory_status" -eq 0 ]
