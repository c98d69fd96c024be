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

# The home folder of the prefix at $1, inside it: the HOME that every Windows program of the
# tests runs with. Wine links the prefix user's Documents, Desktop, Downloads, Music, Pictures,
# Videos and Templates to $HOME when it makes the prefix, and writes its menu entries under
# $HOME and the XDG folders; with the user's own HOME, a test that builds a screen saver the
# way the window does would write into the user's own documents.
wine_prefix_home() {
    printf '%s/home\n' "$1"
}

# Points the shell folders of the prefix at $1 into its home. A prefix made before it had a
# home of its own links them into the real home of whoever made it: every link that leads out
# of the prefix's home is replaced (by a rename, so a program that opens one meanwhile sees
# the old or the new link, never none). Cheap enough to run before every test run.
keep_wine_prefix_home() {
    local home link target
    home="$(wine_prefix_home "$1")"
    mkdir -p "$home" || return 1
    home="$(cd "$home" && pwd -P)"
    # The users' own folders and Templates (deep in AppData) are links.
    while IFS= read -r -d '' link; do
        target="$(readlink -m "$link")"
        case "$target/" in "$home"/*) continue ;; esac
        printf '[test] %s led to %s; it leads to %s now\n' "$link" "$target" "$home"
        ln -s "$home" "$link.$$" && mv -T "$link.$$" "$link" || return 1
    done < <(find "$1/drive_c/users" -type l -print0 2>/dev/null)
}

# Creates (once) and starts the Wine prefix at $1, keeping its server running for the tests.
# Exports the environment Windows programs run with here: the prefix, and the prefix's home
# as HOME and the XDG folders Wine reads, so nothing Wine or a test program writes into the
# user's documents lands in the user's real home.
prepare_wine_prefix() {
    mkdir -p "$1" || return 1
    WINEPREFIX="$(cd "$1" && pwd)"
    export WINEPREFIX
    export WINEDEBUG=-all
    # No Mono or Gecko installer prompts (the tests need neither), and no crash debugger: a
    # program that crashes ends at once instead of waiting for a debugger.
    export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe=d"
    HOME="$(wine_prefix_home "$WINEPREFIX")"
    export HOME
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
    mkdir -p "$HOME"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        printf '[test] creating Wine prefix %s\n' "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1 || true
        wineserver -w
    fi
    keep_wine_prefix_home "$WINEPREFIX"
    wineserver -p >/dev/null 2>&1 || true
    # Start the prefix's services now, detached from our output: a service started by the
    # first test would inherit the test runner's pipe and keep it open after the test ends.
    wine wineboot >/dev/null 2>&1 </dev/null || true
}
