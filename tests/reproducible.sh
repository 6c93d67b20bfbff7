#!/usr/bin/env bash
# Builds the release files twice, from two clones of this repository's last
# commit in folders of different names and depths, one after the other, and
# compares them byte for byte: the four Windows programs and the installer
# (windows preset), the three Linux programs and the Debian package (default
# preset). Names each file that differs and its first differing offset.
#
#   tests/reproducible.sh [FOLDER]   (default: a new folder under /tmp)
#
# Uncommitted changes are not in the clones. ./check's reproducible stage
# runs it.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
made=
if [ $# -ge 1 ]; then
    work=$1
else
    work=$(mktemp -d /tmp/bqw-twice.XXXXXX)
    made=1
fi
version=$(sed -n 's/^project(brindlequillworth VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
files=(
    windows/app/brindlequillworth.exe windows/app/brindlequillworth-preview.exe
    windows/app/brindlequillworth-settings.exe windows/app/brindlequillworth-settings-window.exe
    "windows/installer/brindlequillworth-$version-setup.exe"
    default/app/brindlequillworth default/app/brindlequillworth-preview
    default/app/brindlequillworth-settings "default/brindlequillworth_${version}_amd64.deb"
)

sources=("$work/one/brindlequillworth" "$work/two/a/longer/path/bqw")
for source in "${sources[@]}"; do
    echo "== building in $source"
    git clone -q "$repo" "$source"
    (
        cd "$source"
        cmake --preset windows -DBQW_WERROR=ON
        cmake --build --preset windows
        cmake --preset default -DBQW_WERROR=ON -DBQW_TESTS=OFF
        cmake --build --preset default --target all package
    ) >"$source.log" 2>&1 || {
        tail -n 30 "$source.log"
        exit 1
    }
done

differ=0
for f in "${files[@]}"; do
    a=${sources[0]}/build/$f b=${sources[1]}/build/$f
    if said=$(cmp -- "$a" "$b" 2>&1); then
        echo "same: $f $(sha256sum <"$a" | cut -c1-16)"
    else
        # cmp counts bytes from 1.
        byte=$(sed -n 's/.* differ: byte \([0-9]*\),.*/\1/p' <<<"$said")
        if [ -n "$byte" ]; then
            echo "DIFFERENT: $f, from offset $((byte - 1))"
        else
            echo "DIFFERENT: $f: $said"
        fi
        differ=1
    fi
done
if [ "$differ" = 0 ] && [ -n "$made" ]; then
    rm -rf -- "$work"
fi
exit "$differ"
