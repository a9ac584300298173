# Sourced by every stand-in of the simulated radio. Finds the sysroot through
# KR_SYSROOT and offers helpers that keep all effects inside it: a stand-in
# never changes anything of the host.
PATH=/usr/bin:/bin
export PATH
sim_tool=${0##*/}
if [ -z "${KR_SYSROOT:-}" ] || [ ! -d "$KR_SYSROOT" ]; then
    echo "$sim_tool: KR_SYSROOT is not set; this stand-in runs only inside a sysroot" >&2
    exit 70
fi
sim_root=$(cd "$KR_SYSROOT" && pwd -P) || exit 70
if [ "$sim_root" = "/" ]; then
    echo "$sim_tool: refusing to run with / as sysroot" >&2
    exit 70
fi
sim_state="$sim_root/var/lib/sim"
mkdir -p "$sim_state" "$sim_root/var/log" "$sim_root/var/run"

# Appends the call's arguments to <sysroot>/var/log/<tool>.log.
sim_record() {
    printf '%s\n' "$*" >> "$sim_root/var/log/$sim_tool.log"
}

# Prints the resolved form of a path (links followed) when it lies inside the
# sysroot; refuses (status 1, message) otherwise, the sysroot itself too.
sim_inside() {
    case "$1" in
        /*) sim_p=$1 ;;
        *) sim_p="$PWD/$1" ;;
    esac
    sim_r=$(realpath -m -- "$sim_p" 2>/dev/null) || sim_r=
    case "$sim_r" in
        "$sim_root"/?*)
            printf '%s\n' "$sim_r"
            return 0 ;;
    esac
    echo "$sim_tool: $1: outside the sysroot, refused" >&2
    return 1
}
