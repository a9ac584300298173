#!/usr/bin/env bash
# Lays a fresh sysroot for the simulated radio into the given folder:
#   scripts/lay-sysroot.sh <folder> [<build folder>]
# The folder gets the template of sim/sysroot (configuration files, the
# /etc/profile time-zone line, the backlight file, stand-ins for every
# command the program runs) plus the empty folders the program writes into.
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 <folder> [<build folder>]" >&2
    exit 2
fi
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="$1"
mkdir -p "$dest"
dest="$(cd "$dest" && pwd)"
if [ "$dest" = "/" ]; then
    echo "$0: refusing to lay a sysroot over /" >&2
    exit 2
fi
cp -a "$here/sim/sysroot/." "$dest/"
find "$dest" -name .keep -delete
chmod -R u+w "$dest"
for d in "$dest/bin" "$dest/usr/share/support"; do
    [ -d "$d" ] && find "$d" -type f -exec chmod 755 {} +
done
for d in app app/.config app/voice tmp var/log var/run var/lib/sim/audio dev dev/input ext usr/firmware \
         usr/tmp/vavided usr/lib/alsa-lib; do
    mkdir -p "$dest/$d"
done
build="${2:-$here/build}"
plugin="$build/sim/alsa/libasound_module_pcm_krsim.so"
if [ -e "$plugin" ]; then
    ln -sfn "$(cd "$(dirname "$plugin")" && pwd)/$(basename "$plugin")" "$dest/usr/lib/alsa-lib/libasound_module_pcm_krsim.so"
fi
echo "$dest"
