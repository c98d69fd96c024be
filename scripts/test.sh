#!/usr/bin/env bash
# The project's whole test run: installs what is missing, builds the Windows and the Linux
# presets, starts Xvfb and a Wine prefix inside the build folder, runs every test, and stops
# what it started. Exits non-zero on any failure.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
log() { printf '[test] %s\n' "$*"; }

bash scripts/setup.sh

JOBS="$(nproc)"
# The Windows preset first: the Linux slidesmith carries the Windows player it builds.
for preset in win32 linux; do
    log "configure and build: $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$JOBS"
done

source scripts/wine_env.sh
start_test_display
trap stop_test_display EXIT
prepare_wine_prefix "$ROOT/build/win32/wineprefix"

status=0
passed=0
failed=0
run_ctest() {  # run_ctest PRESET: runs one preset's tests and adds up its counts
    local out="build/ctest-$1.log" rc=0
    ctest --preset "$1" -j "$JOBS" 2>&1 | tee "$out" || rc=1
    [ "${PIPESTATUS[0]}" -eq 0 ] || rc=1
    local line total bad
    line="$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$out" | tail -1 || true)"
    if [ -z "$line" ]; then
        log "no test summary from preset $1"
        status=1
        return
    fi
    total="$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")"
    bad="$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")"
    passed=$((passed + total - bad))
    failed=$((failed + bad))
    [ "$rc" -eq 0 ] || status=1
}
log "native tests"
run_ctest linux
log "Windows tests under Wine"
run_ctest win32

# The native tests again, built with clang, AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE_READY=0
run_sanitize_stage() {
    if ! command -v clang++ >/dev/null 2>&1; then
        log "clang++ is not installed: the sanitizer and fuzz stages are skipped"
        return
    fi
    log "configure and build: sanitize"
    cmake --preset sanitize >/dev/null
    cmake --build --preset sanitize -j "$JOBS"
    SANITIZE_READY=1
    log "native tests with sanitizers"
    run_ctest sanitize
}

# Each fuzz target for FUZZ_SECONDS (30) from its seed corpus, all at once, with a 256 MB
# memory limit; a crash, leak, sanitizer report, timeout or out-of-memory fails the run.
# Inputs the fuzzer finds go to build/sanitize/fuzz-run/, never into the tree's corpus. At the
# end each target's coverage (libFuzzer's cov: edges and ft: features) and executions are
# printed: a cov: that stays near the harness's own size means the code under test is blind.
FUZZ_TARGETS=(
    payload_reader_fuzz
    player_decode_fuzz
    image_fit_fuzz
    exif_reader_fuzz
    bmp_reader_fuzz
    command_line_fuzz
)
fuzz_summary() {  # fuzz_summary LOG: "cov C, ft F, N executions in S s"
    local last runs
    last="$(grep -E '^#[0-9]+.*cov: ' "$1" | tail -1 || true)"
    runs="$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$1" | tail -1)"
    printf 'cov %s, ft %s, %s executions in %s s' \
        "$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")" "$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")" \
        "${runs:-?}" "$(sed -nE 's/^Done [0-9]+ runs in ([0-9]+) second.*/\1/p' "$1" | tail -1)"
}
run_fuzz_stage() {
    [ "$SANITIZE_READY" -eq 1 ] || return 0
    local seconds="${FUZZ_SECONDS:-30}" dir="build/sanitize/fuzz-run" t i
    local names=("${FUZZ_TARGETS[@]}") pids=()
    rm -rf "$dir"
    log "fuzzing each target for $seconds s"
    for t in "${names[@]}"; do
        mkdir -p "$dir/$t"
        # A small quarantine keeps the sanitizer's own memory out of the 256 MB.
        ASAN_OPTIONS="detect_leaks=1:quarantine_size_mb=16:allocator_release_to_os_interval_ms=1000" \
            "build/sanitize/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=256 -timeout=20 \
            -print_final_stats=1 -artifact_prefix="$dir/$t-" "$dir/$t" "fuzz/corpus/$t" \
            >"$dir/$t.log" 2>&1 &
        pids+=($!)
    done
    for i in "${!names[@]}"; do
        t="${names[$i]}"
        if wait "${pids[$i]}"; then
            passed=$((passed + 1))
            log "fuzz $t: $(fuzz_summary "$dir/$t.log")"
        else
            failed=$((failed + 1))
            status=1
            log "fuzz $t FAILED (log: $dir/$t.log, input: $dir/$t-*)"
            grep -E 'ERROR|SUMMARY|^    #[0-9] ' "$dir/$t.log" | head -20 || true
        fi
    done
}
run_sanitize_stage
run_fuzz_stage

echo "tests: $passed passed, $failed failed"
if [ "$status" -ne 0 ]; then
    log "FAILED"
    exit 1
fi
