#!/usr/bin/env bash
# Writes the inputs of the Windows codec tests into FOLDER, each encoded by
# Linux's own tools from the same PCM: half a second of 16-bit big-endian
# stereo, a sweep then a square wave that repeats every 100 samples (something
# for both the entropy coders and the matchers), and it as
# raw deflate (gzip's stream without its header and trailer), raw LZMA1
# (lc=3 lp=0 pb=2, 64 KiB dictionary), a zstd frame and FLAC in blocks of 588
# samples.
#   codec_fixtures.sh FOLDER
set -euo pipefail
folder=$1
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"

pcm() {
    sox -D -n -r 44100 -c 2 -b 16 -e signed-integer -B -t raw - synth "$@" \
        remix 1v0.8,2v0.2 1v0.2,2v0.8 gain -6
}
{
    pcm 0.2 sine 200-3000 sine 440
    pcm 0.3 square 441 square 441
} >pcm.raw
# gzip -n writes a 10-byte header with no name in it, then the deflate stream,
# then 8 bytes of CRC and length.
gzip -n -9 -c pcm.raw | tail -c +11 | head -c -8 >pcm.deflate
xz --format=raw --lzma1=preset=6,dict=64KiB,lc=3,lp=0,pb=2 -c pcm.raw >pcm.lzma1
zstd -q -19 -c pcm.raw >pcm.zst
flac -s --force-raw-format --endian=big --sign=signed --channels=2 --bps=16 \
    --sample-rate=44100 --blocksize=588 --no-padding --no-seektable -o pcm.flac pcm.raw
