#!/usr/bin/env bash
# A whole session under random packet loss (bench_ztraty): the transmitter sends a 1920×1080 Xvfb
# screen whose whole picture changes every second, the technician's session takes it, both in a
# network namespace of their own where a veth pair carries the only address ICE uses, and nftables
# drops the given share of UDP datagrams there at random. Needs root (unshare, nft).
#
#   bench/ztraty.sh [--promile N] [--sekund N] [--kvalita 0|1|2]
#                   (defaults: 5 ‰, that is 0.5 %, for 60 s, quality auto; 2 is "vysoká")
#
# VORLANEX_BENCH_SLOZKA names the build folder (build/bench-ztraty); with VORLANEX_BENCH_SESTAVENO=1
# the programs already in it are used as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
slozka=${VORLANEX_BENCH_SLOZKA:-build/bench-ztraty}

if [ "${VORLANEX_BENCH_PROSTOR:-}" != 1 ]; then
  if [ "${VORLANEX_BENCH_SESTAVENO:-}" != 1 ]; then
    cmake -S . -B "$slozka" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANEX_BENCH=ON -DVORLANEX_TESTS=OFF >/dev/null
    cmake --build "$slozka" --target vorlanex bench_ztraty >/dev/null
  fi
  exec unshare --net --mount --propagation private env VORLANEX_BENCH_PROSTOR=1 "$0" "$@"
fi

promile=5 sekund=60 kvalita=0
while [ $# -gt 0 ]; do
  case $1 in
    --promile) promile=$2; shift 2 ;;
    --sekund) sekund=$2; shift 2 ;;
    --kvalita) kvalita=$2; shift 2 ;;
    *) echo "neznámý přepínač $1" >&2; exit 2 ;;
  esac
done

# A lock folder of its own: a transmitter elsewhere on this machine holds the machine-wide one.
mount -t tmpfs none /run/lock
ip link set lo up
ip link add vlx0 type veth peer name vlx1
ip addr add 10.77.0.1/24 dev vlx0
ip link set vlx0 up
ip link set vlx1 up

prac=$(mktemp -d /tmp/vorlanex-bench-ztraty-XXXXXX)
trap 'rm -rf "$prac"' EXIT
mkdir -m 700 "$prac/seznameni"

echo "$(date -u '+%Y-%m-%d %H:%M UTC') · $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//') ·" \
  "$(nproc) vláken · zatížení $(cut -d' ' -f1-3 /proc/loadavg)"
kod=0
# The fixtures give the transmitter its 1920×1080 Xvfb screen (DISPLAY).
env -u DISPLAY VORLANEX_PULSE=0 scripts/prostredi "$slozka/bench/bench_ztraty" --vorlanex "$slozka/cmd/vorlanex/vorlanex" \
  --seznameni "$prac/seznameni" --promile "$promile" --sekund "$sekund" --kvalita "$kvalita" || kod=$?
if [ "$kod" != 0 ]; then
  for f in technik vysilac; do
    echo "--- $f" >&2
    grep -E '✗|⚠|poškozený|spojení' "$prac/$f.log" | tail -n 40 >&2 || true
  done
fi
exit "$kod"
