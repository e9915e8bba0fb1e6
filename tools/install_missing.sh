# Shared by the set-up scripts: collects the Debian packages this machine lacks
# and installs them with apt-get, saying what it installs. On a failure it shows
# the last lines of apt's output and names the packages.
#   need_package COMMAND_OR_FILE PACKAGE   # wanted when the command or file is missing
#   need_package_unless PACKAGE COMMAND...  # wanted when the command fails
#   install_needed
# and one probe for need_package_unless:
#   builds COMPILER SOURCE FLAGS...  # whether the compiler builds a program of that source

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

need_package_unless() {
    local package=$1
    shift
    "$@" && return 0
    needed_packages+=("$package")
}

builds() {
    local compiler=$1 source=$2
    shift 2
    command -v "$compiler" >/dev/null || return 1
    local program status=0
    program=$(mktemp "${TMPDIR:-/tmp}/vxtract-probe-XXXXXX")
    printf '%s\n' "$source" | "$compiler" -x c++ - -o "$program" "$@" >/dev/null 2>&1 || status=1
    rm -f "$program"
    return "$status"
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
