#!/usr/bin/env bash
# The main job: builds a photo screen saver (<name>.scr) from the bundled sample photos, or
# from the photos given on the command line.
#   bash scripts/make-screensaver.sh                      # sample photos, name "Sample Show"
#   bash scripts/make-screensaver.sh --name "My Show" a.jpg b.png ...
#   bash scripts/make-screensaver.sh --preview [...]      # then play it in a window
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
log() { printf '[slidesmith] %s\n' "$*"; }

preview=0
if [ "${1:-}" = "--preview" ]; then
    preview=1
    shift
fi

bash scripts/setup.sh >/dev/null
for preset in win32 linux; do
    log "building ($preset)"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
done

SLIDESMITH="$ROOT/build/linux/builder/cli/slidesmith"
if ! "$SLIDESMITH" help 2>/dev/null | grep -q '^  build '; then
    log "built $SLIDESMITH, but it cannot build screen savers yet:"
    log "missing: the photo pipeline ('slidesmith build')"
    exit 1
fi

if [ $# -eq 0 ]; then
    set -- --name "Sample Show" samples/*
fi
SLIDEPLAYER="$ROOT/build/linux/player/native/slideplayer"

# TEXT in double quotes for the shell that XScreenSaver runs a program line with, and then for
# the resource file itself, where a backslash stands for itself only when doubled.
xscreensaver_quote() {
    local s="$1"
    s="${s//\\/\\\\}"; s="${s//\"/\\\"}"; s="${s//\$/\\\$}"; s="${s//\`/\\\`}"
    s="\"$s\""
    printf '%s' "${s//\\/\\\\}"
}

# The line that registers the built file with XScreenSaver, and the Windows hint. An installed
# slideplayer is named as such, so that xscreensaver-settings finds its description and shows
# the file in its file chooser (--file); otherwise the one built here.
say_how_to_install() {
    local file="$1" name player
    name="$(basename "$file" .scr)"
    if command -v slideplayer >/dev/null 2>&1; then
        player=slideplayer
    else
        player="$(xscreensaver_quote "$SLIDEPLAYER")"
    fi
    log "to use it as the Linux screen saver, add this line to the programs: list in"
    log "  ~/.xscreensaver (then restart xscreensaver and choose \"$name\" in xscreensaver-settings):"
    printf '  "%s"  %s play --file %s \\n\\\n' "$name" "$player" "$(xscreensaver_quote "$file")"
    log "to install it on Windows, copy it there, right-click it and choose Install"
}

if [ "$preview" -eq 0 ]; then
    result="$("$SLIDESMITH" build "$@")"
    printf '%s\n' "$result"
    log "to watch it: $SLIDEPLAYER play \"$result\""
    log "  (or as PNG frames: $SLIDEPLAYER render \"$result\" --out frames)"
    say_how_to_install "$result"
    exit 0
fi

# --preview: build quietly (the result's path alone on standard output), then play it.
result="$("$SLIDESMITH" build --quiet "$@")"
printf '%s\n' "$result"
say_how_to_install "$result"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    log "no display to preview on (neither DISPLAY nor WAYLAND_DISPLAY is set); to look at the"
    log "show as pictures instead: $SLIDEPLAYER render \"$result\" --out frames --seconds 12"
    exit 0
fi
log "playing it in a window: a key press, a click or closing the window ends it"
exec "$SLIDEPLAYER" play "$result" --window 960x540
