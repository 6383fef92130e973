#!/usr/bin/env bash
# Speed of the WebRTC data-channel layer beside two headless Chromium peers, in one run, inside
# a private network namespace: throughput of a reliable ordered channel with 16 KiB messages and
# 1–4 MiB kept buffered, and the median round trip of a 100-byte message; our layer once more with
# the data channel alone.
#
#   bench/webrtc.sh [seconds]        (root; needs the chromium package)
#
# VORLANEX_BENCH_WEBRTC=<bench_webrtc> measures that binary (another tree's build, for a before
# and after in one run) instead of building this tree's.
set -euo pipefail
cd "$(dirname "$0")/.."
koren=$(pwd)
sekund=${1:-10}

if [ "${VORLANEX_UVNITR:-}" != 1 ]; then
  command -v chromium >/dev/null || { echo "chybí chromium (apt-get install chromium)" >&2; exit 1; }
  if [ -z "${VORLANEX_BENCH_WEBRTC:-}" ]; then
    cmake -S . -B build/bench-webrtc -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANEX_JEN="zaklad;webrtc" \
      -DVORLANEX_TESTS=OFF -DVORLANEX_BENCH=ON >/dev/null
    cmake --build build/bench-webrtc --target bench_webrtc >/dev/null
  fi
  exec env VORLANEX_UVNITR=1 unshare -n -- "$0" "$@"
fi
bench=$(realpath "${VORLANEX_BENCH_WEBRTC:-$koren/build/bench-webrtc/bench/bench_webrtc}")

# Inside the namespace: loopback, and a veth with a default route (Chromium gathers only with one).
ip link set lo up
ip link add vb0 type veth peer name vb1
ip addr add 10.77.0.1/24 dev vb0
ip link set vb0 up
ip link set vb1 up
ip route add default dev vb0

echo "== naše vrstva"
"$bench" "$sekund" 10.77.0.1
# The same with the round-trip channel closed first: no window cap beside another open channel.
"$bench" "$sekund" 10.77.0.1 0 sam

echo "== dva Chromium"
prac=$(mktemp -d)
pids=()
uklid() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$prac"; }
trap uklid EXIT
port=8765
/usr/bin/python3 bench/webrtc_chromium.py "$port" "$sekund" > "$prac/vysledek" &
server=$!
for _ in $(seq 50); do grep -q ready "$prac/vysledek" 2>/dev/null && break; sleep 0.1; done
for role in answer offer; do
  chromium --headless=new --no-sandbox --disable-gpu --no-first-run --user-data-dir="$prac/$role" \
    --disable-background-timer-throttling --disable-renderer-backgrounding --disable-backgrounding-occluded-windows \
    --disable-background-networking --disable-component-update --disable-sync --disable-domain-reliability \
    --disable-features=WebRtcHideLocalIpsWithMdns "http://127.0.0.1:$port/?role=$role&s=$sekund" >/dev/null 2>&1 &
  pids+=($!)
done
wait "$server" || true
grep -v ready "$prac/vysledek"
