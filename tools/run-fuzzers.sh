#!/usr/bin/env bash
# Runs every libFuzzer harness of a BR_FUZZ build for a bounded time and fails
# on any finding (crash, leak, sanitizer report, time-out, memory limit).
#
#   tools/run-fuzzers.sh BUILD_DIR SECONDS [HARNESS...]
#
# Each harness works on a copy of its seed corpus (tests/fuzz/corpus/<name>)
# plus the inputs kept from earlier findings (tests/fuzz/regressions/<name>),
# so the repository is never modified. A finding is left in
# BUILD_DIR/fuzz-findings/<name>/ to be copied into tests/fuzz/regressions/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS [HARNESS...]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
shift 2
if [ $# -gt 0 ]; then
    harnesses=("$@")
else
    harnesses=(fuzz_text_preset fuzz_unit_parsers fuzz_param_text fuzz_state_blob fuzz_prefs)
fi

work="$build/fuzz-work"
findings="$build/fuzz-findings"
rm -rf "$work"
mkdir -p "$work" "$findings"

# Leaks count as findings; UBSan reports stop the run (the build makes them fatal).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

failed=()
ran=0
for name in "${harnesses[@]}"; do
    exe="$build/tests/$name"
    if [ ! -x "$exe" ]; then
        echo "=== $name: not built, skipped"
        continue
    fi
    short=${name#fuzz_}
    corpus="$work/$short"
    mkdir -p "$corpus" "$findings/$short"
    for src in "$root/tests/fuzz/corpus/$short" "$root/tests/fuzz/regressions/$short"; do
        [ -d "$src" ] && find "$src" -maxdepth 1 -type f ! -name '.*' -exec cp {} "$corpus/" \;
    done
    echo "=== $name: ${seconds}s on $(find "$corpus" -type f | wc -l) seed inputs"
    log="$work/$short.log"
    # The harness's own working files (preferences, logs) go to a fresh HOME.
    home="$work/$short-home"
    mkdir -p "$home"
    set +e
    HOME="$home" BR_FUZZ_KEEP_HOME=1 "$exe" "$corpus" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -malloc_limit_mb=1024 \
        -max_len=4096 -print_final_stats=1 -artifact_prefix="$findings/$short/" >"$log" 2>&1
    rc=$?
    set -e
    ran=$((ran + 1))
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|^#[0-9]+ +DONE' "$log" || true
    if [ $rc -ne 0 ]; then
        echo "*** $name: finding (exit $rc); last lines of $log:"
        tail -n 60 "$log"
        ls -l "$findings/$short"
        failed+=("$name")
    fi
done

if [ $ran -eq 0 ]; then
    echo "no fuzz harness found in $build/tests" >&2
    exit 1
fi
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]}" >&2
    exit 1
fi
echo "=== fuzzing: $ran harnesses clean"
