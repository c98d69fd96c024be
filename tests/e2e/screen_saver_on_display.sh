#!/usr/bin/env bash
# End to end, as a user sees it: slidesmith builds a screen saver from two photos, the real
# Windows player runs it full screen under Wine on the X display, and screenshots of the X
# display itself (not of what Wine thinks it drew) must show photo 0, then photo 1; a mouse
# movement must end the saver with exit code 0.
#   screen_saver_on_display.sh SLIDESMITH SHOT_DIR
# Needs DISPLAY, WINEPREFIX (scripts/test.sh sets both) and ImageMagick; exits 77 without them.
set -uo pipefail
slidesmith="$1"
shots="$2"
if [ -z "${DISPLAY:-}" ] || [ -z "${WINEPREFIX:-}" ] || ! command -v wine >/dev/null || \
   ! command -v import >/dev/null || ! command -v xdotool >/dev/null; then
    echo "skipped: needs DISPLAY, WINEPREFIX, wine, ImageMagick and xdotool"
    exit 77
fi
work="$(mktemp -d)"
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$shots"

size="$(xdpyinfo | awk '/dimensions:/ {print $2; exit}')"
# Two photos of the display's shape, so each fills the screen: distinct solid colours.
convert -size "$size" xc:'rgb(200,40,30)' "$work/first.png"
convert -size "$size" xc:'rgb(20,60,210)' "$work/second.png"
if ! "$slidesmith" build --name "Display Test" --seconds 2 --size "$size" --out "$work" \
        "$work/first.png" "$work/second.png" >"$work/build.log" 2>&1; then
    cat "$work/build.log"
    echo "slidesmith build failed"
    exit 1
fi

centre() {  # prints the colour at the middle of the X display as r,g,b
    import -window root "$work/shot.png" 2>/dev/null || return 1
    convert "$work/shot.png" -gravity center -crop 1x1+0+0 -depth 8 -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}
wait_for_colour() {  # wait_for_colour R,G,B SECONDS NAME
    local deadline=$((SECONDS + $2)) c=""
    while [ $SECONDS -lt $deadline ]; do
        c="$(centre)"
        if [ "$c" = "$1" ]; then
            cp "$work/shot.png" "$shots/$3.png"
            return 0
        fi
        sleep 0.2
    done
    cp "$work/shot.png" "$shots/$3-timeout.png" 2>/dev/null
    echo "the display never showed $1 ($3); last seen: $c"
    return 1
}

wine "$work/Display Test.scr" /s </dev/null >/dev/null 2>&1 &
pid=$!
status=0
wait_for_colour 200,40,30 20 photo0 || status=1
if [ $status -eq 0 ]; then wait_for_colour 20,60,210 15 photo1 || status=1; fi

xdotool mousemove 10 10 mousemove 300 300 mousemove 600 500
deadline=$((SECONDS + 15))
while kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
if kill -0 "$pid" 2>/dev/null; then
    echo "the saver did not end on mouse movement"
    exit 1
fi
wait "$pid"
rc=$?
pid=""
if [ $rc -ne 0 ]; then echo "the saver exited with code $rc"; status=1; fi
[ $status -eq 0 ] && echo "photo 0, then photo 1 on the X display; ended on mouse movement"
exit $status
