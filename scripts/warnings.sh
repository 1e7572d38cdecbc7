#!/usr/bin/env bash
# Compiles every source of the release once as a release build compiles it
# (CMake's Release flags), without sanitizers, with every warning an error:
# the optimiser's analyses (use after free, array bounds, uninitialised uses,
# string overflows) see what a Debug build does not, and a release build
# warns of nothing this check let through. Only object files are built, nothing is linked. scripts/test.sh runs
# it; it fails when any file warns. KV_JOBS sets the parallel jobs (default:
# every processor).
#
# The tree is the install test's release (tests/e2e/install): the same flags,
# no tests, as deep below the checkout, so that ccache answers this build
# from the tree that test compiled (or the other way round). Warnings are told
# by the compiler's output, which ccache keeps and shows again, rather than by
# -Werror, which would change the command. The tests' own sources take their
# warnings from the sanitizer build (scripts/test.sh): optimised they would cost
# a small machine a quarter of an hour more for code that runs only there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/kelovekar-ccache}
build=${KV_WARNINGS_BUILD_DIR:-build/warnings}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null

# Every object file of the build, by the rules that compile them; anything
# they need generated first (resources, headers) ninja builds on the way.
mapfile -t objects < <(ninja -C "$build" -t targets all |
  sed -n 's/^\(.*\): C\(XX\)\{0,1\}_COMPILER__.*/\1/p')
if (( ${#objects[@]} == 0 )); then
  echo "warnings: no object files found in $build" >&2
  exit 1
fi
echo "warnings: compiling ${#objects[@]} files as a release build does, any warning an error"
log=$build/warnings.log
ninja -C "$build" -k 0 -j "${KV_JOBS:-$(nproc)}" "${objects[@]}" 2>&1 | tee "$log"
if grep -q 'warning:' "$log"; then
  echo "warnings: $(grep -c 'warning:' "$log") warnings (see $log)" >&2
  exit 1
fi
