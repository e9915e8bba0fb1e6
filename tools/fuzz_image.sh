#!/usr/bin/env bash
# Fuzzes the image reader with libFuzzer for the given seconds (default 60):
# installs clang and its fuzzer runtime when missing, builds the CMake target
# fuzz_image with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-fuzz (or $VXTRACT_FUZZ_DIR), makes seed images with xorriso,
# make_raw_image and chdman, and hostile ones at the reader's bounds (with
# make_hostile_chds, the damage tests' CHDs), and runs. Further arguments go to libFuzzer (-jobs=2 -workers=2, a crash file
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
    cmake --build "$build_dir/tree" -j"${VXTRACT_JOBS:-8}" \
        --target fuzz_image make_raw_image make_ecm make_hostile_chds >/dev/null
    cp "$build_dir/tree/tests/image/fuzz_image" "$build_dir/tree/make_raw_image" \
        "$build_dir/tree/tests/image/make_ecm" "$build_dir/tree/tests/image/make_hostile_chds" \
        "$build_dir/"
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
    hostile_chds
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
    hostile_descriptors "$chunks"
}

# Writes `bytes` (printf's escapes) into `file` at `offset`.
patch_at() {
    printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}

# CHDs at the reader's bounds: the test writer's copies that loop or point
# forward and far, lengths of 0xffffffff, streams that expand far past their
# hunk, a zstd frame asking for a 2 GiB window, FLAC of odd shapes, a long
# metadata chain; and chdman's CHD cut short, of versions 4 and 6, naming a
# parent no one has or itself, with its metadata pointing at itself.
hostile_chds() {
    local seeds=$build_dir/seeds chd=$build_dir/seeds/chd.chd
    "$build_dir/make_hostile_chds" "$seeds/plain.iso" "$seeds"
    head -c $(($(stat -c %s "$chd") / 2)) "$chd" >"$seeds/hostile-cut-in-half.chd"
    head -c 200 "$chd" >"$seeds/hostile-cut-after-the-header.chd"
    cp "$chd" "$seeds/hostile-version-4.chd"
    patch_at "$seeds/hostile-version-4.chd" 8 '\0\0\0\x6c\0\0\0\x04'
    cp "$chd" "$seeds/hostile-version-6.chd"
    patch_at "$seeds/hostile-version-6.chd" 15 '\x06'
    cp "$chd" "$seeds/hostile-missing-parent.chd"
    patch_at "$seeds/hostile-missing-parent.chd" 111 '\x42'
    # The parent's SHA-1 at 104 is the file's own, at 84.
    cp "$chd" "$seeds/hostile-own-parent.chd"
    dd if="$chd" of="$seeds/hostile-own-parent.chd" bs=1 skip=84 seek=104 count=20 conv=notrunc \
        2>/dev/null
    # The first metadata entry's next is itself.
    cp "$chd" "$seeds/hostile-metadata-loop.chd"
    perl -e 'open my $f, "+<", $ARGV[0] or die; binmode $f; read $f, my $h, 56;
        my $meta = unpack("Q>", substr($h, 48, 8)); seek $f, $meta + 8, 0;
        print $f pack("Q>", $meta)' "$seeds/hostile-metadata-loop.chd"
}

# Descriptors that lie: Alcohol's with negative, huge and 64-bit offsets,
# sector size 0, a session and a track block at the header or at each
# other, two tracks at one place; Nero's with a footer at itself, in 32 and
# 64 bits, a chunk past the end, a run of empty chunks; CloneCD's and CUE
# sheets' with negative, huge and backward indexes and overlapping tracks.
hostile_descriptors() {
    local seeds=$build_dir/seeds chunks=$1 mds
    local named=$seeds/named.mds
    for mds in offset-negative:152:'\xd0\xf6\xff\xff\xff\xff\xff\xff' \
        offset-64-bit:152:'\0\0\0\0\x01\0\0\0' offset-huge:152:'\xff\xff\xff\xff\xff\xff\xff\x7f' \
        sector-size-0:128:'\0\0' track-block-at-the-header:108:'\0\0\0\0' \
        session-at-the-track-block:80:'\x70\0\0\0' sessions-many:20:'\xff\xff' \
        blocks-into-the-footer:98:'\x02'; do
        cp "$named" "$seeds/hostile-${mds%%:*}.mds"
        patch_at "$seeds/hostile-${mds%%:*}.mds" "$(cut -d: -f2 <<<"$mds")" "${mds#*:*:}"
    done
    # Two track blocks at one offset of the data file.
    perl -e 'my $track = pack("C x3 C x11 v x22 Q< V V x24", 0xAA, 1, 2352, 0, 1, 272);
        print "MEDIA DESCRIPTOR", pack("C C x2 v x58 V x4", 1, 3, 1, 88),
        pack("x10 C x9 V", 2, 112), $track, $track,
        pack("V V x8", 288, 0), "Track Data.mdf\0"' >"$seeds/hostile-overlapping-tracks.mds"
    local nrg=$seeds/game.nrg size
    size=$(stat -c %s "$nrg")
    cp "$nrg" "$seeds/hostile-footer-at-itself.nrg"
    perl -e 'print pack("Q>", shift)' $((size - 12)) |
        dd of="$seeds/hostile-footer-at-itself.nrg" bs=1 seek=$((size - 8)) conv=notrunc 2>/dev/null
    head -c "$chunks" "$nrg" >"$seeds/hostile-nero-32-bit-footer-at-itself.nrg"
    perl -e 'print "END!\0\0\0\0NERO", pack("N", shift() + 8)' "$chunks" \
        >>"$seeds/hostile-nero-32-bit-footer-at-itself.nrg"
    cp "$nrg" "$seeds/hostile-chunk-past-the-end.nrg"
    patch_at "$seeds/hostile-chunk-past-the-end.nrg" $((chunks + 4)) '\xff\xff\xff\xf0'
    head -c "$chunks" "$nrg" >"$seeds/hostile-empty-chunks.nrg"
    perl -e 'print "DAOX\0\0\0\0" x 100, "ETN2\0\0\0\0" x 100, "END!\0\0\0\0NER5",
        pack("Q>", shift)' "$chunks" >>"$seeds/hostile-empty-chunks.nrg"
    local index
    for index in -150 99999999999999999999 4294967296 0x10; do
        printf '[CloneCD]\r\nVersion=3\r\n[TRACK 1]\r\nMODE=1\r\nINDEX 1=%s\r\n' "$index" \
            >"$seeds/hostile-index-$index.ccd"
    done
    printf '[CloneCD]\r\n[TRACK 1]\r\nMODE=1\r\nINDEX 1=20\r\n[TRACK 2]\r\nMODE=1\r\nINDEX 1=0\r\n[TRACK 2]\r\nMODE=0\r\nINDEX 1=0\r\n' \
        >"$seeds/hostile-overlapping-tracks.ccd"
    printf 'FILE "x.bin" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:02:00\n TRACK 02 MODE1/2352\n  INDEX 01 00:01:00\n TRACK 02 AUDIO\n  INDEX 01 99:59:74\n' \
        >"$seeds/hostile-backward-tracks.cue"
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
