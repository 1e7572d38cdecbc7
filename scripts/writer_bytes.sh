#!/usr/bin/env bash
# Prints a SHA-256 digest of one file of every writer of the imaging library
# (BMP, JPEG, TIFF in every compression, PDF, Vmz, JBIG T.85 and T.43, the
# CCITT streams) and of what the JPEG reader makes of the JPEG files, all
# written from generated pages by tests/support/writer_bytes. Run it before
# and after a change that must keep every output byte and compare the two
# listings:
#
#   scripts/writer_bytes.sh [BUILD_DIR [KEEP_DIR]]
#
# BUILD_DIR is a configured build folder of this tree (default build/asan);
# the program is built there first. KEEP_DIR, when given, keeps the files.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/asan}
keep=${2:-}

if [[ ! -f $build/CMakeCache.txt ]]; then
    echo "writer_bytes.sh: $build is not a configured build folder" >&2
    exit 2
fi
cmake --build "$build" -j4 --target kv_writer_bytes >&2

if [[ -n $keep ]]; then
    out=$keep
    mkdir -p "$out"
else
    out=$(mktemp -d "${TMPDIR:-/tmp}/writer-bytes.XXXXXX")
    trap 'rm -rf "$out"' EXIT
fi

# The program writes into a fresh folder only: stale files must not show.
find "$out" -mindepth 1 -delete
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp} \
    "$build/tests/support/kv_writer_bytes" "$out"

# The Vmz engine may leave temporary data in the folder; only the files the
# program names are listed.
(cd "$out" && find . -maxdepth 1 -type f \( -name '*.bmp' -o -name '*.jpg' -o -name '*.raw' \
    -o -name '*.g3' -o -name '*.g4' -o -name '*.jbg' -o -name '*.tif' -o -name '*.pdf' \
    -o -name '*.vmz' \) -printf '%f\n' | LC_ALL=C sort | xargs sha256sum)
