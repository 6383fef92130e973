#!/usr/bin/env bash
# File transfer throughput beside its peers, in one run, inside a network namespace of its own with
# a veth pair (10.77.0.1 here, 10.77.0.2 in a second namespace at its other end):
#   - the raw data channel (bench_webrtc: 16 KiB messages, 1–4 MiB kept buffered);
#   - the file layer (bench_prenos: the machine's sender and the technician's reception, one
#     download and one upload) of a 2 GiB and a 256 MiB file of random bytes, CPU and peak memory;
#   - iperf3 (TCP) on the same address as both, and across the veth.
# bench_webrtc and bench_prenos keep both ends of their connection in one process on 10.77.0.1, as
# bench/webrtc.sh does. The transfer between the roles' own processes (`vorlanex vysilac` and the
# technician's session) and the video and input of a session during a transfer are not measured
# here: the roles do not carry file transfers end to end yet.
#
#   bench/prenosy.sh [--velikost MiB] [--sekund N]      (root; needs iperf3)
set -euo pipefail
cd "$(dirname "$0")/.."
koren=$(pwd)
slozka=${VORLANEX_BENCH_SLOZKA:-build/bench-prenosy}

if [ "${VORLANEX_BENCH_PROSTOR:-}" != 1 ]; then
  command -v iperf3 >/dev/null || { echo "chybí iperf3 (apt-get install iperf3)" >&2; exit 1; }
  # All packages configured, only what the two programs need built.
  cmake -S . -B "$slozka" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANEX_BENCH=ON -DVORLANEX_TESTS=OFF >/dev/null
  cmake --build "$slozka" --target bench_webrtc bench_prenos -- -j2 >/dev/null
  exec unshare --net env VORLANEX_BENCH_PROSTOR=1 "$0" "$@"
fi

velikost=2048 sekund=10
while [ $# -gt 0 ]; do
  case $1 in
    --velikost) velikost=$2; shift 2 ;;
    --sekund) sekund=$2; shift 2 ;;
    *) echo "neznámý přepínač $1" >&2; exit 2 ;;
  esac
done

prac=$(mktemp -d /tmp/vorlanex-bench-prenosy-XXXXXX)
pids=()
uklid() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$prac"
}
trap uklid EXIT

# The far end: a second namespace held by a sleeping child, the veth's other side moved there.
ip link set lo up
unshare --net sleep infinity &
pids+=($!)
protejsek=$!
sleep 0.2
ip link add vb0 type veth peer name vb1
ip link set vb1 netns "/proc/$protejsek/ns/net"
ip addr add 10.77.0.1/24 dev vb0
ip link set vb0 up
nsenter --net="/proc/$protejsek/ns/net" sh -c 'ip link set lo up; ip addr add 10.77.0.2/24 dev vb1; ip link set vb1 up'
ip route add default dev vb0 2>/dev/null || true

zatez() { echo "(zátěž $(cut -d' ' -f1-3 /proc/loadavg))"; }
echo "$(date -u '+%Y-%m-%d %H:%M UTC') · $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//') ·" \
  "$(nproc) vláken · $(free -g | awk '/^Mem:/{print $2}') GB · $(uname -r)"
zatez

echo "== surový datový kanál (bench_webrtc, $sekund s)"
"$koren/$slozka/bench/bench_webrtc" "$sekund" 10.77.0.1

echo "== iperf3 (TCP, $sekund s)"
iperf3 -s -B 10.77.0.1 -D -I "$prac/iperf-tady.pid"
nsenter --net="/proc/$protejsek/ns/net" iperf3 -s -B 10.77.0.2 -D -I "$prac/iperf-tam.pid"
sleep 0.3
pids+=("$(cat "$prac/iperf-tady.pid")" "$(cat "$prac/iperf-tam.pid")")
for cil in 10.77.0.1 10.77.0.2; do
  popis=$([ "$cil" = 10.77.0.1 ] && echo "na stejné adrese" || echo "přes veth do druhého prostoru")
  iperf3 -c "$cil" -t "$sekund" -J | /usr/bin/python3 -c '
import json, sys
bitu = json.load(sys.stdin)["end"]["sum_received"]["bits_per_second"]
print("iperf3 %s: %.0f Mbit/s" % (sys.argv[1], bitu / 1e6))' "$popis"
done
zatez

for mib in "$velikost" 256; do
  echo "== přenos souboru vrstvou souborů, $mib MiB (bench_prenos)"
  mkdir -p "$prac/zdroj"
  head -c "$((mib * 1024 * 1024))" /dev/urandom >"$prac/zdroj/soubor.bin"
  # The file layer's log goes to a file, shown only when the run failed.
  if HOME="$prac/domov" XDG_DATA_HOME="$prac/domov/data" /usr/bin/time -o "$prac/cas" \
    -f 'celý proces (obě strany, oba přenosy): špička paměti %M kB, CPU %U s uživatel + %S s jádro' \
    "$koren/$slozka/bench/bench_prenos" "$prac/zdroj/soubor.bin" 10.77.0.1 "$prac/prace" 2>"$prac/log"; then
    cat "$prac/cas"
  else
    echo "✗ bench_prenos selhal:"; tail -20 "$prac/log"
  fi
  rm -f "$prac/zdroj/soubor.bin"
  zatez
done
echo "== chybí: přenos mezi procesy rolí a snímky a odezva vstupu relace během přenosu (role přenos souborů ještě nevedou)"
