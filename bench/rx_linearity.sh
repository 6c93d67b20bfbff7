#!/bin/sh
# Holds rx_match linear in the subject's length on the dense query (many
# short parameters, every one a place where a field could start): at about
# 256 B, 4 KB and 32 KB its instructions per byte are at most 1.5 times those
# at 1 KB. Instructions are counted by callgrind inside rx_match, less what
# compiling the four patterns costs (the empty query). Run on each driver
# given: the shipped engine, and the one whose first-byte search runs on
# every subject.
#
#   bench/rx_linearity.sh DRIVER ...   (rx_instructions, rx_instructions_short)
set -eu
rounds=10
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# count DRIVER QUERY: instructions inside rx_match per query; the query's
# length in $work/bytes.
count() {
    valgrind --tool=callgrind --callgrind-out-file="$work/out" --toggle-collect='rx_match*' \
        "$1" "$2" "$rounds" >"$work/values" 2>"$work/valgrind.log" ||
        { cat "$work/valgrind.log" >&2; exit 1; }
    sed -n 's/ bytes$//p' "$work/values" >"$work/bytes"
    awk -v rounds="$rounds" '/^summary:/ { printf "%d", $2 / rounds }' "$work/out"
}

failed=0
for driver in "$@"; do
    fixed=$(count "$driver" 10)
    reference=$(count "$driver" 5)
    reference_bytes=$(cat "$work/bytes")
    echo "$(basename "$driver"): compiling $fixed instructions; 1 KB query $reference"
    for query in 7 5 8 9; do
        n=$(count "$driver" "$query")
        bytes=$(cat "$work/bytes")
        awk -v n="$n" -v fixed="$fixed" -v bytes="$bytes" -v ref="$reference" \
            -v ref_bytes="$reference_bytes" 'BEGIN {
                per = (n - fixed) / bytes; base = (ref - fixed) / ref_bytes
                printf "  %6d B: %9d instructions, %6.1f a byte, %.2f times those at 1 KB\n",
                    bytes, n, per, per / base
                exit per > 1.5 * base }' || failed=1
    done
done
[ "$failed" = 0 ] || { echo "rx_linearity: past 1.5 times the instructions a byte at 1 KB" >&2; exit 1; }
