#!/usr/bin/env bash
# Whole-run cost of the handler that users get: the default preset's build,
# put in place by `cmake --install`, on its built-in test link with a no-op
# opener. The peer is the floor, a static C program that starts the same
# opener the same way and exits. Three hyperfine invocations of RUNS runs of
# each program (default 300) give three ratios of median wall time and of
# median peak memory; the median of each three is the figure. Then a Python
# peer once, and time against link length.
#
# Within an invocation the two programs take turns, in 30 blocks of RUNS/30
# runs each, and the median is over all of a program's runs. The host's speed
# drifts over the seconds that 300 runs take: measured one program after the
# other, single ratios ranged from 0.96 to 1.18 for the same two binaries.
#
#   bench/whole_run.sh          (BUILD=build/default RUNS=300)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/default}
runs=${RUNS:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/peer"
cc -O2 -static -o "$work/bin/xdg-open" -x c - <<<'int main(void) { return 0; }'
cc -O2 -static -o "$work/floor" bench/floor.c
cc -O2 -o "$work/maxrss" bench/maxrss.c
cmake --install "$build" --prefix "$work/prefix" >/dev/null 2>&1
handler=$work/prefix/lib/brindlequillworth/brindlequillworth
cp bench/peer_handler.py app/test_link.txt "$work/peer/" && cp templates/gmail.txt "$work/peer/link.txt"
export PATH="$work/bin:$PATH"

blocks=30
block_runs=$(((runs + blocks - 1) / blocks))
turns=()
for ((b = 0; b < blocks; b++)); do
    turns+=(-n "floor $b" "$work/floor" -n "handler $b" "$handler")
done

ratios=()
for i in 1 2 3; do
    hyperfine -N --warmup 5 --runs "$block_runs" --export-json "$work/run.json" "${turns[@]}" \
        >/dev/null
    floor_kib=$("$work/maxrss" 101 "$work/floor")
    handler_kib=$("$work/maxrss" 101 "$handler")
    ratio=$(python3 - "$work/run.json" "$floor_kib" "$handler_kib" <<'EOF'
import json, statistics, sys
times = {"floor": [], "handler": []}
for r in json.load(open(sys.argv[1]))["results"]:
    times[r["command"].split()[0]] += r["times"]
floor, handler = statistics.median(times["floor"]), statistics.median(times["handler"])
print("%.3f %.3f %.0f %.0f %s %s" % (handler / floor, int(sys.argv[3]) / int(sys.argv[2]),
                                     floor * 1e6, handler * 1e6, sys.argv[2], sys.argv[3]))
EOF
)
    read -r time_ratio rss_ratio floor_us handler_us _ _ <<<"$ratio"
    echo "run $i: median wall time floor ${floor_us} us, handler ${handler_us} us: ${time_ratio}x;" \
        "peak memory floor ${floor_kib} KiB, handler ${handler_kib} KiB: ${rss_ratio}x"
    ratios+=("$time_ratio $rss_ratio")
done
printf '%s\n' "${ratios[@]}" | python3 -c '
import statistics, sys
rows = [tuple(map(float, line.split())) for line in sys.stdin]
print("median of the three ratios: wall time %.3fx, peak memory %.3fx the floor" %
      (statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows)))'

echo
hyperfine -N --warmup 5 --runs 30 -n floor "$work/floor" -n handler "$handler" \
    -n python-peer "python3 $work/peer/peer_handler.py"
echo "python-peer peak memory: $("$work/maxrss" 21 python3 "$work/peer/peer_handler.py") KiB"

echo
body() { head -c "$1" /dev/zero | tr '\0' x; }
hyperfine -N --warmup 50 --runs "$runs" \
    -n "150 B" "$handler mailto:someone@example.com?subject=Hello&body=$(body 110)" \
    -n "4 KB" "$handler mailto:someone@example.com?subject=Hello&body=$(body 4050)" \
    -n "32 KB" "$handler mailto:someone@example.com?subject=Hello&body=$(body 32700)"
