#!/usr/bin/env bash
# A long session between the real roles (bench_hodina): the transmitter on a 1920×1080 Xvfb screen
# with a moving strip and sound, the technician's session with a file each way every few minutes, in
# the network namespace and X servers of bench/relace.sh, with a console user for the transmitter's
# file work. Needs root, xvfb and pulseaudio-utils (pacat). Arguments go to bench_hodina
# (--minut N, 60 by default; --kazdych MINUT between transfers, 3; --velikost MiB of the file, 100).
#
#   taskset -c 4-7 bench/hodina.sh --minut 60
set -euo pipefail
export VORLANEX_BENCH_CIL=bench_hodina VORLANEX_BENCH_SLOZKA=${VORLANEX_BENCH_SLOZKA:-build/bench-hodina}
export VORLANEX_BENCH_KONZOLE=1
exec "$(dirname "$0")/relace.sh" "$@"
