#!/usr/bin/env bash
# Whole-disc speed. Writes a disc of spoken-line sizes (about 390 MB) with the
# demo disc tool, then times, alternating the contestants round by round:
#   vxtract    the whole disc, 23 runs fed on standard input
#   whole      the same through vxtract-whole-disc, with its 23 logs, its
#              page and playlists
#   no index   the same with --no-index: what the page adds is the difference
#   ISO        the same with drive Q naming an ISO that xorriso made of the disc
#   BIN/CUE    the same from the MODE1/2352 BIN/CUE that make_raw_image made of
#              that ISO
#   floor      the same I/O at its least: every disc file read twice (cat to
#              /dev/null) and written once (cp -r)
#   sox        one process per disc file, when sox is installed
#   big file   one 200 MB disc file through vxtract, against cp of it
# It prints the ratios, then the medians with the least and the most of each
# row, and checks that vxtract's WAVE files are byte-identical to sox's, and
# those from each image to those from the folder, and those of
# vxtract-whole-disc too; an image may take at most 1.2 times the folder's
# time, vxtract-whole-disc at most 1.1 times the 23 runs by hand (the median
# of the rounds' ratios, the two taking turns to go first), and its page at
# most 1.1 times the time without it and 4 MB. Then the sectors' rows
# (bench/sectors.sh) and the least address space of a run from each kind of
# image (bench/memory.sh). Then, when chdman
# is installed and vxtract reads CHD, the CHD rows (see there). Run it under
# `taskset -c 0,1` for the figures of two cores.
# Settings: VXTRACT_BENCH_ROUNDS (default 9), VXTRACT_BENCH_DIR (default
# $TMPDIR/vxtract-bench). The figures of its last run on the project's machine
# are in bench/README.md.
want_benchmark=1
VXTRACT_CMAKE_FLAGS="${VXTRACT_CMAKE_FLAGS:-} -DVXTRACT_BENCH=ON"
source "$(dirname "${BASH_SOURCE[0]}")/../tools/prepare.sh" >/dev/null
need_package xorriso xorriso
install_needed

rounds=${VXTRACT_BENCH_ROUNDS:-9}
work=${VXTRACT_BENCH_DIR:-${TMPDIR:-/tmp}/vxtract-bench}
disc=$work/disc
big=$work/big
vxtract=$build_dir/vxtract
iso=$work/disc.iso
cue=$work/disc.cue
mkdir -p "$work"

if [ ! -f "$work/disc.done" ]; then
    rm -rf "$disc"
    "$build_dir/make_demo_disc" --spoken "$disc"
    touch "$work/disc.done"
fi
if [ ! -f "$work/images.done" ] || [ "$work/disc.done" -nt "$work/images.done" ]; then
    rm -f "$iso" "$cue" "$work/disc.bin"
    xorriso -as mkisofs -quiet -J -R -o "$iso" "$disc/"
    "$build_dir/make_raw_image" "$iso" "$work/disc.bin" --mode1 --cue "$cue"
    touch "$work/images.done"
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

# The wall time of a command, then its CPU time (user and system, of every
# process it waited for).
wall_and_cpu() {
    local TIMEFORMAT='%3R %3U %3S'
    { time "$@" >/dev/null 2>&3; } 3>&2 2>&1 | awk '{ print $1, $2 + $3 }'
}

# The whole disc with drive Q naming $1, the progress appended to $2.
run_vxtract_on() {
    (cd "$work/out" && for answer in "${answers[@]}"; do
        echo "$answer" | VXTRACT_DRIVE_Q=$1 "$vxtract" >/dev/null 2>>"$2" || true
    done)
}

run_vxtract() { run_vxtract_on "$disc" "$work/progress.txt"; }
run_whole_no_index() { VXTRACT_DRIVE_Q=$disc "$build_dir/vxtract-whole-disc" --no-index q "$work/out" >/dev/null; }
run_whole_disc() { VXTRACT_DRIVE_Q=$disc "$build_dir/vxtract-whole-disc" q "$work/out" >/dev/null; }
run_vxtract_iso() { run_vxtract_on "$iso" "$work/progress-iso.txt"; }
run_vxtract_cue() { run_vxtract_on "$cue" "$work/progress-cue.txt"; }

# Keeps round one's WAVE files of a contestant in $work/$1-out.
keep_out() { rm -rf "$work/$1-out" && mv "$work/out" "$work/$1-out" && mkdir -p "$work/out"; }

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
# The least and the most of the values.
spread() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { low = $1 } { high = $1 } END { printf "%.3f to %.3f", low, high }'; }

time_vxtract() {
    fresh "$work/out"; : >"$work/progress.txt"
    times_vxtract+=("$(seconds run_vxtract)")
    if [ "$round" -eq 1 ]; then
        # Kept for the comparison with sox: which WAVE file came from which disc file.
        keep_out vxtract
        cp "$work/progress.txt" "$work/vxtract-progress.txt"
    fi
}
time_whole() {
    fresh "$work/out"
    times_whole+=("$(seconds run_whole_disc)")
    if [ "$round" -eq 1 ]; then
        page_bytes=$(wc -c <"$work/out/index.html")
        keep_out whole
    fi
    fresh "$work/out"
    times_no_index+=("$(seconds run_whole_no_index)")
}

times_vxtract=() times_whole=() times_no_index=() times_iso=() times_cue=() times_floor=() times_sox=() times_big=() times_cp=()
whole_ratios=()
for ((round = 1; round <= rounds; round++)); do
    echo "round $round of $rounds" >&2
    # The two whose ratio is held to 10% take turns to go first, side by side.
    if ((round % 2)); then
        time_vxtract
        time_whole
    else
        time_whole
        time_vxtract
    fi
    whole_ratios+=("$(awk -v a="${times_whole[-1]}" -v b="${times_vxtract[-1]}" 'BEGIN { print a / b }')")
    fresh "$work/out"; : >"$work/progress-iso.txt"
    times_iso+=("$(seconds run_vxtract_iso)")
    if [ "$round" -eq 1 ]; then
        keep_out iso
    fi
    fresh "$work/out"; : >"$work/progress-cue.txt"
    times_cue+=("$(seconds run_vxtract_cue)")
    if [ "$round" -eq 1 ]; then
        keep_out cue
    fi
    fresh "$work/out"
    times_floor+=("$(seconds run_floor)")
    if [ "$has_sox" = 1 ]; then
        fresh "$work/out"
        times_sox+=("$(seconds run_sox)")
        if [ "$round" -eq 1 ]; then
            keep_out sox
        fi
    fi
done
# The one large file in rounds of its own: each of the two follows the removal
# of the other's 200 MB file, where in the rounds above the first would follow
# the removal of a whole disc's files, which slows the file system's next
# writes (0.14 s against 0.13 s here). An untimed copy first brings the file
# into the cache and makes the first removal the same.
fresh "$work/out"
run_cp_big
for ((round = 1; round <= rounds; round++)); do
    fresh "$work/out"
    times_big+=("$(seconds run_vxtract_big)")
    fresh "$work/out"
    times_cp+=("$(seconds run_cp_big)")
done
rm -rf "$work/out"

vxtract_median=$(median "${times_vxtract[@]}")
whole_median=$(median "${times_whole[@]}")
no_index_median=$(median "${times_no_index[@]}")
iso_median=$(median "${times_iso[@]}")
cue_median=$(median "${times_cue[@]}")
floor_median=$(median "${times_floor[@]}")
whole_ratio=$(median "${whole_ratios[@]}")
big_median=$(median "${times_big[@]}")
cp_median=$(median "${times_cp[@]}")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "vxtract/floor (whole disc):        $(ratio "$vxtract_median" "$floor_median")"
echo "whole-disc/by hand (whole disc):   $(ratio "$whole_ratio" 1) (at most 1.10; rounds $(spread "${whole_ratios[@]}"))"
echo "page/no page (whole disc):         $(ratio "$whole_median" "$no_index_median") (at most 1.10)"
echo "ISO/folder (whole disc):           $(ratio "$iso_median" "$vxtract_median") (at most 1.20)"
echo "BIN/CUE/folder (whole disc):       $(ratio "$cue_median" "$vxtract_median") (at most 1.20)"
if [ "$has_sox" = 1 ]; then
    sox_median=$(median "${times_sox[@]}")
    echo "sox/vxtract (whole disc):          $(ratio "$sox_median" "$vxtract_median")"
fi
echo "vxtract/cp (one 200 MB file):      $(ratio "$big_median" "$cp_median") (at most 1.30)"
echo "file system of $work: $(df -T "$work" | awk 'NR == 2 { print $2 }')"
echo
echo "medians of $rounds rounds (the least to the most), $(wc -l <"$work/files.txt") disc files, $disc_bytes bytes:"
printf '  vxtract, whole disc (23 runs):   %.3f s (%s)\n' "$vxtract_median" "$(spread "${times_vxtract[@]}")"
printf '  the same by vxtract-whole-disc:  %.3f s (%s)\n' "$whole_median" "$(spread "${times_whole[@]}")"
printf '  the same with --no-index:        %.3f s (the page: %s bytes)\n' "$no_index_median" "$page_bytes"
printf '  the same from the ISO:           %.3f s (%s; %s bytes)\n' "$iso_median" "$(spread "${times_iso[@]}")" "$(wc -c <"$iso")"
printf '  the same from the BIN/CUE:       %.3f s (%s; %s bytes, MODE1/2352)\n' "$cue_median" "$(spread "${times_cue[@]}")" "$(wc -c <"$work/disc.bin")"
printf '  floor (cat twice, cp -r):        %.3f s (%s)\n' "$floor_median" "$(spread "${times_floor[@]}")"
[ "$has_sox" = 1 ] && printf '  sox, one process per file:       %.3f s (%s)\n' "$sox_median" "$(spread "${times_sox[@]}")"
printf '  vxtract, one 200 MB file:        %.3f s (%s; %.0f MB/s)\n' "$big_median" "$(spread "${times_big[@]}")" "$(awk -v t="$big_median" 'BEGIN { print 200 / t }')"
printf '  cp, one 200 MB file:             %.3f s (%s)\n' "$cp_median" "$(spread "${times_cp[@]}")"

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
# vxtract reads the file twice where cp reads it once, so its time is held
# only to well within twice cp's.
if awk -v a="$big_median" -v b="$cp_median" 'BEGIN { exit !(a > 1.3 * b) }'; then
    echo "vxtract takes more than 1.3 times cp's time for one 200 MB file"
    status=1
fi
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

# A contestant gives the folder's WAVE files and progress, in little more
# time: its name, its label, its median and the most its time may be of the
# folder's.
check_image() {
    local image=$1 label=$2 median=$3 limit=$4 checked=0 differing=0 extra wave_name
    while read -r wave_name; do
        if cmp -s "$work/vxtract-out/$wave_name" "$work/$image-out/$wave_name"; then
            checked=$((checked + 1))
        else
            differing=$((differing + 1))
            echo "differs from the folder's: $wave_name from the $label"
        fi
    done < <(ls "$work/vxtract-out")
    extra=$(($(find "$work/$image-out" -name '*.wav' | wc -l) - checked - differing))
    echo "WAVE files from the $label identical to the folder's: $checked of $((checked + differing))"
    if [ "$differing" -ne 0 ] || [ "$extra" -ne 0 ] || [ "$checked" -ne "$(wc -l <"$work/files.txt")" ]; then
        [ "$extra" -ne 0 ] && echo "the $label gave $extra WAVE files more than the folder"
        status=1
    fi
    # vxtract-whole-disc keeps the progress in its logs instead.
    if [ -f "$work/progress-$image.txt" ] && ! cmp -s "$work/vxtract-progress.txt" "$work/progress-$image.txt"; then
        echo "the progress from the $label differs from the folder's"
        status=1
    fi
    if awk -v a="$median" -v b="$vxtract_median" -v limit="$limit" 'BEGIN { exit !(a > limit * b) }'; then
        echo "the $label takes more than $limit times the folder's time"
        status=1
    fi
}
echo
check_image whole "whole-disc program" "$(awk -v r="$whole_ratio" -v b="$vxtract_median" 'BEGIN { print r * b }')" 1.1
check_image iso ISO "$iso_median" 1.2
check_image cue BIN/CUE "$cue_median" 1.2
if awk -v a="$whole_median" -v b="$no_index_median" 'BEGIN { exit !(a > 1.1 * b) }'; then
    echo "the page and playlists add more than a tenth to the whole disc's time"
    status=1
fi
if [ "$page_bytes" -gt $((4 * 1024 * 1024)) ]; then
    echo "the page of the whole disc is larger than 4 MB"
    status=1
fi
# Checked and damaged sectors and ECM images, over the same disc.
source "$(dirname "${BASH_SOURCE[0]}")/sectors.sh" || status=1
# The least address space of a run from each kind of image.
echo
echo "least address space of category 9 (292 files), by prlimit --as:"
source "$(dirname "${BASH_SOURCE[0]}")/memory.sh" || status=1
rm -rf "$work/vxtract-out" "$work/whole-out" "$work/sox-out" "$work/iso-out" "$work/cue-out"

# CHD: a disc of the same sizes whose samples sound like speech (tones would
# compress 50 to 1 and hide the decoders' cost), its CHD of a MODE1/2352 BIN
# (createcd's defaults) and of a 2048-byte cue of its ISO (mostly FLAC),
# against the user's other way: chdman extractcd to BIN/CUE, then the whole
# disc from that BIN, and against the ideal: the folder's time plus the
# CHD runs' decoding (their CPU time less the folder's) spread over every
# core. Each row says its wall and CPU time; the contestants take turns to go
# first. The CHD of the BIN, whose LZMA makes its time the decoding's, may
# take at most 1.25 times the ideal (the ISO's light FLAC leaves its time to
# the hand-offs between the reading thread and the workers: its ratio is
# shown); each CHD way at most half of the extractcd way's time on 4 or more
# cores (0.65 of it on 2 or 3, never more than it on one); category 9 alone
# (292 files) from the CHD of the BIN keeps at least 0.8 of the cores at work
# (the median of the rounds).
speech=$work/speech-disc
chd_bin=$work/speech-bin.chd
chd_iso=$work/speech-iso.chd
cores=$(nproc)
if command -v chdman >/dev/null; then
    if [ ! -f "$work/speech.done" ]; then
        rm -rf "$speech" "$chd_bin" "$chd_iso"
        "$build_dir/make_demo_disc" --spoken --speech "$speech" >/dev/null
        xorriso -as mkisofs -quiet -o "$work/speech.iso" "$speech/"
        "$build_dir/make_raw_image" "$work/speech.iso" "$work/speech.bin" --mode1 \
            --cue "$work/speech.cue"
        chdman createcd -f -i "$work/speech.cue" -o "$chd_bin" >/dev/null 2>&1
        printf 'FILE "speech.iso" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n' \
            >"$work/speech-iso.cue"
        chdman createcd -f -i "$work/speech-iso.cue" -o "$chd_iso" >/dev/null 2>&1
        rm -f "$work/speech.iso" "$work/speech.bin" "$work/speech.cue" "$work/speech-iso.cue"
        touch "$work/speech.done"
    fi
    mkdir -p "$work/out"
    if ! (cd "$work/out" && echo "q 14 1 1" | VXTRACT_DRIVE_Q=$chd_bin "$vxtract" >/dev/null 2>&1
        ls "$work/out"/*.wav >/dev/null 2>&1); then
        echo
        echo "CHD rows left out: this vxtract does not read CHD files"
        rm -rf "$work/out"
        exit "$status"
    fi
    run_chd_bin() { run_vxtract_on "$chd_bin" "$work/progress-chd-bin.txt"; }
    run_chd_iso() { run_vxtract_on "$chd_iso" "$work/progress-chd-iso.txt"; }
    run_extracted() {
        chdman extractcd -f -i "$chd_bin" -o "$work/extracted.cue" -ob "$work/extracted.bin" \
            >/dev/null 2>&1
        run_vxtract_on "$work/extracted.cue" "$work/progress-extracted.txt"
        rm -f "$work/extracted.bin" "$work/extracted.cue"
    }
    run_speech_folder() { run_vxtract_on "$speech" "$work/progress-speech.txt"; }
    # Category 9 alone, its 292 files in one run.
    run_category_9() {
        (cd "$work/out" && echo "q 9 1 ${counts[9]}" | VXTRACT_DRIVE_Q=$1 "$vxtract" >/dev/null 2>&1 || true)
    }
    run_chd_bin_9() { run_category_9 "$chd_bin"; }
    run_speech_folder_9() { run_category_9 "$speech"; }
    contestants=(speech-folder chd-bin chd-iso extracted chd-bin-9 speech-folder-9)
    declare -A walls=() cpus=()
    time_contestant() {
        local name=$1 measured
        fresh "$work/out"
        measured=$(wall_and_cpu "run_${name//-/_}")
        walls[$name]+="${measured% *} "
        cpus[$name]+="${measured#* } "
        case "$name" in
            speech-folder | chd-bin | chd-iso) [ "$round" -eq 1 ] && keep_out "$name" ;;
        esac
        return 0
    }
    for ((round = 1; round <= rounds; round++)); do
        echo "CHD round $round of $rounds" >&2
        if ((round % 2)); then
            for ((i = 0; i < ${#contestants[@]}; i++)); do time_contestant "${contestants[i]}"; done
        else
            for ((i = ${#contestants[@]} - 1; i >= 0; i--)); do time_contestant "${contestants[i]}"; done
        fi
    done
    rm -rf "$work/out"
    # shellcheck disable=SC2086
    wall_of() { median ${walls[$1]}; }
    # shellcheck disable=SC2086
    cpu_of() { median ${cpus[$1]}; }
    # shellcheck disable=SC2086
    spread_of() { spread ${walls[$1]}; }
    row() {
        printf '  %-36s %7.3f s wall (%s), %7.3f s CPU\n' "$1:" "$(wall_of "$2")" "$(spread_of "$2")" "$(cpu_of "$2")"
    }
    ideal_of() {
        awk -v folder="$(wall_of speech-folder)" -v folder_cpu="$(cpu_of speech-folder)" \
            -v cpu="$(cpu_of "$1")" -v cores="$cores" 'BEGIN { print folder + (cpu - folder_cpu) / cores }'
    }
    # The cores at work on average, round by round: the median, and the least to the most.
    cores_at_work() {
        # shellcheck disable=SC2086
        paste -d ' ' <(printf '%s\n' ${walls[$1]}) <(printf '%s\n' ${cpus[$1]}) |
            awk '{ print $2 / $1 }'
    }
    limit=0.5
    [ "$cores" -lt 4 ] && limit=0.65
    [ "$cores" -lt 2 ] && limit=1.0
    extracted_median=$(wall_of extracted)
    echo
    echo "CHD of the BIN/extractcd way:      $(ratio "$(wall_of chd-bin)" "$extracted_median") (at most $limit on $cores cores)"
    echo "CHD of the ISO/extractcd way:      $(ratio "$(wall_of chd-iso)" "$extracted_median") (at most $limit on $cores cores)"
    echo "CHD of the BIN/ideal:              $(ratio "$(wall_of chd-bin)" "$(ideal_of chd-bin)") (at most 1.25; the ideal $(printf %.3f "$(ideal_of chd-bin)") s)"
    echo "CHD of the ISO/ideal:              $(ratio "$(wall_of chd-iso)" "$(ideal_of chd-iso)") (the ideal $(printf %.3f "$(ideal_of chd-iso)") s)"
    mapfile -t category_9_rounds < <(cores_at_work chd-bin-9)
    category_9_cores=$(median "${category_9_rounds[@]}")
    echo "category 9 from the CHD of the BIN: $(printf %.1f "$category_9_cores") of $cores cores at work (at least $(awk -v c="$cores" 'BEGIN { printf "%.1f", 0.8 * c }'); rounds $(spread "${category_9_rounds[@]}"))"
    echo "medians of $rounds rounds (the least to the most), the speech-like disc ($(du -sb "$speech" | cut -f1) bytes), $cores cores:"
    row "the folder, whole disc" speech-folder
    row "the CHD of the BIN" chd-bin
    row "the CHD of the ISO" chd-iso
    row "chdman extractcd, then the BIN" extracted
    row "category 9 from the folder" speech-folder-9
    row "category 9 from the CHD of the BIN" chd-bin-9
    printf '  %-36s %s bytes, %s bytes\n' "the CHDs of the BIN, of the ISO:" "$(wc -c <"$chd_bin")" "$(wc -c <"$chd_iso")"
    echo "  $("$build_dir/chd_read_bench" "$chd_bin" | head -n 1)"
    for way in chd-bin chd-iso; do
        if diff -rq "$work/speech-folder-out" "$work/$way-out" >/dev/null; then
            echo "WAVE files from the $way identical to the folder's: $(ls "$work/speech-folder-out" | wc -l)"
        else
            echo "WAVE files from the $way differ from the folder's"
            status=1
        fi
    done
    for way in chd-bin chd-iso; do
        if awk -v a="$(wall_of "$way")" -v b="$extracted_median" -v l="$limit" 'BEGIN { exit !(a > l * b) }'; then
            echo "the $way takes more than $limit of the extractcd way's time"
            status=1
        fi
    done
    if awk -v a="$(wall_of chd-bin)" -v b="$(ideal_of chd-bin)" 'BEGIN { exit !(a > 1.25 * b) }'; then
        echo "the CHD of the BIN takes more than 1.25 times the ideal"
        status=1
    fi
    if awk -v used="$category_9_cores" -v c="$cores" 'BEGIN { exit !(used < 0.8 * c) }'; then
        echo "category 9 from the CHD keeps fewer than 0.8 of the cores at work"
        status=1
    fi
    rm -rf "$work/speech-folder-out" "$work/chd-bin-out" "$work/chd-iso-out"
fi
exit "$status"
