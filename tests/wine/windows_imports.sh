#!/usr/bin/env bash
# Each Windows program given needs no DLL beyond Windows' own: a DLL of the
# compiler's runtime (libstdc++-6.dll, libwinpthread-1.dll, libssp-0.dll) or of
# a library (zlib1.dll, libzstd.dll) in its imports fails the test, and so
# does USER32, which a console program needs for nothing it cannot do
# otherwise.
#   windows_imports.sh PROGRAM.exe...
set -euo pipefail
windows_own=" kernel32.dll msvcrt.dll advapi32.dll shell32.dll ole32.dll ntdll.dll bcrypt.dll ws2_32.dll "
status=0
for program in "$@"; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
    if [ -z "$dlls" ]; then
        echo "FAILED: $program: objdump lists no imports" >&2
        status=1
        continue
    fi
    for dll in $dlls; do
        if [[ $windows_own != *" ${dll,,} "* ]]; then
            echo "FAILED: $program imports $dll, which Windows does not bring" >&2
            status=1
        fi
    done
    echo "$program imports" $dlls
done
exit $status
