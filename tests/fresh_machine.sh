#!/usr/bin/env bash
# Runs the README's two commands as a newcomer would, on a fresh Debian 12: a
# minimal root file system made with debootstrap, with git, CMake, g++ and make
# added and nothing else. In it, a clone of this repository first builds and
# runs the handler on its test link, then runs ./check, which installs the
# rest itself. Prints the time of each and ends with their exit codes.
#
#   tests/fresh_machine.sh [FOLDER]   (default: a new folder under /tmp)
#
# Needs root (debootstrap, chroot, mounts) and the Debian archive that this
# machine's apt sources name. Not part of ./check: it takes a long while.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-$(mktemp -d /tmp/bqw-fresh.XXXXXX)}

# shellcheck source=tests/debian_root.sh
. "$repo/tests/debian_root.sh"
trap 'debian_root_unmount "$root"' EXIT
debian_root_make "$root"

git clone -q "$repo" "$root/root/brindlequillworth"

# A clean environment: nothing of this machine's but the basics. The script is
# the chroot's, expanded there.
# shellcheck disable=SC2016
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/bash -c '
set -u
export DEBIAN_FRONTEND=noninteractive
apt-get update -q >/dev/null && apt-get install -y -q git cmake g++ make >/dev/null || exit 1
cd /root/brindlequillworth
echo "== README, build and run"
start=$(date +%s)
cmake --preset default && cmake --build --preset default && build/default/app/brindlequillworth
run=$?
echo "== run: exit $run after $(( $(date +%s) - start )) s"
echo "== README, ./check"
start=$(date +%s)
./check
check=$?
echo "== check: exit $check after $(( $(date +%s) - start )) s"
echo "fresh machine: run exit $run, check exit $check"
[ "$run" = 0 ] && [ "$check" = 0 ]
'
