# shellcheck shell=bash
# A fresh Debian 12 to try things in, for the scripts that source this file:
# a minimal root file system made with debootstrap from the archive that this
# machine's apt sources name, with those sources, and /proc, /sys and /dev
# mounted. Needs root.
#
#   debian_root_make ROOT      makes it (ROOT may exist, empty)
#   debian_root_unmount ROOT   unmounts what debian_root_make mounted

debian_root_make() {
    local root=$1 mirror
    if [ "$(id -u)" != 0 ]; then
        echo "$(basename "$0"): needs root for debootstrap and chroot" >&2
        exit 2
    fi
    if ! command -v debootstrap >/dev/null; then
        echo "== installing debootstrap"
        apt-get install -y -q debootstrap
    fi
    mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources | head -n 1)
    echo "== debootstrap --variant=minbase bookworm $root $mirror"
    debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
        tail -n 20 "$root.debootstrap.log"
        exit 1
    }
    rm -f "$root/etc/apt/sources.list"
    cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --make-rslave "$root/sys"
    mount --rbind /dev "$root/dev"
    mount --make-rslave "$root/dev"
}

debian_root_unmount() {
    local m
    for m in dev sys proc; do
        umount -R "$1/$m" 2>/dev/null || umount -lR "$1/$m" 2>/dev/null || true
    done
}
