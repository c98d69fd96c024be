# Helpers for running Windows programs under Wine on a virtual X display.
# Source this file; it defines functions and exports nothing until they are called.

# Starts Xvfb on a free display (1024 x 768, 24-bit) and exports DISPLAY.
start_test_display() {
    local fifo
    fifo="$(mktemp -u)"
    mkfifo "$fifo"
    # -displayfd: Xvfb picks a free display number itself and writes it to the pipe.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    local n=""
    read -r -t 20 n <"$fifo" || true
    rm -f "$fifo"
    if [ -z "$n" ]; then
        printf '[test] Xvfb did not start\n' >&2
        return 1
    fi
    export DISPLAY=":${n}"
    printf '[test] Xvfb on %s (pid %s)\n' "$DISPLAY" "$XVFB_PID"
}

stop_test_display() {
    if [ -n "${WINEPREFIX:-}" ]; then wineserver -k >/dev/null 2>&1 || true; fi
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" >/dev/null 2>&1 || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=""
    fi
}

# Creates (once) and starts the Wine prefix at $1, keeping its server running for the tests.
prepare_wine_prefix() {
    export WINEPREFIX="$1"
    export WINEDEBUG=-all
    # No Mono or Gecko installer prompts (the tests need neither), and no crash debugger: a
    # program that crashes ends at once instead of waiting for a debugger.
    export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe=d"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        printf '[test] creating Wine prefix %s\n' "$WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1 || true
        wineserver -w
    fi
    wineserver -p >/dev/null 2>&1 || true
    # Start the prefix's services now, detached from our output: a service started by the
    # first test would inherit the test runner's pipe and keep it open after the test ends.
    wine wineboot >/dev/null 2>&1 </dev/null || true
}
