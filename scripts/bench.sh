#!/usr/bin/env bash
# Builds a release configuration (no sanitizers) with the benchmarks and runs
# each of them; every benchmark times its peer tool on the same input and
# prints the ratio. Arguments go to every benchmark (--benchmark_filter=...);
# KV_JOBS sets the build's parallel jobs. CI does not run this.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/setup.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/kelovekar-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top}
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_BENCH=ON
cmake --build "$build" -j "${KV_JOBS:-$(nproc)}"

# Every time and ratio comes from bench/paired_timing.h, one line per case and
# peer: "<case>: ours X ms (best B), <peer> Y ms (best B), ratio Z", or
# "<case>: ours X ms (best B)" where there is no peer. Those lines are
# gathered again at the end; a benchmark that printed none, or reported an
# error, fails the run.
line='^.+: ours [0-9.]+ ms \(best [0-9.]+\)'
summary=$(mktemp)
out=$(mktemp)
trap 'rm -f "$summary" "$out"' EXIT
failed=()
for exe in "$build"/bench/bench_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  echo "== $name"
  if ! "$exe" "$@" | tee "$out"; then
    failed+=("$name (exit status)")
  fi
  if grep -q 'ERROR OCCURRED' "$out"; then
    failed+=("$name (a side failed)")
  fi
  if [[ " $* " != *--benchmark_filter* ]] && ! grep -Eq "$line" "$out"; then
    failed+=("$name (no timing from bench/paired_timing.h)")
  fi
  grep -E "$line" "$out" >> "$summary" || true
done
echo "== medians of runs made in turn in one loop; ratios ours / peer"
cat "$summary"
if (( ${#failed[@]} )); then
  printf 'bench: %s\n' "${failed[@]}" >&2
  exit 1
fi
