#!/usr/bin/env bash
# bench/relace.sh's figure (change on the transmitter's screen → the receiver's window) broken into
# its parts, per sample: the wait for the next capture, capture and conversion, encoding, the hand
# over to the sending thread, the link, decoding and conversion, and the presentation until the
# bench sees it. perf (linux-perf) places uprobes on the points each part begins at and records
# them across the run; relace_faze.py pairs every change with the frame that carried it. Needs root
# (uprobes, the namespaces of bench/relace.sh). Arguments go to bench_relace (--vzorku N, --fps N, --klid).
set -euo pipefail
cd "$(dirname "$0")/.."
slozka=${VORLANEX_BENCH_SLOZKA:-build/bench-relace}
command -v perf >/dev/null || { echo "✗ chybí perf (balík linux-perf)" >&2; exit 1; }
cmake -S . -B "$slozka" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANEX_BENCH=ON -DVORLANEX_TESTS=OFF >/dev/null
cmake --build "$slozka" --target vorlanex bench_relace >/dev/null
[ -d /sys/kernel/tracing/events ] || mount -t tracefs nodev /sys/kernel/tracing

prac=$(mktemp -d /tmp/vorlanex-faze-XXXXXX)
uklid() {
  perf probe -q -d 'vlx_*:*' 2>/dev/null || true
  rm -rf "$prac"
}
trap uklid EXIT

v=$slozka/cmd/vorlanex/vorlanex
x11=$(ldd "$v" | awk '/libX11\.so/{print $3}')
xext=$(ldd "$v" | awk '/libXext\.so/{print $3}')
sonda() { perf probe -q --no-demangle -x "$1" -a "$2"; }
perf probe -q -d 'vlx_*:*' 2>/dev/null || true
# The bench: the change drawn, each look at the receiver's window.
sonda "$x11" 'vlx_mereni:zmena=XClearWindow'
sonda "$x11" 'vlx_mereni:pohled=XGetImage%return'
# The transmitter: the screen read, the converted picture to the encoder, the frame out of it, the sender.
sonda "$xext" 'vlx_x:sejmuti=XShmGetImage'
sonda "$v" 'vlx_vysilac:predani=_ZN6snimac12predejSnimekERNS_7KodovacEil'
sonda "$v" 'vlx_vysilac:zakodovano=_ZN6snimac12prijmiSnimekESt4spanIKhLm18446744073709551615EEb'
sonda "$v" 'vlx_vysilac:odeslani=_ZN7prikazy16OdesilatelSnimku5PosliESt4spanIKhLm18446744073709551615EEb'
# The receiver: the message in, the decoded picture out to the window.
sonda "$v" 'vlx_prijemce:prijeti=_ZN7prikazy12zpravaObrazuERNS_12relacePrijmuESt4spanIKhLm18446744073709551615EE'
sonda "$xext" 'vlx_x:vykresleni=XShmPutImage'

# Recorded only in the bench's own processes (the probes in the X libraries see every program).
# bench/relace.sh gives the namespace its own lock folder.
perf record -q -e 'vlx_*:*' -o "$prac/perf.data" -- unshare --net --mount --propagation private \
  env VORLANEX_BENCH_PROSTOR=1 bench/relace.sh "$@"
perf script -i "$prac/perf.data" -F comm,pid,time,event 2>/dev/null >"$prac/udalosti.txt"
python3 bench/relace_faze.py "$prac/udalosti.txt"
