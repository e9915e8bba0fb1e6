#!/usr/bin/env bash
# The Windows program's resources as Windows reads them: the application
# manifest as resource 1 of type RT_MANIFEST (24), with long paths, asInvoker
# and Windows 7 to 11, and the version resource (16) with the project's
# version, name, description and licence.
#   resources.sh PROGRAM.exe VERSION
set -euo pipefail
program=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
expect() {
    local what=$1
    shift
    if ! "$@" >/dev/null; then
        echo "FAIL: $what" >&2
        failed=1
    fi
}

x86_64-w64-mingw32-objdump -p "$program" >"$work/headers"
# The type table: each type's entry, then its name table's entries.
sed -n '/The .rsrc Resource Directory section/,/Resources start/p' "$work/headers" >"$work/tree"
expect "a resource of type RT_MANIFEST (0x18)" grep -q 'Entry: ID: 0x000018' "$work/tree"
grep -A2 'Entry: ID: 0x000018' "$work/tree" >"$work/manifest_names" || true
expect "the manifest is resource 1" grep -q 'Entry: ID: 0x000001' "$work/manifest_names"
expect "a version resource (0x10)" grep -q 'Entry: ID: 0x000010' "$work/tree"

x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$program" "$work/rsrc"
# The manifest is UTF-8 text; the version's strings are UTF-16.
tr -d '\r\n' <"$work/rsrc" | grep -ao '<assembly.*</assembly>' >"$work/manifest" || true
expect "longPathAware true" grep -q '<longPathAware[^>]*>true</longPathAware>' "$work/manifest"
expect "asInvoker" grep -q 'level="asInvoker"' "$work/manifest"
for os in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
    1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    expect "supportedOS $os" grep -q "supportedOS Id=\"{$os}\"" "$work/manifest"
done

iconv -f UTF-16LE -t UTF-8 -c <"$work/rsrc" | tr -d '\000' >"$work/strings"
expect "FileVersion $version" grep -aq "FileVersion$version" "$work/strings"
expect "ProductVersion $version" grep -aq "ProductVersion$version" "$work/strings"
expect "ProductName vxtract" grep -aq 'ProductNamevxtract' "$work/strings"
expect "a FileDescription" grep -aq "FileDescriptionCopies .*voice sample" "$work/strings"
expect "the licence" grep -aq 'LegalCopyrightCopyright.*MIT License' "$work/strings"
exit $failed
