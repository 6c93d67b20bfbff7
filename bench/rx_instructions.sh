#!/bin/sh
# Instructions per query of rx_match (the four field patterns), counted by
# callgrind, for this tree and for another commit side by side. Both engines
# are built as the default preset builds them (RelWithDebInfo, -O2) and run
# under the same driver, bench/rx_instructions.cpp.
#
#   bench/rx_instructions.sh [COMMIT]     (default: HEAD; needs valgrind)
set -eu

base=${1:-HEAD}
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=200
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

mkdir "$work/base"
git -C "$root" archive "$base" | tar -x -C "$work/base"

# build TREE NAME: the engine of TREE, and the driver linked against it.
build() {
    cmake -S "$1" -B "$work/build-$2" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBQW_TESTS=OFF \
        >"$work/$2.log" 2>&1
    cmake --build "$work/build-$2" --target handler -j 2 >>"$work/$2.log" 2>&1 ||
        { cat "$work/$2.log" >&2; exit 1; }
    ${CXX:-c++} -std=c++17 -O2 -g -DNDEBUG -I"$root/bench" -I"$1/regex" -I"$1/app" -I"$1/platform" \
        "$root/bench/rx_instructions.cpp" "$work/build-$2/app/libhandler.a" \
        "$work/build-$2/regex/librx.a" -o "$work/driver-$2"
}

# count NAME QUERY: instructions inside rx_match per query (four calls).
count() {
    valgrind --tool=callgrind --callgrind-out-file="$work/out" --toggle-collect='rx_match*' \
        "$work/driver-$1" "$2" "$rounds" >"$work/values-$1" 2>"$work/valgrind.log" ||
        { cat "$work/valgrind.log" >&2; exit 1; }
    awk -v rounds="$rounds" '/^summary:/ { printf "%d", $2 / rounds }' "$work/out"
}

build "$work/base" base
build "$root" now

printf '| query | %s | this tree | ratio |\n|---|---:|---:|---:|\n' "$base"
query=0
for label in "test link, 153 B" "long body first, 1 KB" "long body first, 8 KB" \
    "long body first, 32 KB" "none of the fields, 1 KB" "dense short parameters, 1 KB" \
    "none of the fields, 32 KB" "dense short parameters, 256 B" "dense short parameters, 4 KB" \
    "dense short parameters, 32 KB"; do
    was=$(count base "$query")
    now=$(count now "$query")
    cmp -s "$work/values-base" "$work/values-now" ||
        { echo "query $query: the two engines extract different values" >&2; exit 1; }
    awk -v q="$label" -v was="$was" -v now="$now" \
        'BEGIN { printf "| %s | %d | %d | %.3f |\n", q, was, now, now / was }'
    query=$((query + 1))
done
