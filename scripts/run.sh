#!/usr/bin/env bash
# Installs the Debian packages, builds, lays a sysroot in ./run/sysroot,
# starts the baseband-board simulator and runs kr570_ui_v100 against it.
# A real window when DISPLAY is set, otherwise under Xvfb.
# KR_MODEL=kr530 simulates the older board and runs kr530_ui_v100.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/install-deps.sh"
build="${KR_BUILD_DIR:-$here/build}"
"$here/scripts/build.sh" "$build" -DKR_SANITIZE=OFF -DKR_TSAN=OFF -DKR_BUILD_TESTS=OFF

model="${KR_MODEL:-kr570}"
case "$model" in
    kr570|kr530) ;;
    *) echo "[run] KR_MODEL must be kr570 or kr530, not '$model'" >&2; exit 2 ;;
esac
program="$build/kr570/kr570_ui_v100"
[ "$model" = kr530 ] && program="$build/kr530/kr530_ui_v100"

root="${KR_SYSROOT:-$here/run/sysroot}"
# KR_KEEP_SYSROOT=1 lays the template over the last run's sysroot, keeping
# its store (app/vparam.db) and logs.
if [ "${KR_KEEP_SYSROOT:-0}" != "1" ]; then
    rm -rf "$root"
fi
root="$("$here/scripts/lay-sysroot.sh" "$root" "$build")"
export KR_SYSROOT="$root"
# The radio's audio devices are the simulator's ALSA plugin; capture hears
# a carrier over weak noise, three FT8 messages starting 0.5 s into each
# 15 s slot (15 s, so it follows the wall clock), and a short BPSK31 text at
# 1000 Hz and then an RTTY text for the modem panel. The older model's
# fixture is three slots long: after the first a CW text at 800 Hz (20 WPM,
# with four words for the decoder to learn from), apart from the others in
# time, since its 88-sample filter also hears the 1000 Hz signals; the text
# and the silence after it (which ends its last character) fit the loop.
export ALSA_CONFIG_PATH="$root/etc/asound.conf"
fixture_seconds=15
cw_text=()
if [ "$model" = kr530 ]; then
    fixture_seconds=45
    cw_text=(--cw "800:15.5:PARIS PARIS PARIS PARIS CQ DE KR530")
fi
"$build/sim/audiofixture/kr_audiofixture" --seconds "$fixture_seconds" --carrier 1800:0.1 --snr 30 \
    --ft8 "CQ K1ABC FN42@600" --ft8 "K1ABC W9XYZ EN37@1400" --ft8 "W9XYZ K1ABC -11@2000" \
    --psk31 "1000:0.5:CQ de KR570" --rtty "1000:8.0:RYRY DE KR570" "${cw_text[@]}" \
    "$root/var/lib/sim/audio/capture.raw"
# KR_FACTORY_MODE=1 enables the factory calibration mode (hold ENTER).
if [ "${KR_FACTORY_MODE:-0}" = "1" ]; then
    printf '[manufacture]\nfactory-mode=enable\n' > "$root/etc/vavided/man.conf"
fi
export TMPDIR="$root/tmp"
export FONTCONFIG_FILE="$here/resources/fonts/fonts.conf"
export XDG_RUNTIME_DIR="$root/tmp/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

sim="$build/sim/kr_basebandsim"
simpid=""
if [ -x "$sim" ]; then
    fifo="$root/tmp/sim.out"
    rm -f "$fifo"; mkfifo "$fifo"
    "$sim" --sysroot "$root" --model "$model" > "$fifo" &
    simpid=$!
    pids+=($simpid)
    read -r -t 20 line < "$fifo" || true
    if [ "${line:-}" != "ready" ]; then
        echo "[run] the baseband simulator did not get ready" >&2
        exit 1
    fi
    echo "[run] $model baseband simulator ready; control socket $root/sim.ctl"
    echo "[run]   (its keys and knobs: README, \"Looking at it and driving it\" and \"Front-panel keys and knobs\")"
else
    echo "[run] no baseband simulator built yet; the program runs without a board"
fi

# A private system bus beneath the sysroot with the mocked BlueZ (adapter
# hci0, powered off, four devices) and NetworkManager (wlan0 and its
# networks), seeded by scripts/mockseed.py; the program reaches nothing of
# the host's Bluetooth or Wi-Fi.
mkdir -p "$root/var/run/dbus"
sock="$root/var/run/dbus/system_bus_socket"
rm -f "$sock"
busaddr="unix:path=$(printf %s "$sock" | /usr/bin/python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.stdin.read(), safe="-_/.*"))')"
export DBUS_SYSTEM_BUS_ADDRESS="$busaddr"
dbus-daemon --config-file="$here/tests/support/dbus-system.conf" --address="$busaddr" \
    --nofork --nopidfile > /dev/null 2> "$root/tmp/dbus-daemon.err" &
pids+=($!)
for _ in $(seq 100); do
    [ -S "$sock" ] && break
    sleep 0.1
done
if [ ! -S "$sock" ]; then
    echo "[run] the private system bus did not start (is the dbus package installed?)" >&2
    exit 1
fi
# The mocked NetworkManager reports a version, as the daemon does (the
# client library asks for it).
/usr/bin/python3 -m dbusmock --system --template bluez5 > /dev/null 2> "$root/tmp/dbusmock-bluez5.err" &
pids+=($!)
/usr/bin/python3 -m dbusmock --system --template networkmanager --parameters '{"Version": "1.42.0"}' \
    > /dev/null 2> "$root/tmp/dbusmock-networkmanager.err" &
pids+=($!)
seedout="$root/tmp/mockseed.out"
rm -f "$seedout"; mkfifo "$seedout"
/usr/bin/python3 "$here/scripts/mockseed.py" > "$seedout" 2> "$root/tmp/mockseed.err" &
pids+=($!)
read -r -t 90 line < "$seedout" || true
if [ "${line:-}" != "seeded" ]; then
    echo "[run] the mocked BlueZ and NetworkManager did not start; see $root/tmp/dbusmock-*.err and mockseed.err" >&2
    exit 1
fi
echo "[run] mocked BlueZ and NetworkManager on $busaddr"

if [ -z "${DISPLAY:-}" ]; then
    # The first display number nobody holds (an X server or xvfb-run may
    # already sit on :99).
    n=99
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    echo "[run] no DISPLAY: running under Xvfb on :$n; to look at it, take a screenshot with ImageMagick:"
    echo "[run]   import -display :$n -window root shot.png   (xwd -root shows the pop-up panels black)"
    Xvfb ":$n" -screen 0 1024x600x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        [ -S "/tmp/.X11-unix/X$n" ] && break
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -S "/tmp/.X11-unix/X$n" ]; then
        echo "[run] Xvfb did not start on :$n (is the xvfb package installed?)" >&2
        exit 1
    fi
    export DISPLAY=":$n"
fi
echo "[run] sysroot: $root"
echo "[run] log file: $root/tmp/$model-<start time>.log"
echo "[run] CI-V for a CAT program: $root/ext/civ (Bluetooth serial: $root/ext/bt)"
if [ ! -x "$program" ]; then
    # The board alone: its control socket and report line serve tools and
    # tests until the program exists.
    if [ -z "$simpid" ]; then
        echo "[run] neither $(basename "$program") nor the simulator is built" >&2
        exit 1
    fi
    echo "[run] $(basename "$program") is not built; the $model simulator runs alone (Ctrl+C ends it)"
    wait "$simpid" || true
    exit 0
fi
"$program" "$@"
