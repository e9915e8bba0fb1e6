#!/usr/bin/env bash
# The private Wine prefix of one test run, under ROOT:
#   prefix.sh start ROOT   makes a fresh prefix and starts its server, kept for the run
#   prefix.sh stop ROOT    ends the server
#   prefix.sh run ROOT PROGRAM [ARGUMENT...]   runs a Windows program in the prefix
# Wine's services inherit the output of wineboot and hold it open, so that goes
# to a file, never to a pipe that a harness reads.
set -euo pipefail
action=$1
root=$2
export WINEPREFIX=$root/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export HOME=$root/home TMPDIR=$root/tmp XDG_RUNTIME_DIR=$root/run
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
unset DISPLAY WAYLAND_DISPLAY
case $action in
start)
    if [ -d "$root" ]; then
        wineserver -k 2>/dev/null || true
        rm -rf "$root"
    fi
    mkdir -p "$HOME" "$TMPDIR" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    if ! wineboot -i >"$root/wineboot.log" 2>&1 </dev/null; then
        echo "wineboot -i failed:" >&2
        tail -n 20 "$root/wineboot.log" >&2
        exit 1
    fi
    # Making the prefix restarts the server on its way. Once that one has ended,
    # a server that stays for the run starts, and with it the services that
    # would otherwise start with a run of the program and hold its pipes open.
    timeout 60 wineserver -w </dev/null >/dev/null 2>&1 || true
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot >>"$root/wineboot.log" 2>&1 </dev/null
    ;;
stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
run)
    shift 2
    exec wine "$@"
    ;;
esac
