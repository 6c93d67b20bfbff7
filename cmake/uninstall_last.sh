#!/bin/sh
# The build's uninstall target: runs the uninstaller of the last
# `cmake --install` from this build tree, wherever that went.
#
#   uninstall_last.sh BUILD/install_location.txt
set -eu
if [ ! -f "$1" ]; then
    echo "Nothing was installed from this build. An installation is removed by its own" >&2
    echo "uninstaller: sh <prefix>/lib/brindlequillworth/uninstall.sh" >&2
    exit 1
fi
folder=$(cat "$1")
if [ ! -f "$folder/uninstall.sh" ]; then
    echo "Nothing to uninstall: $folder/uninstall.sh is gone." >&2
    rm -f -- "$1"
    exit 1
fi
sh "$folder/uninstall.sh" && rm -f -- "$1"
