#!/usr/bin/env bash
# What the check at logon costs while all is well, under Wine: the settings
# window program with --check-default, with our registration in place and our
# ProgID chosen for mail links, against a no-op GUI program (bqw-noop.exe,
# a WinMain that returns). Both are started as wine starts any program, in a
# private prefix with one persistent wineserver; hyperfine takes turns between
# them. Prints the two medians and their ratio.
#
# With BQW_MORE=1, also the settings command line's --version: the same
# system DLLs loaded, and no work, to tell loading from asking.
#
#   bench/check_at_logon.sh          (BUILD=build/windows RUNS=30)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build/windows}
runs=${RUNS:-30}
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/app"
cp "$build"/app/brindlequillworth.exe "$build"/app/brindlequillworth-settings.exe \
    "$build"/app/brindlequillworth-settings-window.exe "$build"/tests/windows/bqw-noop.exe \
    "$work/app/"
cp templates/gmail.txt "$work/app/link.txt"
wineboot -i >/dev/null 2>&1
# One server for every run: the one wineboot started is ended first, since -p
# only finds a running server.
for _ in 1 2 3 4 5; do
    wineserver -k 2>/dev/null || true
    if wineserver -p 2>/dev/null; then break; fi
    sleep 1
done
wine "$work/app/brindlequillworth-settings.exe" repair --force >/dev/null 2>&1
wine reg add 'HKCU\Software\Microsoft\Windows\Shell\Associations\UrlAssociations\mailto\UserChoice' \
    /v ProgId /d Brindlequillworth.mailto /f >/dev/null 2>&1
hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/run.json" \
    -n noop "wine $work/app/bqw-noop.exe" \
    -n check "wine $work/app/brindlequillworth-settings-window.exe --check-default" \
    ${BQW_MORE:+-n loaded "wine $work/app/brindlequillworth-settings.exe --version"} >&2
python3 - "$work/run.json" <<'PY'
import json, statistics, sys
results = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
print("no-op GUI program %.1f ms, check %.1f ms, ratio %.2f" %
      (results["noop"] * 1000, results["check"] * 1000, results["check"] / results["noop"]))
PY
