#!/usr/bin/env bash
# Runs the whole test suite:
#   1. Release build of everything, all unit tests through ctest (windows under Xvfb);
#   2. AddressSanitizer + UndefinedBehaviorSanitizer build of the library, processor and
#      editor tests, the VST3 bundle, the render tool and the bundle's integration tests
#      (leak checks on, halting on the first report), then every fuzz harness for a
#      bounded time (tools/run-fuzzers.sh);
#   3. ThreadSanitizer build of the processor's and the VST3 bundle's concurrency tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$root/tools/install-packages.sh"

run_ctest() {
    local dir=$1; shift
    if command -v xvfb-run >/dev/null 2>&1; then
        xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"
    else
        ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"
    fi
}

echo "=== Release build and unit tests"
cmake -S "$root" -B "$root/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build-test" -j"$jobs"
run_ctest "$root/build-test"

echo "=== AddressSanitizer + UndefinedBehaviorSanitizer: library, processor, editor and VST3 bundle tests, fuzzing"
# The same build holds the libFuzzer harnesses (BR_FUZZ: coverage instrumentation
# everywhere); each runs for a bounded time on a copy of its seed corpus. The VST3
# bundle and every executable that may load it link the shared sanitizer runtime
# (CMakeLists.txt); the tests load the bundle as a host does and run the render tool.
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBR_SANITIZE=ON -DBR_FUZZ=ON -DBR_BUILD_PLUGIN=ON -DBR_BUILD_BENCH=OFF -DBR_TESTS_CORE_ONLY=OFF
cmake --build "$root/build-asan" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest "$root/build-asan"
"$root/tools/run-fuzzers.sh" "$root/build-asan" "${BR_FUZZ_SECONDS:-45}"

echo "=== ThreadSanitizer: processor and VST3 bundle concurrency tests"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBR_TSAN=ON -DBR_BUILD_PLUGIN=ON -DBR_BUILD_BENCH=OFF
cmake --build "$root/build-tsan" -j"$jobs" --target plugin_tests vst3_tests
TSAN_OPTIONS=halt_on_error=1 run_ctest "$root/build-tsan" -R 'Concurren'
echo "=== All test passes finished"
