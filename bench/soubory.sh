#!/usr/bin/env bash
# Builds bench_soubory and runs its two measurements beside their peers in one run, all in a
# temporary folder on the disk of /tmp:
#   - SHA-256 of a 2 GiB file of random bytes (whole, and its first half as a resume's kept
#     prefix) with our hashing, and sha256sum of the same file; the file is read once before, so
#     both hash from the page cache;
#   - a listing of a folder of 200,000 empty files (soubory::Vypis, the "FT" parts and their
#     reading) and `ls -f | wc -l` of the same folder, and `ls -lA` (details read, names sorted).
# Arguments: --velikost MiB (2048), --opakovani N (3).
set -euo pipefail
cd "$(dirname "$0")/.."
slozka=${VORLANEX_BENCH_SLOZKA:-build/bench-soubory}
velikost=2048 opakovani=3
while [ $# -gt 0 ]; do
  case $1 in
    --velikost) velikost=$2; shift 2 ;;
    --opakovani) opakovani=$2; shift 2 ;;
    *) echo "neznámý přepínač $1" >&2; exit 2 ;;
  esac
done
cmake -S . -B "$slozka" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANEX_BENCH=ON -DVORLANEX_TESTS=OFF \
  -DVORLANEX_JEN="zaklad;system;soubory;webrtc;prenos" >/dev/null
cmake --build "$slozka" --target bench_soubory -- -j2 >/dev/null
bench=$slozka/bench/bench_soubory

prac=$(mktemp -d /tmp/vorlanex-bench-soubory-XXXXXX)
trap 'rm -rf "$prac"' EXIT

echo "$(date -u '+%Y-%m-%d %H:%M UTC') · $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//') ·" \
  "$(nproc) vláken · $(uname -r) · zátěž $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== otisk SHA-256"
head -c "$((velikost * 1024 * 1024))" /dev/urandom >"$prac/velky"
cat "$prac/velky" >/dev/null
bajtu=$(stat -c %s "$prac/velky")
# The peer: the same file through sha256sum, as many runs as ours; median time.
casy=()
for _ in $(seq "$opakovani"); do
  t0=$(date +%s%N)
  otisk=$(sha256sum "$prac/velky" | cut -c1-64)
  casy+=($(( ($(date +%s%N) - t0) / 1000000 )))
done
median=$(printf '%s\n' "${casy[@]}" | sort -n | sed -n "$(( (opakovani + 1) / 2 ))p")
echo "sha256sum: $((bajtu / 1000000)) MB, medián $median ms = $((bajtu / 1000 / median)) MB/s $otisk"
"$bench" otisk "$prac/velky" --opakovani "$opakovani"
echo "(zátěž $(cut -d' ' -f1-3 /proc/loadavg))"
rm -f "$prac/velky"

echo "== výpis složky"
mkdir "$prac/slozka"
(cd "$prac/slozka" && seq -f 'soubor-%06g.txt' 1 200000 | xargs touch)
"$bench" vypis "$prac/slozka" --opakovani 5
# A peer command on the folder, three runs: its line count, median time and peak memory.
zmer() {
  local popis=$1 prikaz=$2 casy=() radku t0 median
  for _ in 1 2 3; do
    t0=$(date +%s%N)
    radku=$(/usr/bin/time -f '%M' -o "$prac/pamet" sh -c "$prikaz")
    casy+=($(( ($(date +%s%N) - t0) / 1000000 )))
  done
  median=$(printf '%s\n' "${casy[@]}" | sort -n | sed -n 2p)
  echo "$popis: $radku řádků, medián ze 3 běhů $median ms, špička $(awk '{printf "%.1f", $1 / 1024}' "$prac/pamet") MiB"
}
zmer "ls -f | wc -l" "ls -f '$prac/slozka' | wc -l"
# What our listing does beyond that, done by ls: every entry's details read and the names sorted.
zmer "ls -lA | wc -l" "LC_ALL=C.UTF-8 ls -lA '$prac/slozka' | wc -l"
echo "(zátěž $(cut -d' ' -f1-3 /proc/loadavg))"
