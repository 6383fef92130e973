#!/usr/bin/env bash
# Builds bench_okno and runs both of its measurements. The listing is built from a real folder of
# 199,999 empty files made in a temporary folder; `ls -f | wc -l` reads the same folder beside it
# (time and peak memory from /usr/bin/time). Arguments: --opakovani N, --pohybu N.
set -euo pipefail
cd "$(dirname "$0")/.."
slozka=${VORLANEX_BENCH_SLOZKA:-build/bench-okno}
cmake -S . -B "$slozka" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANEX_BENCH=ON -DVORLANEX_TESTS=OFF \
  -DVORLANEX_JEN="zaklad;cestina;okno;kod" >/dev/null
cmake --build "$slozka" --target bench_okno -- -j2 >/dev/null

prac=$(mktemp -d /tmp/vorlanex-bench-okno-XXXXXX)
trap 'rm -rf "$prac"' EXIT
mkdir "$prac/slozka"
(cd "$prac/slozka" && seq -f 'soubor-%06g.txt' 1 199999 | xargs touch)

opakovani=5 pohybu=200000
while [ $# -gt 0 ]; do
  case $1 in
    --opakovani) opakovani=$2; shift 2 ;;
    --pohybu) pohybu=$2; shift 2 ;;
    *) echo "neznámý přepínač $1" >&2; exit 2 ;;
  esac
done

echo "$(date -u '+%Y-%m-%d %H:%M UTC') · $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//') ·" \
  "$(nproc) vláken · $(uname -r)"
"$slozka/bench/bench_okno" vypis "$prac/slozka" --opakovani "$opakovani"
# The peer: the same folder read by ls (unsorted, like our listing) and counted.
casy=()
for _ in 1 2 3; do
  t0=$(date +%s%N)
  radku=$(/usr/bin/time -f '%M' -o "$prac/pamet" sh -c "ls -f '$prac/slozka' | wc -l")
  casy+=($(( ($(date +%s%N) - t0) / 1000000 )))
done
median=$(printf '%s\n' "${casy[@]}" | sort -n | sed -n 2p)
echo "ls -f | wc -l: $radku řádků, medián ze 3 běhů $median ms, špička $(awk '{printf "%.1f", $1 / 1024}' "$prac/pamet") MiB"
"$slozka/bench/bench_okno" najeti --pohybu "$pohybu"
