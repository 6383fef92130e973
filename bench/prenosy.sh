#!/usr/bin/env bash
# File transfer throughput beside its peers, in one run, inside a network namespace of its own with
# a veth pair (10.77.0.1 here, 10.77.0.2 in a second namespace at its other end):
#   - the raw data channel (bench_webrtc: 16 KiB messages, 1–4 MiB kept buffered), and again with at
#     most 1 MiB buffered, the file layer's largest send window;
#   - the file layer (bench_prenos: the machine's sender and the technician's reception, one
#     download and one upload) of a 2 GiB and a 256 MiB file of random bytes, CPU and peak memory;
#   - iperf3 (TCP) on the same address as both, and across the veth.
#   - the real roles (bench_prenos_relace): `vorlanex vysilac -obrazovka` on an Xvfb screen with a
#     moving strip, the technician's session in the bench program; frames per second without a
#     transfer, then one download and one upload of each file with the frames counted meanwhile, and
#     the session's round trip (the "puls" echo the technician's status line shows each second).
#     The transmitter does file work only with the rights of a user at the console: logind's state
#     is replaced in this mount namespace by a session of "nobody" at seat0.
# bench_webrtc and bench_prenos keep both ends of their connection in one process on 10.77.0.1, as
# bench/webrtc.sh does; so do the two roles (one address for ICE).
#
#   bench/prenosy.sh [--velikost MiB] [--sekund N] [--jen-role]    (root; needs iperf3 and xvfb)
#
# VORLANEX_BENCH_SLOZKA names the build folder (build/bench-prenosy); with VORLANEX_BENCH_SESTAVENO=1
# the programs already in it are used as they are, so runs can alternate between the programs of
# two trees.
set -euo pipefail
cd "$(dirname "$0")/.."
koren=$(pwd)
slozka=${VORLANEX_BENCH_SLOZKA:-build/bench-prenosy}
case $slozka in /*) programy=$slozka ;; *) programy=$koren/$slozka ;; esac

if [ "${VORLANEX_BENCH_PROSTOR:-}" != 1 ]; then
  command -v iperf3 >/dev/null || { echo "chybí iperf3 (apt-get install iperf3)" >&2; exit 1; }
  if [ "${VORLANEX_BENCH_SESTAVENO:-}" != 1 ]; then
    # All packages configured, only what the two programs need built.
    cmake -S . -B "$slozka" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANEX_BENCH=ON -DVORLANEX_TESTS=OFF >/dev/null
    cmake --build "$slozka" --target vorlanex bench_webrtc bench_prenos bench_prenos_relace -- -j2 >/dev/null
  fi
  exec unshare --net --mount --propagation private env VORLANEX_BENCH_PROSTOR=1 "$0" "$@"
fi

velikost=2048 sekund=10 jenRole=0
while [ $# -gt 0 ]; do
  case $1 in
    --jen-role) jenRole=1; shift ;;
    --velikost) velikost=$2; shift 2 ;;
    --sekund) sekund=$2; shift 2 ;;
    *) echo "neznámý přepínač $1" >&2; exit 2 ;;
  esac
done

prac=$(mktemp -d /tmp/vorlanex-bench-prenosy-XXXXXX)
pids=()
uklid() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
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

if [ "$jenRole" = 0 ]; then
  echo "== surový datový kanál (bench_webrtc, $sekund s)"
  "$programy/bench/bench_webrtc" "$sekund" 10.77.0.1
  echo "== surový datový kanál s nejvýš 1 MiB ve vyrovnávce, jako okno vrstvy souborů (bench_webrtc, $sekund s)"
  "$programy/bench/bench_webrtc" "$sekund" 10.77.0.1 1024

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
fi

# A console user for the transmitter's file work, the transmitter's lock folder of its own, and its
# screen.
. bench/konzole.sh
konzolovy_uzivatel
mount -t tmpfs none /run/lock
mkfifo "$prac/displej"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$prac/displej" >/dev/null 2>&1 &
xvfb=$!
read -r -t 10 cislo <"$prac/displej" || { echo "✗ Xvfb nenastartoval" >&2; exit 1; }
chmod 755 "$prac"

for mib in "$velikost" 256; do
  mkdir -p "$prac/zdroj"
  head -c "$((mib * 1024 * 1024))" /dev/urandom >"$prac/zdroj/soubor.bin"
  if [ "$jenRole" = 0 ]; then
    echo "== přenos souboru vrstvou souborů, $mib MiB (bench_prenos)"
    # The file layer's log goes to a file, shown only when the run failed.
    if HOME="$prac/domov" XDG_DATA_HOME="$prac/domov/data" /usr/bin/time -o "$prac/cas" \
      -f 'celý proces (obě strany, oba přenosy): špička paměti %M kB, CPU %U s uživatel + %S s jádro' \
      "$programy/bench/bench_prenos" "$prac/zdroj/soubor.bin" 10.77.0.1 "$prac/prace" 2>"$prac/log"; then
      cat "$prac/cas"
    else
      echo "✗ bench_prenos selhal:"; tail -20 "$prac/log"
    fi
  fi
  echo "== přenos souboru mezi rolemi, $mib MiB (bench_prenos_relace)"
  rm -rf "$prac/seznameni" "$prac/cil" "$prac/cil-stroje"
  mkdir -m 700 "$prac/seznameni"
  mkdir "$prac/cil" "$prac/cil-stroje"
  chmod 755 "$prac/zdroj" && chmod 644 "$prac/zdroj/soubor.bin" && chown nobody "$prac/cil-stroje"
  DISPLAY=":$cislo" HOME="$prac/domov" XDG_DATA_HOME="$prac/domov/data" scripts/prostredi "$programy/bench/bench_prenos_relace" \
    --vorlanex "$programy/cmd/vorlanex/vorlanex" --displej ":$cislo" --seznameni "$prac/seznameni" \
    --soubor "$prac/zdroj/soubor.bin" --cil "$prac/cil" --cil-stroje "$prac/cil-stroje" 2>"$prac/log-relace" ||
    { echo "✗ bench_prenos_relace selhal:"; tail -30 "$prac/log-relace"; }
  rm -f "$prac/zdroj/soubor.bin"
  zatez
done
echo "== odezva relace je ozvěna „puls“ (medián za vteřinu v celých ms), ne vstupní událost sama: tu žádný z programů zatím neměří"
