#!/usr/bin/env bash
# Builds bench_nahravani and runs, in a temporary folder under /tmp (its disk):
#   - the recording's writer on 1 GiB of frames (64 KiB each) with their sound, synced at the end,
#     and dd of the same size and block size into the same folder (conv=fsync);
#   - the receiver's callbacks while the writer is stalled on its file (a pipe nobody reads).
# Arguments: --mib N (1024), --opakovani N (3), --snimku N (20000).
set -euo pipefail
cd "$(dirname "$0")/.."
slozka=${VORLANEX_BENCH_SLOZKA:-build/bench-nahravani}
mib=1024 opakovani=3 snimku=20000
while [ $# -gt 0 ]; do
  case $1 in
    --mib) mib=$2; shift 2 ;;
    --opakovani) opakovani=$2; shift 2 ;;
    --snimku) snimku=$2; shift 2 ;;
    *) echo "neznámý přepínač $1" >&2; exit 2 ;;
  esac
done
cmake -S . -B "$slozka" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANEX_BENCH=ON -DVORLANEX_TESTS=OFF \
  -DVORLANEX_JEN="zaklad;kod;system;cesty;verze;portal;nahravani" >/dev/null
cmake --build "$slozka" --target bench_nahravani -- -j2 >/dev/null
bench=$slozka/bench/bench_nahravani

prac=$(mktemp -d /tmp/vorlanex-bench-nahravani-XXXXXX)
trap 'rm -rf "$prac"' EXIT

echo "$(date -u '+%Y-%m-%d %H:%M UTC') · $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//') ·" \
  "$(nproc) vláken · $(uname -r) · zátěž $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== zápis"
casy=()
for _ in $(seq "$opakovani"); do
  rm -f "$prac/dd"
  t0=$(date +%s%N)
  dd if=/dev/zero of="$prac/dd" bs=64k count=$((mib * 16)) conv=fsync status=none
  casy+=($(( ($(date +%s%N) - t0) / 1000000 )))
done
rm -f "$prac/dd"
median=$(printf '%s\n' "${casy[@]}" | sort -n | sed -n "$(( (opakovani + 1) / 2 ))p")
awk -v mib="$mib" -v ms="$median" -v n="$opakovani" \
  'BEGIN { mb = mib * 1048576 / 1e6; printf "dd: %.0f MB, medián %d ms = %.0f MB/s (%d opakování)\n", mb, ms, mb / ms * 1e3, n }'
"$bench" zapis "$prac" --mib "$mib" --opakovani "$opakovani"

echo "== zpětná volání při zaseknutém disku"
"$bench" zdrzeni "$prac" --snimku "$snimku"
