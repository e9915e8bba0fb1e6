#!/usr/bin/env bash
# The Windows zip's texts as Windows users open them: README.txt, LICENSE.txt,
# RUNTIME-NOTICES.txt and the manual pages as vxtract.txt and
# vxtract-whole-disc.txt, every line ending in CR LF, the quick start with a
# UTF-8 byte-order mark; and both programs beside them.
set -uo pipefail
zip=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/vxtract-zip-test.XXXXXX") || exit 1
trap 'rm -rf -- "$work"' EXIT
failures=0
fail() {
    echo "zip_texts: FAILED: $*" >&2
    failures=$((failures + 1))
}
unzip -q "$zip" -d "$work" || { echo "zip_texts: cannot unpack $zip" >&2; exit 1; }
for file in vxtract.exe vxtract-whole-disc.exe README.txt LICENSE.txt RUNTIME-NOTICES.txt \
    vxtract.txt vxtract-whole-disc.txt; do
    [ -f "$work/$file" ] || fail "$file is not in the zip"
done
[ -e "$work/README.md" ] && fail "README.md, the Linux reader's, is in the zip"
for file in "$work"/*.txt; do
    lines=$(wc -l <"$file")
    crlf=$(LC_ALL=C grep -c $'\r$' "$file")
    [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] ||
        fail "$(basename "$file"): $crlf of $lines lines end in CR LF"
done
[ "$(head -c 3 "$work/README.txt" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
    fail "README.txt does not begin with a UTF-8 byte-order mark"
grep -q 'vxtract-whole-disc.exe' "$work/README.txt" || fail "README.txt does not say what to run"
grep -q '^VXTRACT(1)' "$work/vxtract.txt" || fail "vxtract.txt is not the rendered manual page"
grep -q $'\x1b' "$work"/*.txt && fail "a text holds terminal escapes"
[ "$failures" -eq 0 ] || exit 1
echo "zip_texts: the zip's texts are as Windows users open them"
