#!/usr/bin/env bash
# The project's test command: installs what is missing, builds everything with
# AddressSanitizer and UndefinedBehaviorSanitizer, compiles everything as a
# release build does with warnings as errors, runs every ctest label (GUI
# tests under Xvfb), then runs the thread tests under ThreadSanitizer.
# KV_JOBS sets the parallel jobs (default: every processor), KV_TEST_JOBS the
# tests run at once (default: twice KV_JOBS).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/setup.sh

jobs=${KV_JOBS:-$(nproc)}
export KV_JOBS=$jobs
# The top-level CMakeLists.txt puts ccache in front of the compilers when it
# is installed.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/kelovekar-ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Paths below the checkout hash as relative ones, so clones share the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top}

build=${KV_BUILD_DIR:-build/asan}
# Line tables are all a sanitizer report needs; full debug information costs
# a sixth of every compile.
debug_flags=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
# The install test's release tree lies beside the warnings tree, as deep below
# the checkout, so that the two share their release objects through ccache.
install_tree=${KV_INSTALL_TREE_DIR:-build/install-tree}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${debug_flags[@]}" \
  -DKV_SANITIZE=address,undefined \
  -DKV_INSTALL_TEST_TREE="$top/$install_tree"
# The tests' own sources are checked for warnings here (the release step
# after it takes the release sources only), so any warning of this build
# fails too.
build_log=$build/build.log
cmake --build "$build" -j "$jobs" 2>&1 | tee "$build_log"
if grep -q 'warning:' "$build_log"; then
  echo "test: $(grep -c 'warning:' "$build_log") warnings in the build (see $build_log)" >&2
  exit 1
fi

# The optimiser finds what a Debug build does not (use after free, overflows,
# uninitialised uses): every source of the release compiled once more with
# the release build's flags, no sanitizer, any warning an error. It runs
# before the tests because the install test builds the same release: from
# the cache this fills, rather than as a second build of the whole tree
# inside the test run, where it held every test beside it back.
bash scripts/warnings.sh

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/scripts/lsan.supp:print_suppressions=0}

# Many tests spend their time waiting on a display, a program they started or
# a server, not computing: twice as many at once as processors keeps the
# processors busy. KV_TEST_JOBS overrides it.
test_jobs=${KV_TEST_JOBS:-$((jobs * 2))}
run_ctest=(ctest --test-dir "$build" --output-on-failure -j "$test_jobs" --timeout 300)
xvfb=()
if command -v xvfb-run >/dev/null 2>&1; then
  xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24")
else
  echo "test: xvfb-run is missing, GUI tests will skip"
fi
# One run: a test that fails is a red run, never retried.
"${xvfb[@]}" "${run_ctest[@]}"

# Every test program whose code shares state between threads runs once more
# under ThreadSanitizer: the status context and the JPEG tables (imaging), the
# key-store writers, the prompts (their text back end and the wxWidgets one),
# the TWAIN window queue and session with the scripted source, the device jobs
# (Cancel from another thread, the commit phase), the signing sessions, two
# format library tasks signing at once.
tsan=${KV_TSAN_BUILD_DIR:-build/tsan}
tsan_tests=(imaging/imaging_core_tests imaging/imaging_jpeg_tests imaging/imaging_pdfread_tests
  platform/registry/platform_registry_tests platform/ui/platform_ui_tests
  platform/ui/platform_ui_gui_tests platform/twain/twain_tests pushscan/pushscan_tests
  IFDLL/yarnstok_core_tests IFDLL/yarnstok_device_tests
  imaging/pdf/signing/imaging_pdf_signing_peer_tests
  imaging/pdf/formatlib/imaging_pdf_formatlib_peer_tests)
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${debug_flags[@]}" -DKV_SANITIZE=thread
cmake --build "$tsan" -j "$jobs" --target "${tsan_tests[@]##*/}"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:suppressions=$top/scripts/tsan.supp}
for t in "${tsan_tests[@]}"; do
  echo "test: $t under ThreadSanitizer"
  case $t in
  *_gui_tests) "${xvfb[@]}" "$tsan/$t" ;;
  *) "$tsan/$t" ;;
  esac
done
