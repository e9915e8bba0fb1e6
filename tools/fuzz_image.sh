#!/usr/bin/env bash
# Fuzzes the image reader with libFuzzer for the given seconds (default 60):
# installs clang and its fuzzer runtime when missing, builds the CMake target
# fuzz_image with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-fuzz (or $VXTRACT_FUZZ_DIR), makes seed images with xorriso and
# make_raw_image, and runs. Further arguments go to libFuzzer (-jobs=2 -workers=2, a crash file
# to replay, ...). Exits non-zero on a finding; its input is left in
# <build>/artifacts.

set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${VXTRACT_FUZZ_DIR:-$source_dir/build-fuzz}
seconds=${1:-60}
shift || true

source "$source_dir/tools/install_missing.sh"
need_package clang++ clang
need_package cmake cmake
need_package_unless libclang-rt-dev builds clang++ \
    'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
    -fsanitize=fuzzer
need_package xorriso xorriso
need_package chdman mame-tools
need_package pkg-config pkg-config
need_package /usr/include/zlib.h zlib1g-dev
need_package /usr/include/lzma.h liblzma-dev
need_package /usr/include/FLAC/stream_decoder.h libflac-dev
need_package /usr/include/zstd.h libzstd-dev

build() {
    mkdir -p "$build_dir"
    # Its own flags: libFuzzer's runtime is built for libstdc++, whatever the
    # build that runs this test chose.
    env -u CXXFLAGS -u CPPFLAGS -u LDFLAGS \
        cmake -S "$source_dir" -B "$build_dir/tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ -DVXTRACT_SANITIZE=ON -DVXTRACT_FUZZ=ON \
        -DVXTRACT_TESTS=ON >/dev/null
    cmake --build "$build_dir/tree" -j8 --target fuzz_image make_raw_image make_ecm >/dev/null
    cp "$build_dir/tree/tests/image/fuzz_image" "$build_dir/tree/make_raw_image" \
        "$build_dir/tree/tests/image/make_ecm" "$build_dir/"
}

# Small images of the game's layout in every form the reader takes, and CUE
# sheets.
make_seeds() {
    local seeds=$build_dir/seeds tree=$build_dir/seed-tree
    rm -rf "$seeds" "$tree"
    mkdir -p "$seeds" "$tree/VX05_PCM" "$tree/END_PCM"
    head -c 3001 /dev/zero | tr '\0' 'v' >"$tree/VX05_PCM/0521.MUS"
    printf 'twelve bytes' >"$tree/VX05_PCM/0522.MUS"
    : >"$tree/END_PCM/0000.MUS"
    head -c 5000 /dev/zero | tr '\0' 'e' >"$tree/0F80.MUS"
    printf 'readme\n' >"$tree/README"
    xorriso -as mkisofs -quiet -no-pad --norock -o "$seeds/plain.iso" "$tree/" >/dev/null 2>&1
    xorriso -as mkisofs -quiet -no-pad -J -R -o "$seeds/joliet-rr.iso" "$tree/" >/dev/null 2>&1
    local tool=$build_dir/make_raw_image
    "$tool" "$seeds/plain.iso" "$seeds/mode1.bin"
    "$tool" "$seeds/plain.iso" "$seeds/form1.bin" --form1
    "$tool" "$seeds/plain.iso" "$seeds/sub.img" --subchannel --form1
    # ECM images of a raw layout and of the ISO, and a raw image with a
    # damaged sector for the sector checker.
    "$build_dir/make_ecm" "$seeds/mode1.bin" "$seeds/mode1.bin.ecm"
    "$build_dir/make_ecm" "$seeds/plain.iso" "$seeds/plain.iso.ecm"
    cp "$seeds/form1.bin" "$seeds/form1-damaged.bin"
    printf 'xyz' | dd of="$seeds/form1-damaged.bin" bs=1 seek=$((16 * 2352 + 100)) conv=notrunc 2>/dev/null
    "$tool" "$seeds/plain.iso" "$build_dir/seed.bin" --cue "$seeds/two-tracks.cue" \
        --audio-track-seconds 1
    "$tool" "$seeds/plain.iso" "$build_dir/seed.bin" --cue "$seeds/split.cue" \
        --audio-track-seconds 1 --split-tracks --subchannel
    # CHDs of the same disc: createcd's codecs, plain ones, none, small and
    # large hunks, and a second track of audio.
    printf 'FILE "plain.iso" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n' \
        >"$build_dir/plain.cue"
    cp "$seeds/plain.iso" "$build_dir/plain.iso"
    local options name
    for options in "" "-c cdfl" "-c cdzl" "-c none" "-c zlib,lzma,flac" "-hs 2448 -c cdlz"; do
        name=$(printf '%s' "chd$options" | tr -c 'a-z0-9' '-')
        chdman createcd -f -i "$build_dir/plain.cue" -o "$seeds/$name.chd" $options >/dev/null
    done
    "$tool" "$seeds/plain.iso" "$build_dir/seed.bin" --cue "$build_dir/seed.cue" \
        --audio-track-seconds 1 --form1
    chdman createcd -f -i "$build_dir/seed.cue" -o "$seeds/chd-form1-audio.chd" >/dev/null
    # The DVD layout of createdvd, in its codecs and in huff alone, and a
    # child of a disc patched from the first CHD's.
    chdman createraw -f -i "$seeds/plain.iso" -o "$build_dir/dvd-raw.chd" -us 2048 -hs 4096 \
        -c none >/dev/null
    chdman addmeta -i "$build_dir/dvd-raw.chd" -t 'DVD ' -vt '' >/dev/null
    for options in lzma,zlib,huff,flac huff; do
        chdman copy -f -i "$build_dir/dvd-raw.chd" -o "$seeds/dvd-${options//,/-}.chd" \
            -c "$options" >/dev/null
    done
    # (chdman opens none of its own CHDs of fewer than about 64 sectors.)
    truncate -s $((64 * 2048)) "$build_dir/plain.iso"
    chdman createcd -f -i "$build_dir/plain.cue" -o "$seeds/chd-parent.chd" >/dev/null
    printf 'patched' | dd of="$build_dir/plain.iso" bs=1 seek=$((24 * 2048)) conv=notrunc \
        2>/dev/null
    chdman createcd -f -i "$build_dir/plain.cue" -o "$seeds/chd-child.chd" \
        -op "$seeds/chd-parent.chd" >/dev/null
    rm -f "$build_dir"/seed*.bin "$build_dir/seed.cue" "$build_dir"/plain.* "$build_dir/dvd-raw.chd"
    # An Alcohol descriptor whose footer names its data file: the header, a
    # session, the data track's block, the footer and the name.
    perl -e 'print "MEDIA DESCRIPTOR", pack("C C x2 v x58 V x4", 1, 3, 1, 88),
        pack("x10 C x9 V", 1, 112), pack("C x3 C x11 v x22 Q< V V x24", 0xAA, 1, 2352, 0, 1, 192),
        pack("V V x8", 208, 0), "Track Data.mdf\0"' >"$seeds/named.mds"
    printf '\xef\xbb\xbfREM COMMENT x\r\nfile Game (Track 1).bin binary\r\n  track 1 mode1/2048\r\n    index 00 00:00:00\r\n    index 01 00:02:00\r\n' \
        >"$seeds/lower.cue"
    printf '[CloneCD]\r\nVersion=3\r\n[TRACK 1]\r\nMODE=1\r\nINDEX 1=0\r\n' >"$seeds/game.ccd"
    # A Nero image: the pregap, the track, an END! chunk and the NER5 footer.
    local nrg=$seeds/game.nrg
    head -c $((150 * 2352)) /dev/zero >"$nrg"
    cat "$seeds/mode1.bin" >>"$nrg"
    local chunks
    chunks=$(stat -c %s "$nrg")
    printf 'END!\0\0\0\0NER5' >>"$nrg"
    perl -e 'print pack("Q>", shift)' "$chunks" >>"$nrg"
}

install_needed
build
make_seeds
mkdir -p "$build_dir/corpus" "$build_dir/artifacts"
# With -jobs, libFuzzer writes each job's log into the current directory.
cd "$build_dir"
exec "$build_dir/fuzz_image" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=300000 -dict="$source_dir/tests/image/fuzz_image.dict" \
    -artifact_prefix="$build_dir/artifacts/" -print_final_stats=1 \
    "$@" "$build_dir/corpus" "$build_dir/seeds"
