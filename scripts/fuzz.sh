#!/usr/bin/env bash
# Runs the libFuzzer targets: scripts/fuzz.sh [target|all] [seconds] [workers]
#
# Builds every fuzz target with clang, ASan and UBSan into build/fuzz, then
# runs each chosen target for the given time (default 60 s) on the given number
# of workers (default 4), starting from its kept inputs in tests/fuzz/<target>/.
# New corpus entries stay in build/fuzz/corpus/<target>; a crash leaves its
# input in build/fuzz/artifacts/<target>/ and makes the script fail. Keep a
# crasher by copying it into tests/fuzz/<target>/ once it is fixed: ctest
# replays that folder on every test run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
which=${1:-all}
seconds=${2:-60}
workers=${3:-4}
build=${KV_FUZZ_BUILD_DIR:-build/fuzz}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/kelovekar-ccache}

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKV_SANITIZE=address,undefined -DKV_BUILD_FUZZ=ON >/dev/null
mapfile -t targets < "$build/fuzz_targets.txt"
if [[ $which != all ]]; then
  found=0
  for t in "${targets[@]}"; do [[ $t == "$which" ]] && found=1; done
  if (( !found )); then
    echo "fuzz: no target '$which'; targets: ${targets[*]}" >&2
    exit 2
  fi
  targets=("$which")
fi
cmake --build "$build" --target "${targets[@]/%/_fuzzer}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for t in "${targets[@]}"; do
  exe=$(find "$build" -name "${t}_fuzzer" -type f -perm -u+x | head -n 1)
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  # A run with fewer workers than the last would print the last one's stats.
  rm -f "$artifacts"/fuzz-*.log
  seeds=()
  [[ -d tests/fuzz/$t ]] && seeds=("tests/fuzz/$t")
  echo "fuzz: $t for ${seconds}s on $workers workers"
  if ! (cd "$artifacts" && "$top/$exe" -max_total_time="$seconds" -jobs="$workers" \
          -workers="$workers" -artifact_prefix="$top/$artifacts/" -print_final_stats=1 \
          "$top/$corpus" "${seeds[@]/#/$top/}" > "$top/$artifacts/log.txt" 2>&1); then
    failed+=("$t")
  fi
  grep -h -E "stat::number_of_executed_units|cov: " "$artifacts"/fuzz-*.log 2>/dev/null | tail -n 2 || true
  if ls "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* "$artifacts"/oom-* >/dev/null 2>&1; then
    failed+=("$t")
  fi
done
if (( ${#failed[@]} )); then
  echo "fuzz: findings in: ${failed[*]} (inputs under $build/artifacts/)" >&2
  exit 1
fi
echo "fuzz: no findings"
