#!/usr/bin/env bash
# Whole-disc speed. Writes a disc of spoken-line sizes (about 390 MB) with the
# demo disc tool, then times, alternating the contestants round by round:
#   vxtract    the whole disc, 23 runs fed on standard input
#   floor      the same I/O at its least: every disc file read twice (cat to
#              /dev/null) and written once (cp -r)
#   sox        one process per disc file, when sox is installed
#   big file   one 200 MB disc file through vxtract, against cp of it
# It prints the ratios, then the medians, and checks that vxtract's WAVE files
# are byte-identical to sox's. Settings: VXTRACT_BENCH_ROUNDS (default 5),
# VXTRACT_BENCH_DIR (default $TMPDIR/vxtract-bench).
want_benchmark=1
VXTRACT_CMAKE_FLAGS="${VXTRACT_CMAKE_FLAGS:-} -DVXTRACT_BENCH=ON"
source "$(dirname "${BASH_SOURCE[0]}")/../tools/prepare.sh" >/dev/null

rounds=${VXTRACT_BENCH_ROUNDS:-5}
work=${VXTRACT_BENCH_DIR:-${TMPDIR:-/tmp}/vxtract-bench}
disc=$work/disc
big=$work/big
vxtract=$build_dir/vxtract
mkdir -p "$work"

if [ ! -f "$work/disc.done" ]; then
    rm -rf "$disc"
    "$build_dir/make_demo_disc" --spoken "$disc"
    touch "$work/disc.done"
fi
if [ ! -f "$big/VX05_PCM/0521.MUS" ]; then
    mkdir -p "$big/VX05_PCM"
    head -c 200000000 /dev/urandom >"$big/VX05_PCM/0521.MUS"
fi
find "$disc" -type f -name '*.MUS' | sort >"$work/files.txt"
disc_bytes=$(xargs -a "$work/files.txt" cat | wc -c)
has_sox=0
command -v sox >/dev/null && has_sox=1

# The answers of the whole disc: 14 ranges, then the 9 bonus characters.
counts=(115 114 124 165 127 101 182 107 59 292 11 185 18 0 10)
answers=()
for category in 0 1 2 3 4 5 6 7 8 9 10 11 12 14; do
    answers+=("q $category 1 ${counts[category]}")
done
for character in 1 2 3 4 5 6 7 8 9; do
    answers+=("q 13 $character")
done

fresh() { rm -rf "$1" && mkdir -p "$1" && sync; }

seconds() {
    local start=$EPOCHREALTIME
    "$@"
    local end=$EPOCHREALTIME
    awk -v start="$start" -v end="$end" 'BEGIN { print end - start }'
}

run_vxtract() {
    (cd "$work/out" && for answer in "${answers[@]}"; do
        echo "$answer" | VXTRACT_DRIVE_Q=$disc "$vxtract" >/dev/null 2>>"$work/progress.txt" || true
    done)
}

run_floor() {
    xargs -a "$work/files.txt" cat >/dev/null
    xargs -a "$work/files.txt" cat >/dev/null
    cp -r "$disc" "$work/out/copy"
}

# sox's WAVE of every disc file, named after its place on the disc.
run_sox() {
    local file name
    while read -r file; do
        name=${file#"$disc"/}
        sox -t raw -r 38000 -e signed -b 16 -c 1 -B "$file" "$work/out/${name//\//_}.wav"
    done <"$work/files.txt"
}

run_vxtract_big() {
    (cd "$work/out" && echo "q 5 17 17" | VXTRACT_DRIVE_Q=$big "$vxtract" >/dev/null 2>&1 || true)
}

run_cp_big() { cp "$big/VX05_PCM/0521.MUS" "$work/out/copy.MUS"; }

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

times_vxtract=() times_floor=() times_sox=() times_big=() times_cp=()
for ((round = 1; round <= rounds; round++)); do
    echo "round $round of $rounds" >&2
    fresh "$work/out"; : >"$work/progress.txt"
    times_vxtract+=("$(seconds run_vxtract)")
    if [ "$round" -eq 1 ]; then
        # Kept for the comparison with sox: which WAVE file came from which disc file.
        rm -rf "$work/vxtract-out" && mv "$work/out" "$work/vxtract-out" && mkdir -p "$work/out"
        cp "$work/progress.txt" "$work/vxtract-progress.txt"
    fi
    fresh "$work/out"
    times_floor+=("$(seconds run_floor)")
    if [ "$has_sox" = 1 ]; then
        fresh "$work/out"
        times_sox+=("$(seconds run_sox)")
        if [ "$round" -eq 1 ]; then
            rm -rf "$work/sox-out" && mv "$work/out" "$work/sox-out" && mkdir -p "$work/out"
        fi
    fi
    fresh "$work/out"
    times_big+=("$(seconds run_vxtract_big)")
    fresh "$work/out"
    times_cp+=("$(seconds run_cp_big)")
done
rm -rf "$work/out"

vxtract_median=$(median "${times_vxtract[@]}")
floor_median=$(median "${times_floor[@]}")
big_median=$(median "${times_big[@]}")
cp_median=$(median "${times_cp[@]}")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "vxtract/floor (whole disc):        $(ratio "$vxtract_median" "$floor_median")"
if [ "$has_sox" = 1 ]; then
    sox_median=$(median "${times_sox[@]}")
    echo "sox/vxtract (whole disc):          $(ratio "$sox_median" "$vxtract_median")"
fi
echo "vxtract/cp (one 200 MB file):      $(ratio "$big_median" "$cp_median")"
echo
echo "medians of $rounds rounds, $(wc -l <"$work/files.txt") disc files, $disc_bytes bytes:"
printf '  vxtract, whole disc (23 runs):   %.3f s\n' "$vxtract_median"
printf '  floor (cat twice, cp -r):        %.3f s\n' "$floor_median"
[ "$has_sox" = 1 ] && printf '  sox, one process per file:       %.3f s\n' "$sox_median"
printf '  vxtract, one 200 MB file:        %.3f s (%.0f MB/s)\n' "$big_median" "$(awk -v t="$big_median" 'BEGIN { print 200 / t }')"
printf '  cp, one 200 MB file:             %.3f s\n' "$cp_median"

if [ -x /usr/bin/time ]; then
    # Memory stays flat in the file size: fixed-size steps, never a whole file.
    mkdir -p "$work/out"
    big_rss=$(cd "$work/out" && echo "q 5 17 17" |
        { VXTRACT_DRIVE_Q=$big /usr/bin/time -f %M "$vxtract" 2>&1 >/dev/null || true; } | tail -n 1)
    small_rss=$(cd "$work/out" && echo "q 14 1 1" |
        { VXTRACT_DRIVE_Q=$disc /usr/bin/time -f %M "$vxtract" 2>&1 >/dev/null || true; } | tail -n 1)
    rm -rf "$work/out"
    echo "  largest memory of vxtract:       ${big_rss} KB for the 200 MB file, ${small_rss} KB for one of $(wc -c <"$disc/0F89.MUS") bytes"
fi

status=0
if [ "$has_sox" = 1 ]; then
    # Each heading names the disc file; the writing line that follows names its WAVE file.
    checked=0 differing=0
    while read -r disc_path wave_name; do
        relative=${disc_path#q:\\}
        relative=${relative//\\/_}
        if cmp -s "$work/vxtract-out/$wave_name" "$work/sox-out/$relative.wav"; then
            checked=$((checked + 1))
        else
            differing=$((differing + 1))
            echo "differs from sox: $wave_name ($disc_path)"
        fi
    done < <(awk '/file name = / { path = $NF } /^writing file / { print path, $3 }' "$work/vxtract-progress.txt")
    echo
    echo "WAVE files identical to sox's: $checked of $((checked + differing))"
    [ "$differing" -eq 0 ] && [ "$checked" -eq "$(wc -l <"$work/files.txt")" ] || status=1
fi
rm -rf "$work/vxtract-out" "$work/sox-out"
exit "$status"
