# Shared by the set-up scripts: collects the Debian packages this machine lacks
# and installs them with apt-get, saying what it installs. On a failure it shows
# the last lines of apt's output and names the packages.
#   need_package COMMAND_OR_FILE PACKAGE   # wanted when the command or file is missing
#   install_needed

needed_packages=()

need_package() {
    local what=$1 package=$2
    if [[ $what == /* ]]; then
        [ -e "$what" ] && return 0
    else
        command -v "$what" >/dev/null && return 0
    fi
    needed_packages+=("$package")
}

install_needed() {
    [ ${#needed_packages[@]} -eq 0 ] && return 0
    local as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    local log
    log=$(mktemp "${TMPDIR:-/tmp}/vxtract-apt-XXXXXX")
    echo "installing with apt-get: ${needed_packages[*]} (this may take a few minutes)" >&2
    if ! { "${as_root[@]}" apt-get update -q &&
        DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q "${needed_packages[@]}"; } \
        >"$log" 2>&1; then
        echo "apt-get's last lines:" >&2
        tail -n 15 "$log" >&2
        echo "error: could not install ${needed_packages[*]}; install them by hand and run again" >&2
        rm -f "$log"
        exit 1
    fi
    rm -f "$log"
    echo "installed: ${needed_packages[*]}" >&2
    needed_packages=()
}
