#!/usr/bin/env bash
# Installs the built Debian package on a fresh Debian 12, a minimal root file
# system made with debootstrap, as apt installs it, and uses it as two users
# would: each makes Brindlequillworth the program for mail links, with a
# stand-in browser as the program for web pages, and clicks a mail link
# through the real xdg-open; the first then chooses Outlook.com for herself.
# Then the package is removed and purged. Prints each check and ends with
# "fresh package: ok" or the first check that failed.
#
#   tests/fresh_package.sh DEB [FOLDER]   (default: a new folder under /tmp)
#
# Needs root (debootstrap, chroot, mounts) and the Debian archive that this
# machine's apt sources name; ./check's package stage runs it (about a
# minute).
set -euo pipefail
deb=$(realpath "$1")
made=
if [ $# -ge 2 ]; then
    root=$2
else
    root=$(mktemp -d /tmp/bqw-package.XXXXXX)
    made=1
    chmod 755 "$root" # the new system's /, which its users must enter
fi

# shellcheck source=tests/debian_root.sh
. "$(dirname "$0")/debian_root.sh"
# Removes a root this script made, once nothing is mounted in it any more.
cleanup() {
    debian_root_unmount "$root"
    if [ -n "$made" ] && ! grep -qF " $root/" /proc/mounts; then
        rm -rf -- "$root" "$root.debootstrap.log"
    fi
}
trap cleanup EXIT
debian_root_make "$root"
cp "$deb" "$root/root/"

# The script is the chroot's, expanded there.
# shellcheck disable=SC2016
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb DEB="$(basename "$deb")" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/bash -c '
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
fail() { echo "FAILED: $*"; exit 1; }
check() { echo "ok: $*"; }
apt-get update -q >/dev/null
apt-get install -y -q man-db >/dev/null
apt-get install -y -q "/root/$DEB" >/root/install.log || { tail /root/install.log; fail "apt-get install"; }
check "apt-get install ./$DEB, with its dependencies"
command -v xdg-open >/dev/null || fail "xdg-utils was not pulled in"
brindlequillworth-settings --version | grep -qx "brindlequillworth-settings [0-9.]*" || fail "--version"
check "$(brindlequillworth-settings --version)"
for page in brindlequillworth brindlequillworth-settings brindlequillworth-preview; do
    man -w "$page" >/dev/null || fail "no manual page $page"
done
check "manual pages for the three programs"

# The stand-in browser writes down the address it is given.
cat >/usr/local/bin/browser <<EOF
#!/bin/sh
printf "%s\n" "\$1" >>"\$HOME/opened"
EOF
chmod 755 /usr/local/bin/browser
# ann makes it the program for mail links with xdg-mime, bob with the
# settings program.
for user in ann bob; do
    useradd -m "$user"
    runuser -u "$user" -- sh -c "
        mkdir -p ~/.local/share/applications
        printf \"[Desktop Entry]\\nType=Application\\nName=Browser\\nExec=/usr/local/bin/browser %%u\\nMimeType=x-scheme-handler/https;\\n\" >~/.local/share/applications/browser.desktop
        xdg-mime default browser.desktop x-scheme-handler/https"
done
runuser -u ann -- xdg-mime default brindlequillworth.desktop x-scheme-handler/mailto
runuser -u bob -- brindlequillworth-settings make-default >/dev/null || fail "make-default"
runuser -u bob -- env DISPLAY=:0 brindlequillworth-settings status >/dev/null || fail "status"
check "make-default and status for the installed package"
# One click; the address the browser got for it.
click() {
    local before
    before=$(cat "/home/$1/opened" 2>/dev/null | wc -l)
    runuser -u "$1" -- env DISPLAY=:0 xdg-open "mailto:bob@example.net?subject=Hi"
    for _ in $(seq 50); do
        [ "$(cat "/home/$1/opened" 2>/dev/null | wc -l)" -gt "$before" ] && break
        sleep 0.1
    done
    tail -n 1 "/home/$1/opened"
}
opened=$(click ann)
[ "$opened" = "https://mail.google.com/mail/?view=cm&fs=1&to=bob@example.net&su=Hi&body=&cc=&bcc=" ] ||
    fail "ann clicked and the browser got: $opened"
check "a click reaches the browser with the Gmail compose address"
runuser -u ann -- brindlequillworth-settings use outlook >/dev/null
[ -f /home/ann/.config/brindlequillworth/link.txt ] || fail "no ~/.config/brindlequillworth/link.txt"
opened=$(click ann)
case $opened in https://outlook.live.com/*) ;; *) fail "ann chose Outlook.com and got $opened" ;; esac
opened=$(click bob)
case $opened in https://mail.google.com/*) ;; *) fail "bob got $opened" ;; esac
check "ann chose Outlook.com for herself; bob still gets Gmail"

apt-get remove -y -q brindlequillworth >/dev/null
left=$(find /usr -name "*brindlequillworth*")
[ -z "$left" ] || fail "left in /usr after remove: $left"
[ -f /home/ann/.config/brindlequillworth/link.txt ] || fail "remove took the user file"
[ -f /etc/brindlequillworth/link.txt ] || fail "remove took the conffile"
check "remove leaves nothing in /usr, and keeps /etc and the users files"
apt-get purge -y -q brindlequillworth >/dev/null
[ ! -e /etc/brindlequillworth ] || fail "purge left /etc/brindlequillworth"
check "purge removes /etc/brindlequillworth"
echo "fresh package: ok"
'
