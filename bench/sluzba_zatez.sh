#!/usr/bin/env bash
# The machine's service under load (bench_sluzba_zatez): technicians in sessions with one machine at
# once through the real service, its transmitters and receivers, in the network namespace and X
# servers of bench/relace.sh (the first technician on its receiver's display, the others on X servers
# of their own). Needs root. Arguments go to bench_sluzba_zatez (--techniku N, 8 by default;
# --vterin N, 180; --fps N of the moving strip, 30, 0 for none).
set -euo pipefail
export VORLANEX_BENCH_CIL=bench_sluzba_zatez VORLANEX_BENCH_SLOZKA=${VORLANEX_BENCH_SLOZKA:-build/bench-sluzba-zatez}
exec "$(dirname "$0")/relace.sh" "$@"
