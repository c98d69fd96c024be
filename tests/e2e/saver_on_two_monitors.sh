#!/usr/bin/env bash
# The Windows saver on a desktop of two monitors, as a user with a second screen sees it: a
# nested X server (Xephyr, +xinerama) inside an Xvfb, both the test's own, gives Wine a
# 1024 x 768 primary monitor and an 800 x 800 one beside it. A window of a known colour stands
# on the second monitor; once the saver runs, screenshots of the X display must show the photo on both
# monitors (on the square one fitted with its proportions, black above and below) and nothing
# of that window; a mouse move on the second monitor must end the saver.
#   saver_on_two_monitors.sh SLIDESMITH SHOT_DIR PREFIX
# PREFIX is a Wine prefix of this test's own: it reads monitors through Xinerama
# (UseXRandR = N), which the other Windows tests' prefix must not. Needs Xvfb, Xephyr, wine,
# ImageMagick and xdotool; exits 77 without them.
set -uo pipefail
slidesmith="$1"
shots="$2"
prefix="$3"
here="$(cd "$(dirname "$0")" && pwd)"
if ! command -v Xvfb >/dev/null || ! command -v Xephyr >/dev/null || ! command -v wine >/dev/null || \
   ! command -v import >/dev/null || ! command -v display >/dev/null || ! command -v xdotool >/dev/null; then
    echo "skipped: needs DISPLAY, Xephyr, wine, ImageMagick and xdotool"
    exit 77
fi
work="$(mktemp -d)"
saver="" window="" nested="" host=""
cleanup() {
    [ -n "$saver" ] && kill "$saver" 2>/dev/null
    [ -n "$window" ] && kill "$window" 2>/dev/null
    [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null
    [ -n "$nested" ] && kill "$nested" 2>/dev/null
    [ -n "$host" ] && kill "$host" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$shots"

# start_server NAME COMMAND...: starts an X server that picks a free display itself
# (-displayfd 3) and exports DISPLAY for it.
start_server() {
    local name="$1" fifo="$work/displayfd" n=""
    shift
    rm -f "$fifo"
    mkfifo "$fifo"
    "$@" -displayfd 3 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    last_server=$!
    read -r -t 20 n <"$fifo" || true
    if [ -z "$n" ]; then echo "$name did not start"; exit 1; fi
    export DISPLAY=":$n"
}
# Two heads side by side, in an Xvfb of the test's own (the nested server's window would
# otherwise lie over the display other tests look at).
start_server Xvfb Xvfb -screen 0 1900x900x24
host=$last_server
start_server Xephyr Xephyr +xinerama -screen 1024x768 -screen 800x800
nested=$last_server

# shellcheck source=../../scripts/wine_env.sh
source "$here/../../scripts/wine_env.sh"
prepare_wine_prefix "$prefix" || { echo "the Wine prefix $prefix cannot be made"; exit 1; }
wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /t REG_SZ /d N /f >/dev/null 2>&1
wineserver -k 2>/dev/null  # the setting is read when the server starts
wineserver -w 2>/dev/null

# A photo of the primary monitor's shape: red with a blue band across its top quarter.
convert -size 1024x768 xc:'rgb(200,40,30)' -fill 'rgb(20,60,210)' -draw 'rectangle 0,0 1023,191' "$work/photo.png"
if ! "$slidesmith" build --name "Two Monitors" --seconds 10 --size 1024x768 --out "$work" \
        "$work/photo.png" >"$work/build.log" 2>&1; then
    cat "$work/build.log"
    echo "slidesmith build failed"
    exit 1
fi

colour_at() {  # colour_at X Y: r,g,b of the last screenshot at (X, Y)
    convert "$work/shot.png" -crop "1x1+$1+$2" -depth 8 \
        -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}
# wait_for SECONDS NAME CHECK...: takes screenshots until every "X Y R,G,B" holds.
wait_for() {
    local deadline=$((SECONDS + $1)) name="$2" check x y want ok
    shift 2
    while [ $SECONDS -lt $deadline ]; do
        if import -window root "$work/shot.png" 2>/dev/null; then
            ok=1
            for check in "$@"; do
                read -r x y want <<<"$check"
                [ "$(colour_at "$x" "$y")" = "$want" ] || { ok=0; break; }
            done
            if [ $ok -eq 1 ]; then cp "$work/shot.png" "$shots/$name.png"; return 0; fi
        fi
        sleep 0.2
    done
    cp "$work/shot.png" "$shots/$name-timeout.png" 2>/dev/null
    echo "the display never showed $name:"
    for check in "$@"; do
        read -r x y want <<<"$check"
        echo "  at $x,$y wanted $want, saw $(colour_at "$x" "$y")"
    done
    return 1
}

# The desktop: a green window on the second monitor.
convert -size 600x500 xc:'rgb(30,190,60)' "$work/green.png"
display -geometry +1100+150 "$work/green.png" &
window=$!
wait_for 20 two_monitors_desktop "1400 400 30,190,60" || exit 1

# The pointer rests on the second monitor when the saver starts.
xdotool mousemove 1400 400
wine "$work/Two Monitors.scr" /s </dev/null >/dev/null 2>&1 &
saver=$!
# Primary: the photo as stored. Second (800 x 800): the photo fitted to 800 x 600 from row 100,
# its blue band in rows 100..249, black above and below; the green window is gone.
status=0
wait_for 30 two_monitors_saver \
    "512 100 20,60,210" "512 500 200,40,30" \
    "1424 50 0,0,0" "1424 150 20,60,210" "1424 500 200,40,30" "1424 750 0,0,0" \
    "1150 200 20,60,210" "1650 600 200,40,30" || status=1

xdotool mousemove 1430 420 mousemove 1500 500
deadline=$((SECONDS + 15))
while kill -0 "$saver" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
if kill -0 "$saver" 2>/dev/null; then
    echo "the saver did not end on a mouse move on the second monitor"
    exit 1
fi
wait "$saver"
rc=$?
saver=""
if [ $rc -ne 0 ]; then echo "the saver exited with code $rc"; status=1; fi
[ $status -eq 0 ] && echo "the photo on both monitors, the desktop hidden; a mouse move on the second monitor ended it"
exit $status
