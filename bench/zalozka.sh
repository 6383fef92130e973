#!/usr/bin/env bash
# A session in a tab of the application beside the console receiver role (bench_zalozka), in the
# same network namespace and X servers as bench/relace.sh. Needs root. Arguments go to
# bench_zalozka (--opakovani N, --vterin N); with --sluzba 1 only the tab's sessions run, their
# transmitter started by the machine's service, and the start is split into phases.
set -euo pipefail
export VORLANEX_BENCH_CIL=bench_zalozka VORLANEX_BENCH_SLOZKA=${VORLANEX_BENCH_SLOZKA:-build/bench-zalozka}
exec "$(dirname "$0")/relace.sh" "$@"
