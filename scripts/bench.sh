#!/usr/bin/env bash
# Builds a release configuration (no sanitizers) with the benchmarks and runs
# each of them; every benchmark times its peer tool on the same input and
# prints the ratio. CI does not run this.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/setup.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/kelovekar-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_BENCH=ON "${launcher[@]}"
cmake --build "$build" -j "$(nproc)"

# Every benchmark prints "<case>: ours X ms ..., <peer> Y ms ..., ratio Z";
# those lines are gathered again at the end.
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
for exe in "$build"/bench/bench_*; do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  "$exe" "$@" | tee -a "$summary"
done
echo "== ratios (ours / peer, medians of runs made alternately in one loop)"
grep -E 'ratio' "$summary" | grep -v '^[A-Z_a-z]*/' || true
