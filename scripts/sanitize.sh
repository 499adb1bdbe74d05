#!/usr/bin/env bash
# Builds the project with one sanitizer in a tree of its own and runs every test under it.
#   scripts/sanitize.sh address|thread|undefined [ctest arguments...]
# Reports that come from Qt's own one-time allocations and from inside the uninstrumented
# Qt libraries are suppressed by the files in scripts/sanitizers/, each with its reason.
#   KELV_SANITIZE_BUILD_DIR  build tree (default build-san-<sanitizer>)
set -euo pipefail
cd "$(dirname "$0")/.."
TOP="$PWD"
KIND="${1:-}"
case "$KIND" in
address | thread | undefined) shift ;;
*)
    echo "usage: $0 address|thread|undefined [ctest arguments...]" >&2
    exit 2
    ;;
esac
BUILD_DIR="${KELV_SANITIZE_BUILD_DIR:-$TOP/build-san-$KIND}"
SUPPRESSIONS="$TOP/scripts/sanitizers"

bash scripts/install-deps.sh
if command -v ccache >/dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
    export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
fi
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DKELV_SANITIZE="$KIND" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen
# Instrumented code runs several times slower (much more so with the slow unwinder on
# this shared machine): test functions and tests get longer limits than in a plain run.
export QTEST_FUNCTION_TIMEOUT="${QTEST_FUNCTION_TIMEOUT:-1800000}"
case "$KIND" in
address)
    # Qt is built without frame pointers: only the slow unwinder sees the Qt frames the
    # leak suppressions name.
    export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
    export LSAN_OPTIONS="suppressions=$SUPPRESSIONS/lsan.supp:print_suppressions=0"
    ;;
thread)
    # A report fails the test through the sanitizer's exit code (66) at its end.
    export TSAN_OPTIONS="suppressions=$SUPPRESSIONS/tsan.supp:second_deadlock_stack=1"
    ;;
undefined)
    # Undefined behaviour is reported and the run goes on by default; here it fails the test.
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$SUPPRESSIONS/ubsan.supp"
    ;;
esac

cd "$BUILD_DIR"
status=0
ctest --output-on-failure --timeout 3600 -j"$(nproc)" "$@" || status=$?
echo "sanitizer $KIND: ctest exit status $status (build tree $BUILD_DIR)"
exit "$status"
