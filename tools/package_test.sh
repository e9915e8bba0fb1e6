#!/usr/bin/env bash
# Builds the Debian package, checks what it holds, installs it, runs the
# installed commands over the demo disc as a user would, removes it and checks
# that nothing is left behind. It installs into the system, so it runs only as
# root (as in CI) and where dpkg is; elsewhere it skips.
#
#   tools/package_test.sh [BUILD-DIR]
#
# BUILD-DIR defaults to VXTRACT_BUILD_DIR, else build. Status: 0 passed,
# 1 failed (every failure is named on standard error), 77 skipped.
set -uo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-${VXTRACT_BUILD_DIR:-$source_dir/build}}
build_dir=$(realpath -m -- "$build_dir")
started=$SECONDS

skip() {
    echo "package_test: skipped: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
command -v dpkg >/dev/null && command -v dpkg-deb >/dev/null || skip "no dpkg on this system"
if [ "$(dpkg-query -W -f='${db:Status-Status}' vxtract 2>/dev/null)" = installed ]; then
    skip "a vxtract package is installed already; it is left alone"
fi

failures=0
fail() {
    echo "package_test: FAILED: $*" >&2
    failures=$((failures + 1))
}
# A step the rest cannot do without.
fatal() {
    fail "$*"
    echo "package_test: $failures failure(s)" >&2
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/vxtract-package-test.XXXXXX") || fatal "no temporary folder"
installed=0
cleanup() {
    if [ "$installed" = 1 ]; then
        dpkg -r vxtract >/dev/null 2>&1
    fi
    rm -rf -- "$work"
}
trap cleanup EXIT

command -v dpkg-shlibdeps >/dev/null || fatal "dpkg-shlibdeps is missing: install dpkg-dev"
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null ||
        fatal "cmake cannot configure $build_dir"
fi
cmake --build "$build_dir" --target vxtract vxtract-whole-disc make_demo_disc >/dev/null ||
    fatal "the build failed"

# --- The package ---------------------------------------------------------------
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")
[ -n "$version" ] || fatal "no version in $build_dir/CPackConfig.cmake"
(cd "$work" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/package" \
    >"$work/cpack.log" 2>&1) || fatal "cpack failed: $(tail -5 "$work/cpack.log")"
deb=$work/package/vxtract_${version}_amd64.deb
[ -f "$deb" ] || fatal "cpack made no $(basename "$deb")"

expected_contents="drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/vxtract
-rwxr-xr-x root/root ./usr/bin/vxtract-whole-disc
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/vxtract/
-rw-r--r-- root/root ./usr/share/doc/vxtract/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/vxtract/copyright
drwxr-xr-x root/root ./usr/share/lintian/
drwxr-xr-x root/root ./usr/share/lintian/overrides/
-rw-r--r-- root/root ./usr/share/lintian/overrides/vxtract
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/vxtract-whole-disc.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/vxtract.1.gz"
contents=$(dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' | LC_ALL=C sort -k3)
if [ "$contents" != "$expected_contents" ]; then
    fail "dpkg-deb -c lists other files:
$(diff <(echo "$expected_contents") <(echo "$contents"))"
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vxtract ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
# Computed by dpkg-shlibdeps from the binary: glibc at the least.
[[ $(field Depends) == *libc6* ]] || fail "Depends is '$(field Depends)', without libc6"

for page in vxtract vxtract-whole-disc; do
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/man/man1/$page.1.gz" | gzip -dc |
        cmp -s - "$source_dir/docs/$page.1" ||
        fail "the package's $page.1.gz is not docs/$page.1 compressed"
done

# --- Installed --------------------------------------------------------------
# Debian's checks of a package, every tag down to the pedantic ones; a build
# with sanitizers, which leave out the fortified functions, is no release.
sanitized=$(sed -n 's/^VXTRACT_SANITIZE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
if [ -n "$sanitized" ] && [ "$sanitized" != OFF ]; then
    echo "package_test: a build with sanitizers ($sanitized); lintian is left out"
elif command -v lintian >/dev/null; then
    lintian_tags=$(lintian --pedantic -I --tag-display-limit 0 "$deb" 2>&1 |
        grep -v '^running with root privileges')
    [ -z "$lintian_tags" ] || fail "lintian --pedantic finds:
$lintian_tags"
else
    echo "package_test: lintian is not installed; the package's own checks only"
fi

dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || fatal "dpkg -i failed: $(tail -5 "$work/dpkg.log")"
installed=1
listed=$(dpkg -L vxtract)
for file in /usr/bin/vxtract /usr/bin/vxtract-whole-disc /usr/share/man/man1/vxtract.1.gz; do
    grep -qx "$file" <<<"$listed" || fail "dpkg -L does not list $file"
done
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
[ "$(command -v vxtract)" = /usr/bin/vxtract ] || fail "vxtract on PATH is '$(command -v vxtract)'"
if command -v man >/dev/null; then
    [ "$(man -w vxtract 2>/dev/null)" = /usr/share/man/man1/vxtract.1.gz ] ||
        fail "man -w vxtract gives '$(man -w vxtract 2>&1)'"
fi

"$build_dir/make_demo_disc" "$work/disc" >/dev/null || fatal "make_demo_disc failed"
mkdir "$work/range"
(cd "$work/range" && printf 'q\n5\n17\n18\n' | VXTRACT_DRIVE_Q=$work/disc vxtract \
    >"$work/range.out" 2>"$work/range.err")
status=$?
[ "$status" -eq 1 ] || fail "vxtract ended with status $status, not 1"
# The normal end: nothing after the last prompt, the progress ends in "done.".
[ "$(tail -c 4 "$work/range.out")" = "to? " ] || fail "vxtract's standard output goes on after the last prompt"
[ "$(tail -c 6 "$work/range.err")" = "done." ] || fail "vxtract's standard error does not end in done."
for number in 017 018; do
    wave=$work/range/oze_$number.wav
    [ -f "$wave" ] || {
        fail "vxtract wrote no oze_$number.wav"
        continue
    }
    [ "$(head -c 4 "$wave")" = RIFF ] && [ "$(head -c 12 "$wave" | tail -c 4)" = WAVE ] ||
        fail "oze_$number.wav is not a RIFF WAVE file"
done
disc_size=$(stat -c %s "$work/disc/VX05_PCM/0521.MUS")
wave_size=$(stat -c %s "$work/range/oze_017.wav" 2>/dev/null || echo 0)
[ "$wave_size" -eq $((disc_size + 44)) ] ||
    fail "oze_017.wav holds $wave_size bytes, not the header and the disc file's $disc_size"

VXTRACT_DRIVE_Q=$work/disc vxtract-whole-disc q "$work/all" >"$work/all.out" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "vxtract-whole-disc ended with status $status: $(tail -3 "$work/all.out")"
summary="23 runs, 1619 WAVE files in $work/all; every run ended normally ("
[[ "$(tail -1 "$work/all.out")" == "$summary"* ]] || fail "vxtract-whole-disc ends with '$(tail -1 "$work/all.out")'"
waves=$(find "$work/all" -name '*.wav' | wc -l)
[ "$waves" -eq 1619 ] || fail "vxtract-whole-disc wrote $waves WAVE files, not 1619"

# --- Removed ----------------------------------------------------------------
dpkg -r vxtract >"$work/dpkg.log" 2>&1 || fail "dpkg -r failed: $(tail -5 "$work/dpkg.log")"
installed=0
state=$(dpkg-query -W -f='${db:Status-Status}' vxtract 2>/dev/null)
[ -z "$state" ] || [ "$state" = not-installed ] || fail "after dpkg -r the package is '$state'"
dpkg -L vxtract >/dev/null 2>&1 && fail "dpkg -L still lists files after dpkg -r"
while read -r _ _ path; do
    [ "$path" = ./usr/ ] || [[ $path == */ && $path != *vxtract/ ]] && continue
    [ -e "${path#.}" ] && fail "${path#.} remains after dpkg -r"
done <<<"$expected_contents"
[ -z "$(command -v vxtract)" ] || fail "vxtract is still on PATH after dpkg -r"

if [ "$failures" -ne 0 ]; then
    echo "package_test: $failures failure(s)" >&2
    exit 1
fi
echo "package_test: passed in $((SECONDS - started)) s ($(basename "$deb"), $(stat -c %s "$deb") bytes)"
