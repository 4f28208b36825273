#!/usr/bin/env bash
# Runs COMMAND inside the Debian root ROOT through script/in-root, with this system's /tmp (where the
# X server's socket lives), each DIR at its own path (the private desktop's D-Bus and AT-SPI
# sockets) and ARCHIVES as apt's download folder. The command takes over this process, so its pid
# is the one the caller started.
#
#   in_root.sh ROOT ARCHIVES [--bind DIR]... COMMAND ARGS...
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: in_root.sh ROOT ARCHIVES [--bind DIR]... COMMAND ARGS..." >&2; exit 2; }
root=$1 archives=$2
shift 2
mkdir -p "$archives/partial"
mounts=(--bind /tmp --bind "$archives:/var/cache/apt/archives")
while [ "$1" = --bind ]; do
    mounts+=(--bind "$2")
    shift 2
done
exec "$(dirname "$0")/../../script/in-root" "$root" "${mounts[@]}" -- "$@"
