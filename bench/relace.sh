#!/usr/bin/env bash
# A whole session measured (bench_relace): the transmitter sends a 1920×1080 Xvfb screen at 30 fps
# to the receiver's window on another Xvfb, both in a network namespace of their own where a veth
# pair carries the only address ICE uses. Needs root (unshare). Arguments go to bench_relace
# (--vzorku N, --fps N, --podrobny, --klid: a still screen but for the changing square). At the end
# the kernel's UDP counters of the namespace (both roles live in it) say how many datagrams it
# dropped for a full socket buffer.
set -euo pipefail
cd "$(dirname "$0")/.."
slozka=${VORLANEX_BENCH_SLOZKA:-build/bench-relace}
cil=${VORLANEX_BENCH_CIL:-bench_relace}  # bench/zalozka.sh runs its own program here

if [ "${VORLANEX_BENCH_PROSTOR:-}" != 1 ]; then
  cmake -S . -B "$slozka" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANEX_BENCH=ON -DVORLANEX_TESTS=OFF >/dev/null
  cmake --build "$slozka" --target vorlanex "$cil" >/dev/null
  exec unshare --net --mount --propagation private env VORLANEX_BENCH_PROSTOR=1 "$0" "$@"
fi

# A lock folder of its own: a transmitter elsewhere on this machine holds the machine-wide one.
mount -t tmpfs none /run/lock
# With VORLANEX_BENCH_KONZOLE=1 a user at the console for the transmitter's file work.
if [ "${VORLANEX_BENCH_KONZOLE:-}" = 1 ]; then
  . bench/konzole.sh
  konzolovy_uzivatel
fi
ip link set lo up
ip link add vlx0 type veth peer name vlx1
ip addr add 10.77.0.1/24 dev vlx0
ip link set vlx0 up
ip link set vlx1 up

prac=$(mktemp -d /tmp/vorlanex-bench-XXXXXX)
xservery=()
uklid() {
  for p in "${xservery[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$prac"
}
trap uklid EXIT
# A private X server of the given size; its name goes into the variable named first.
novy_displej() {
  local -n cil=$1
  local fifo="$prac/displej-$1"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "$2" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  xservery+=($!)
  local cislo
  read -r -t 10 cislo <"$fifo" || { echo "✗ Xvfb nenastartoval" >&2; exit 1; }
  rm -f "$fifo"
  cil=":$cislo"
}
novy_displej vysilac 1920x1080x24
novy_displej prijemce 1280x800x24
mkdir -m 700 "$prac/seznameni"

echo "$(date -u '+%Y-%m-%d %H:%M UTC') · $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//') ·" \
  "$(nproc) vláken · $(free -g | awk '/^Mem:/{print $2}') GB · $(uname -r)"
kod=0
DISPLAY=$vysilac scripts/prostredi "$slozka/bench/$cil" --vorlanex "$slozka/cmd/vorlanex/vorlanex" \
  --vysilac "$vysilac" --prijemce "$prijemce" --seznameni "$prac/seznameni" "$@" || kod=$?
# The roles may meet over IPv4 or IPv6 (link-local): both counters.
awk '/^Udp:/ { if (!jmena) { split($0, j); jmena = 1; next }
               for (i = 2; i <= NF; i++) if (j[i] ~ /^(InDatagrams|RcvbufErrors|SndbufErrors)$/) t = t " " j[i] " " $i }
     /^Udp6(InDatagrams|RcvbufErrors|SndbufErrors) / { t = t " " $1 " " $2 }
     END { print "UDP v prostoru:" t }' /proc/net/snmp /proc/net/snmp6
exit "$kod"
