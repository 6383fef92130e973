#!/usr/bin/env bash
# Builds bench_snimac and runs it on a 1920×1080 Xvfb (scripts/prostredi starts one when
# DISPLAY is not set). Arguments go to bench_snimac: --sekund N --fps N --kbitu N.
set -euo pipefail
cd "$(dirname "$0")/.."
slozka=${VORLANEX_BENCH_SLOZKA:-build/bench}
cmake -S . -B "$slozka" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORLANEX_BENCH=ON -DVORLANEX_TESTS=OFF \
  -DVORLANEX_JEN="zaklad;x11;snimac" >/dev/null
cmake --build "$slozka" --target bench_snimac >/dev/null
exec scripts/prostredi "$slozka/bench/bench_snimac" "$@"
