#!/usr/bin/env bash
# The Windows zip's whole-disc script, unpacked as a user unpacks it and run by
# Wine's cmd over the demo disc, then over a copy of it with one file missing.
#   whole_disc_cmd.sh WINE_ROOT ZIP DEMO_DISC
set -euo pipefail
wine_root=$1
zip=$2
demo_disc=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vxtract-whole-disc-cmd-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

unzip -q "$zip" -d "$work/program"
drive=$wine_root/prefix/dosdevices/q:

# Runs the script on drive Q mapped to $1, into the folder $2; its status.
whole_disc() {
    rm -f "$drive"
    ln -s "$1" "$drive"
    local status=0
    (cd "$work/program" && bash "$here/prefix.sh" run "$wine_root" cmd /c vxtract-whole-disc.cmd q "$2" \
        >"$work/shown.txt" 2>"$work/errors.txt" </dev/null) || status=$?
    return $status
}

status=0
whole_disc "$demo_disc" "$work/voices" || status=$?
[ "$status" -eq 0 ] || fail "status $status over the demo disc; it showed: $(cat "$work/shown.txt" "$work/errors.txt")"
waves=$(find "$work/voices" -name '*.wav' | wc -l)
[ "$waves" -eq 1619 ] || fail "$waves WAVE files over the demo disc, not 1619"
[ "$(grep -c 'normal end' "$work/shown.txt")" -eq 23 ] || fail "not 23 normal ends: $(cat "$work/shown.txt")"

cp -r "$demo_disc" "$work/disc"
rm "$work/disc/VX05_PCM/0521.MUS"
status=0
whole_disc "$work/disc" "$work/missing" || status=$?
[ "$status" -eq 1 ] || fail "status $status with a file missing"
grep -q 'file not found q:\\VX05_PCM\\0521.MUS' "$work/shown.txt" ||
    fail "no run names the missing file: $(cat "$work/shown.txt")"
[ "$(grep -c 'normal end' "$work/shown.txt")" -eq 22 ] || fail "not 22 normal ends: $(cat "$work/shown.txt")"
echo "the whole-disc script under Wine: 1619 files; a missing file named, status 1"
