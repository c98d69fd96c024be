#!/usr/bin/env bash
# The Linux slideplayer plays a built screen saver in a window on the X display: screenshots of
# the X display itself must show photo 0, then photo 1, inside the window; a click into the
# window, and in a second run a key press, must end the player with exit code 0.
#   play_on_display.sh SLIDEPLAYER SLIDESMITH
# Needs DISPLAY (scripts/test.sh starts Xvfb), ImageMagick and xdotool; exits 77 without them.
set -uo pipefail
player="$1"
slidesmith="$2"
if [ -z "${DISPLAY:-}" ] || ! command -v import >/dev/null || ! command -v xdotool >/dev/null; then
    echo "skipped: needs DISPLAY, ImageMagick and xdotool"
    exit 77
fi
work="$(mktemp -d)"
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Two solid photos; the window is smaller than the stored frame, so the player resamples.
convert -size 320x240 xc:'rgb(200,40,30)' "$work/first.png"
convert -size 320x240 xc:'rgb(20,60,210)' "$work/second.png"
printf 'MZ any player bytes' >"$work/player.bin"
if ! "$slidesmith" build --name "Window Test" --seconds 2 --size 320x240 --out "$work" \
        --player "$work/player.bin" "$work/first.png" "$work/second.png" >"$work/build.log" 2>&1; then
    cat "$work/build.log"
    echo "slidesmith build failed"
    exit 1
fi

count() {  # count R,G,B: pixels of exactly that colour on the X display
    import -window root "$work/shot.png" 2>/dev/null || { echo 0; return; }
    convert "$work/shot.png" -alpha off -fill black +opaque "rgb($1)" -fill white -opaque "rgb($1)" \
        -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null || echo 0
}
wait_for_colour() {  # wait_for_colour R,G,B SECONDS NAME: the whole window in that colour
    local deadline=$((SECONDS + $2)) n=0
    while [ $SECONDS -lt $deadline ]; do
        n="$(count "$1")"
        [ "$n" -ge $((200 * 150)) ] && return 0
        sleep 0.2
    done
    echo "the display never showed the window in $1 ($3); last count: $n pixels"
    return 1
}

# play_and_end HOW: starts the player, waits for photo 0 and photo 1 in its window, then ends it
# with a click into the window or a key press (the pointer is moved into the window first:
# without a window manager the keyboard follows the pointer).
play_and_end() {
    "$player" play "$work/Window Test.scr" --window 200x150 >"$work/play.log" 2>&1 &
    pid=$!
    wait_for_colour 200,40,30 15 photo0 || return 1
    wait_for_colour 20,60,210 15 photo1 || return 1
    local wid
    wid="$(xdotool search --name '^slideplayer: Window Test.scr$' 2>/dev/null | head -1)"
    if [ -z "$wid" ]; then
        echo "no window titled 'slideplayer: Window Test.scr'"
        return 1
    fi
    if [ "$1" = click ]; then
        xdotool mousemove --window "$wid" 100 75 click 1
    else
        xdotool mousemove --window "$wid" 100 75 key space
    fi
    local deadline=$((SECONDS + 10))
    while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        echo "the player did not end on a $1"
        return 1
    fi
    wait "$pid"
    local rc=$?
    pid=""
    if [ $rc -ne 0 ]; then
        echo "the player exited with code $rc after a $1"
        cat "$work/play.log"
        return 1
    fi
    echo "photo 0, then photo 1 in the player's window; ended on a $1"
}

play_and_end click || exit 1
play_and_end key || exit 1
