#!/usr/bin/env bash
# Runs COMMAND inside the Debian root ROOT, as root, with the environment it is given. /proc, /sys,
# /dev, this system's /tmp (where the X server's socket lives), each DIR at its own path (the
# private desktop's D-Bus and AT-SPI sockets) and ARCHIVES as apt's download folder are mounted in
# a mount namespace of its own, so they end with it. The command takes over this process, so its
# pid is the one the caller started.
#
#   in_root.sh ROOT ARCHIVES [--bind DIR]... COMMAND ARGS...
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: in_root.sh ROOT ARCHIVES [--bind DIR]... COMMAND ARGS..." >&2; exit 2; }
# shellcheck disable=SC2016
exec unshare --mount --propagation unchanged bash -euc '
    root=$1 archives=$2
    shift 2
    # Our mounts must not reach the namespace we came from. Inside a chroot (as under
    # script/in-debian) "/" is no mount point and cannot be changed; there the mount that holds
    # the root must already be private.
    if ! mount --make-rprivate / 2>/dev/null; then
        case $(findmnt -n -o PROPAGATION --target "$root") in
            *shared*) echo "in_root.sh: the mounts around $root are shared; not mounting there" >&2; exit 1 ;;
        esac
    fi
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount --bind /tmp "$root/tmp"
    mkdir -p "$archives/partial" "$root/var/cache/apt/archives"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    while [ "$1" = --bind ]; do
        mkdir -p "$root$2"
        mount --bind "$2" "$root$2"
        shift 2
    done
    exec chroot "$root" "$@"
' in_root "$@"
