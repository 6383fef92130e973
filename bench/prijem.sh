#!/usr/bin/env bash
# The technician's peak memory while downloading into a disk slower than the link, beside the same
# download into a fast disk (bench_prijem: the machine's sender in a second process, the reception in
# the measured one), for a file of --velikost MiB and of 256 MiB: flat, not growing with the file.
#
# The slow disk is an ext4 image on a loop device of its own. Its writes are held to --rychlost MB/s
# by the cgroup v1 blkio throttle of the root group (blkio.throttle.write_bps_device on the loop's
# device number): the root group is where the kernel's flusher threads write back dirty pages, so
# buffered writes are held too. Without more, the page cache would take the whole file at memory
# speed and flush it later (the global dirty limit is a fifth of RAM); the loop's writeback device is
# therefore put under a strict limit of 16 MiB of dirty pages (/sys/class/bdi/MAJ:MIN strict_limit,
# max_bytes), so each write waits for the disk, as on a slow stick. The fast disk is the disk of
# /tmp (its page cache takes the file). Everything runs in a network namespace of its own, both
# ends on a veth's address (10.77.0.1), as bench/prenosy.sh does.
#
#   bench/prijem.sh [--velikost MiB] [--rychlost MB/s]    (root; cgroup v1 blkio, a free loop device)
set -euo pipefail
cd "$(dirname "$0")/.."
koren=$(pwd)
slozka=${VORLANEX_BENCH_SLOZKA:-build/bench-prijem}

if [ "${VORLANEX_BENCH_PROSTOR:-}" != 1 ]; then
  [ -w /sys/fs/cgroup/blkio/blkio.throttle.write_bps_device ] ||
    { echo "chybí zápisový strop blkio (cgroup v1, /sys/fs/cgroup/blkio) nebo práva roota" >&2; exit 1; }
  cmake -S . -B "$slozka" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANEX_BENCH=ON -DVORLANEX_TESTS=OFF >/dev/null
  cmake --build "$slozka" --target bench_prijem -- -j2 >/dev/null
  exec unshare --net --mount --propagation private env VORLANEX_BENCH_PROSTOR=1 "$0" "$@"
fi

velikost=2048 rychlost=20
while [ $# -gt 0 ]; do
  case $1 in
    --velikost) velikost=$2; shift 2 ;;
    --rychlost) rychlost=$2; shift 2 ;;
    *) echo "neznámý přepínač $1" >&2; exit 2 ;;
  esac
done

prac=$(mktemp -d /tmp/vorlanex-bench-prijem-XXXXXX)
strop=/sys/fs/cgroup/blkio/blkio.throttle.write_bps_device
zarizeni="" cislo="" bdi=""
uklid() {
  if [ -n "$zarizeni" ]; then
    umount "$prac/pomaly" 2>/dev/null || true
    losetup -d "$zarizeni" 2>/dev/null || true
    echo "$cislo 0" >"$strop" 2>/dev/null || true
  fi
  if [ -n "$bdi" ]; then
    echo "$strictPred" >"$bdi/strict_limit" 2>/dev/null || true
    echo "$pomerPred" >"$bdi/max_ratio" 2>/dev/null || true
  fi
  rm -rf "$prac"
}
trap uklid EXIT

ip link set lo up
ip link add vb0 type veth peer name vb1
ip addr add 10.77.0.1/24 dev vb0
ip link set vb0 up
ip link set vb1 up

# The slow disk: its image on the disk of /tmp, inode tables and journal written at once by mkfs
# (a lazy init would write them later through the throttle).
truncate -s "$((velikost + 512))M" "$prac/pomaly.img"
mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$prac/pomaly.img"
zarizeni=$(losetup -f --show "$prac/pomaly.img")
cislo=$(lsblk -dno MAJ:MIN "$zarizeni" | tr -d ' ')
bdi=/sys/class/bdi/$cislo
strictPred=$(cat "$bdi/strict_limit") pomerPred=$(cat "$bdi/max_ratio")
mkdir "$prac/pomaly" "$prac/rychly" "$prac/zdroj"
mount "$zarizeni" "$prac/pomaly"
echo "$cislo $((rychlost * 1000000))" >"$strop"
echo 1 >"$bdi/strict_limit"
echo $((16 * 1024 * 1024)) >"$bdi/max_bytes"

zatez() { echo "(zátěž $(cut -d' ' -f1-3 /proc/loadavg))"; }
echo "$(date -u '+%Y-%m-%d %H:%M UTC') · $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//') ·" \
  "$(nproc) vláken · $(free -g | awk '/^Mem:/{print $2}') GB · $(uname -r)"
zatez
# The throttle as a plain writer sees it: 64 MiB through the page cache, then sync.
t0=$(date +%s%N)
head -c $((64 * 1024 * 1024)) /dev/zero >"$prac/pomaly/zkouska" && sync
echo "pomalý disk ($zarizeni): zkušební zápis 64 MiB včetně sync $(awk -v ns=$(( $(date +%s%N) - t0 )) \
  'BEGIN { printf "%.1f", 64 * 1048576 / ns * 1000 }') MB/s"
rm -f "$prac/pomaly/zkouska" && sync

for mib in "$velikost" 256; do
  head -c "$((mib * 1024 * 1024))" /dev/urandom >"$prac/zdroj/soubor.bin"
  for cil in pomaly rychly; do
    popis=$([ "$cil" = pomaly ] && echo "pomalý disk, $rychlost MB/s" || echo "rychlý disk")
    echo "== stažení $mib MiB, $popis"
    HOME="$prac/domov" XDG_DATA_HOME="$prac/domov/data" "$koren/$slozka/bench/bench_prijem" \
      "$prac/zdroj/soubor.bin" 10.77.0.1 "$prac/$cil" 2>"$prac/log" ||
      { echo "✗ bench_prijem selhal:"; tail -20 "$prac/log"; }
    sync
    zatez
  done
  rm -f "$prac/zdroj/soubor.bin"
done
