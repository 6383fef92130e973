#!/usr/bin/env bash
# Builds bench_kresleni and measures, on one core (taskset), the paint of a full 1920×1080 console
# frame through the frame entry into an image and into a pixmap of a private Xvfb, the hover sweep
# and the files tab over two large listings. Arguments: --snimku N, --pohybu N, --sekce N (the
# console's section, 1 machines by default), --radku N.
set -euo pipefail
cd "$(dirname "$0")/.."
slozka=${VORLANEX_BENCH_SLOZKA:-build/bench-kresleni}
cmake -S . -B "$slozka" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANEX_BENCH=ON -DVORLANEX_TESTS=OFF \
  -DVORLANEX_JEN="zaklad;x11;platno;cestina;okno;kod" >/dev/null
cmake --build "$slozka" --target bench_kresleni -- -j2 >/dev/null

snimku=200 pohybu=2000 sekce=1 radku=10000
while [ $# -gt 0 ]; do
  case $1 in
    --snimku) snimku=$2; shift 2 ;;
    --pohybu) pohybu=$2; shift 2 ;;
    --sekce) sekce=$2; shift 2 ;;
    --radku) radku=$2; shift 2 ;;
    *) echo "neznámý přepínač $1" >&2; exit 2 ;;
  esac
done

prac=$(mktemp -d /tmp/vorlanex-bench-kresleni-XXXXXX)
xserver=
uklid() {
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$prac"
}
trap uklid EXIT
mkfifo "$prac/displej"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$prac/displej" >/dev/null 2>&1 &
xserver=$!
read -r -t 10 cislo <"$prac/displej" || { echo "✗ Xvfb nenastartoval" >&2; exit 1; }

echo "$(date -u '+%Y-%m-%d %H:%M UTC') · $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//') ·" \
  "$(nproc) vláken · $(uname -r) · jedno jádro"
program="$slozka/bench/bench_kresleni"
taskset -c 0 "$program" obraz --snimku "$snimku" --sekce "$sekce"
DISPLAY=":$cislo" taskset -c 0 "$program" pixmapa --snimku "$snimku" --sekce "$sekce"
taskset -c 0 "$program" najeti --pohybu "$pohybu" --sekce "$sekce"
taskset -c 0 "$program" soubory --snimku "$snimku" --radku "$radku"
