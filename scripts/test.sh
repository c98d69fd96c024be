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

echo "tests: $passed passed, $failed failed"
if [ "$status" -ne 0 ]; then
    log "FAILED"
    exit 1
fi
