#!/usr/bin/env bash
# End to end, as a user: the real slidesmith.exe under Wine on the X display, driven only from
# outside with X events (xdotool), checked through screenshots of the display and the files it
# writes. The user imports three photos through the real file dialog, selects two of them,
# sets the play time with the slider, types a name, presses Build Now, plays the built screen
# saver, drops a fourth photo onto the window, empties the strip, drops thirty camera-sized
# photos (the strip shows the first ones while the rest are still being imported) and closes
# the window with its close button.
#   builder_as_a_user.sh SLIDESMITH_EXE DROP_FILES_EXE SLIDESMITH SHOT_DIR
# SLIDESMITH_EXE and DROP_FILES_EXE come from the Windows build (exit 77 when it is absent),
# SLIDESMITH is the Linux command line (its `inspect` reads the built file). Needs DISPLAY,
# wine, xdotool and ImageMagick. Runs in a Wine prefix and HOME of its own, made fresh and
# removed at the end, so nothing is written into the user's own documents folder.
set -uo pipefail
builder_exe="$1"
drop_exe="$2"
slidesmith="$3"
shots="$4"

if [ ! -f "$builder_exe" ]; then
    echo "skipped: the Windows build is absent ($builder_exe)"
    exit 77
fi
fail() {
    echo "FAIL: $*"
    exit 1
}
[ -f "$drop_exe" ] || fail "the Windows build has no drop helper: $drop_exe"
[ -x "$slidesmith" ] || fail "no Linux slidesmith: $slidesmith"
[ -n "${DISPLAY:-}" ] || fail "DISPLAY is not set (scripts/test.sh starts an Xvfb display)"
for tool in wine wineserver wineboot xdotool import convert xdpyinfo; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done
xdpyinfo >/dev/null 2>&1 || fail "cannot open the display $DISPLAY"
# The test works in a folder of its own: make the given paths absolute first.
builder_exe="$(readlink -f "$builder_exe")"
drop_exe="$(readlink -f "$drop_exe")"
slidesmith="$(readlink -f "$slidesmith")"
mkdir -p "$shots" && shots="$(readlink -f "$shots")"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
builder_pid=""
saver_pid=""
cleanup() {
    [ -n "$saver_pid" ] && kill "$saver_pid" 2>/dev/null
    [ -n "$builder_pid" ] && kill "$builder_pid" 2>/dev/null
    # Only this test's own prefix: its server and every program still running in it.
    [ -f "$work/prefix/system.reg" ] && WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
log() { printf '[builder e2e] %s\n' "$*"; }

# A prefix of its own, with the home that prepare_wine_prefix makes inside it and exports as
# HOME: Wine points the prefix user's Documents there, inside $work, so the build's output
# folder is too.
source "$here/../../scripts/wine_env.sh"
log "creating a Wine prefix in $work/prefix"
prepare_wine_prefix "$work/prefix" >/dev/null
documents=""
for d in "$WINEPREFIX"/drive_c/users/*/Documents; do
    [ "$(basename "$(dirname "$d")")" = Public ] && continue
    documents="$(readlink -f "$d")"
done
case "$documents" in
    "$work"/*) ;;
    *) fail "the prefix's documents folder is '$documents', not inside the test's own folder" ;;
esac
out_dir="$documents/Velkar ScreenSaver Builder/Screen Saver"

# The photos, each a solid colour so that a thumbnail or a played photo shows as its colour:
# three formats of one folder (with a space in its name) for the dialog, one more for the drop.
photos="$work/my photos"
mkdir -p "$photos"
convert -size 400x300 xc:'rgb(220,30,30)' "$photos/red.png"
convert -size 300x300 xc:'rgb(30,200,40)' "$photos/green.bmp"
convert -size 400x250 xc:'rgb(30,40,220)' -quality 95 "$photos/blue.jpg"
convert -size 300x400 xc:'rgb(240,220,20)' "$photos/yellow.png"
# Thirty photos of a phone's 24 megapixels for a long import (several seconds even on a fast
# machine, so that screenshots can catch it half done).
many="$work/many photos"
mkdir -p "$many"
convert -size 6000x4000 gradient:'rgb(200,60,60)-rgb(60,60,200)' -quality 90 "$many/p00.jpg"
for i in $(seq -w 1 29); do cp "$many/p00.jpg" "$many/p$i.jpg"; done
winpath() { printf 'Z:%s' "${1//\//\\}"; }
RED=220,30,30 GREEN=30,200,40 BLUE=30,40,220 YELLOW=240,220,20 WHITE=255,255,255
MARK=120,120,120 PROGRESS=100,100,100 FRAME=50,50,50

# --- screen helpers -------------------------------------------------------------------------
grab() { import -window root "$work/root.png" 2>/dev/null; }
# colours_at X Y [X Y ...]: the colours of several pixels of the last grab in one pass, as
# "r,g,b r,g,b ...".
colours_at() {
    local format="" pixel
    while [ $# -ge 2 ]; do
        pixel="p{$1,$2}"
        format+="%[fx:int(255*$pixel.r+0.5)],%[fx:int(255*$pixel.g+0.5)],%[fx:int(255*$pixel.b+0.5)] "
        shift 2
    done
    convert "$work/root.png" -depth 8 -format "${format% }" info:
}
# near A B TOLERANCE: every channel of the colours A and B differs by at most TOLERANCE.
near() {
    local IFS=, a b
    read -r -a a <<<"$1"
    read -r -a b <<<"$2"
    local i d
    for i in 0 1 2; do
        d=$((a[i] - b[i]))
        [ "${d#-}" -le "$3" ] || return 1
    done
}
# window_is X Y COLOUR TOLERANCE: the builder's client pixel (X, Y) has that colour.
window_is() { near "$(colours_at $((wx + $1)) $((wy + $2)))" "$3" "$4"; }
# wait_for SECONDS WHAT COMMAND...: grabs the screen and runs COMMAND until it succeeds.
# Requires process PID (a child of this script) to end within SECONDS with exit status 0.
expect_clean_exit() {
    local pid=$1 deadline=$((SECONDS + $2)) who=$3 when=$4 rc=0
    while kill -0 "$pid" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || fail "$who did not end $when"
        sleep 0.2
    done
    wait "$pid" || rc=$?
    [ $rc -eq 0 ] || fail "$who exited with code $rc"
}

wait_for() {
    local deadline=$((SECONDS + $1)) what="$2"
    shift 2
    while :; do
        grab
        "$@" && return 0
        if [ $SECONDS -ge $deadline ]; then
            cp "$work/root.png" "$shots/builder_e2e_failure.png" 2>/dev/null
            fail "$what (screen saved as $shots/builder_e2e_failure.png)"
        fi
        sleep 0.2
    done
}
click() { xdotool mousemove $((wx + $1)) $((wy + $2)) click 1; }
save_window_shot() { convert "$work/root.png" -crop "559x273+$wx+$wy" +repage "$shots/$1"; }
slot_centre_x() { echo $((28 + 100 * $1 + 50)); }  # the strip starts at x 28; slots are 100 apart
# A selected slot is framed twice in grey; its corner pixels are white otherwise (no thumbnail
# here reaches the slot's corner).
slot_framed() { window_is $((33 + 100 * $1)) 78 $MARK 0 && window_is $((32 + 100 * $1)) 77 $MARK 0; }
slot_unframed() { window_is $((33 + 100 * $1)) 78 $WHITE 0 && window_is $((32 + 100 * $1)) 77 $WHITE 0; }
slot_shows() { window_is "$(slot_centre_x "$1")" 118 "$2" 40; }

# --- the empty window -----------------------------------------------------------------------
title="Velkar ScreenSaver Builder"
cd "$work"  # the file dialog opens here, not in the photos' folder
wine "$builder_exe" >"$work/builder.log" 2>&1 </dev/null &
builder_pid=$!
wid="$(timeout 30 xdotool search --sync --onlyvisible --name "^$title\$" 2>/dev/null | head -1)"
[ -n "$wid" ] || fail "no window titled '$title' within 30 s"
eval "$(xdotool getwindowgeometry --shell "$wid")"
wx=$X wy=$Y
[ "$WIDTH" = 559 ] && [ "$HEIGHT" = 273 ] || fail "the window is ${WIDTH} x ${HEIGHT}, not 559 x 273"
read -r sw sh < <(xdpyinfo | awk '/dimensions:/ {split($2, s, "x"); print s[1], s[2]; exit}')
[ $((wx - (sw - 559) / 2)) -ge -1 ] && [ $((wx - (sw - 559) / 2)) -le 1 ] &&
    [ $((wy - (sh - 273) / 2)) -ge -1 ] && [ $((wy - (sh - 273) / 2)) -le 1 ] ||
    fail "the window is at $wx,$wy, not centred on the ${sw} x ${sh} display"
log "builder window $wid at $wx,$wy"
# Painted: the frames of the strip and the name edit, an empty white strip, no progress.
empty_window() {
    window_is 27 67 $FRAME 0 && window_is 419 43 $FRAME 0 && slot_shows 0 $WHITE 0 &&
        ! window_is 30 195 $PROGRESS 0
}
wait_for 20 "the empty window was never painted" empty_window
save_window_shot builder_empty.png

# --- Import Photo: three files of one folder through the real file dialog -------------------
# The command buttons' places on the skin: Import Photo at x 51-157, Remove Photo at 230-336,
# Build Now at 405-511, all at y 211-234.
click 104 222
dialog="$(timeout 20 xdotool search --sync --onlyvisible --name '^Open$' 2>/dev/null | head -1)"
[ -n "$dialog" ] || fail "Import Photo opened no file dialog within 20 s"
eval "$(xdotool getwindowgeometry --shell "$dialog")"
# The keys go to the window under the pointer; the dialog's file-name box has the focus.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
xdotool type --delay 10 "\"$(winpath "$photos/red.png")\" \"$(winpath "$photos/green.bmp")\" \"$(winpath "$photos/blue.jpg")\""
xdotool key Return
dialog_gone() { [ -z "$(xdotool search --onlyvisible --name '^Open$' 2>/dev/null)" ]; }
wait_for 20 "the file dialog did not close after Enter" dialog_gone
three_thumbnails() { slot_shows 0 $RED 40 && slot_shows 1 $GREEN 40 && slot_shows 2 $BLUE 40 && slot_shows 3 $WHITE 0; }
wait_for 20 "the three imported photos never appeared in the strip in the dialog's order" three_thumbnails
for i in 0 1 2; do slot_unframed $i || fail "slot $i is framed before any click"; done
log "imported red.png, green.bmp and blue.jpg"

# --- a selection: click the first photo, Ctrl-click the third -------------------------------
click "$(slot_centre_x 0)" 118
xdotool mousemove $((wx + $(slot_centre_x 2))) $((wy + 118)) keydown ctrl click 1 keyup ctrl
selection_shown() { slot_framed 0 && slot_unframed 1 && slot_framed 2; }
wait_for 10 "the click and Ctrl-click did not frame photos 0 and 2 only" selection_shown
save_window_shot builder_photos_selected.png

# --- play time, name, Build Now ------------------------------------------------------------
# The slider spans x 140-300 (160 pixels, positions 0-100): x 268 is position 80, 8 seconds.
click 268 50
# Short enough for the name edit, which takes no more characters than fit its width.
name="Beach Days"
click 475 50
xdotool type --delay 10 "$name"
click 458 222
grab
save_window_shot builder_building.png
if window_is 30 195 $PROGRESS 0; then
    log "the progress bar is filled in the screenshot taken during the build"
else
    log "the build had already ended when the screenshot was taken (no progress shown)"
fi
scr="$out_dir/$name.scr"
built() { [ -f "$scr" ] && [ ! -e "$out_dir/$name.tmp" ]; }
deadline=$((SECONDS + 60))
until built; do
    [ $SECONDS -lt $deadline ] || fail "no '$scr' within 60 s of Build Now (folder: $(ls "$out_dir" 2>&1))"
    sleep 0.2
done
log "built $scr"
"$slidesmith" inspect "$scr" >"$work/inspect.txt" 2>&1 || {
    cat "$work/inspect.txt"
    fail "the payload reader does not accept the built file"
}
grep -qx "name: *$name" "$work/inspect.txt" || fail "the built file is not named '$name': $(grep '^name' "$work/inspect.txt")"
grep -qx 'images: *3' "$work/inspect.txt" || fail "the built file does not hold 3 photos: $(grep '^images' "$work/inspect.txt")"
grep -q '^play time: *8 s' "$work/inspect.txt" || fail "the play time is not the slider's 8 s: $(grep '^play time' "$work/inspect.txt")"
formats="$(awk '/^ *record/ {print $NF}' "$work/inspect.txt" | tr '\n' ' ')"
[ "$formats" = "PNG BMP JPEG " ] || fail "the records are not red.png, green.bmp, blue.jpg in strip order: $formats"
log "inspect: 3 records (PNG, BMP, JPEG), name '$name', play time 8 s"

# The installation command ends without leaving a window behind (Wine has no desk.cpl).
deadline=$((SECONDS + 30))
while pgrep -f "InstallScreenSaver .*$name.scr" >/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "the installation command is still running 30 s after the build"
    sleep 0.2
done
others="$(xdotool search --onlyvisible --name . 2>/dev/null | grep -vx "$wid" || true)"
[ -z "$others" ] || fail "a window is left after the build: $(for w in $others; do xdotool getwindowname "$w"; done)"
idle_again() { ! window_is 30 195 $PROGRESS 0 && slot_framed 0; }
wait_for 10 "the progress bar was not cleared after the build" idle_again

# --- play the built screen saver ------------------------------------------------------------
wine "$scr" /s >"$work/saver.log" 2>&1 </dev/null &
saver_pid=$!
# Photo 0 is red.png, 4:3 like the display, so its fitted picture covers the whole screen.
photo0_shown() {
    local centre corner far
    read -r centre corner far <<<"$(colours_at $((sw / 2)) $((sh / 2)) 5 5 $((sw - 5)) $((sh - 5)))"
    near "$centre" $RED 12 && near "$corner" $RED 12 && near "$far" $RED 12
}
wait_for 20 "the screen saver never showed photo 0 (red) full screen" photo0_shown
cp "$work/root.png" "$shots/builder_saver.png"
xdotool key space
expect_clean_exit "$saver_pid" 15 "the screen saver" "on a key press"
saver_pid=""
log "the saver showed photo 0 full screen and ended on a key press"

# --- a drop of a file onto the window -------------------------------------------------------
wait_for 10 "the builder window is not back after the saver" three_thumbnails
wine "$drop_exe" "$title" "$(winpath "$photos/yellow.png")" >"$work/drop.log" 2>&1 </dev/null ||
    fail "the drop could not be delivered: $(cat "$work/drop.log")"
four_thumbnails() { slot_shows 0 $RED 40 && slot_shows 1 $GREEN 40 && slot_shows 2 $BLUE 40 && slot_shows 3 $YELLOW 40; }
wait_for 10 "the dropped photo did not appear as the strip's fourth photo" four_thumbnails
log "the dropped yellow.png is the fourth photo"

# --- a long import: thirty camera photos dropped onto the emptied strip ---------------------
# Ctrl+A in the strip selects every photo; Remove Photo (x 230-336) takes them away.
click "$(slot_centre_x 0)" 118
xdotool key ctrl+a
click 283 222
strip_empty() { slot_shows 0 $WHITE 0 && ! window_is 30 195 $PROGRESS 0; }
wait_for 10 "Ctrl+A and Remove Photo did not empty the strip" strip_empty
many_paths=()
for f in "$many"/p*.jpg; do many_paths+=("$(winpath "$f")"); done
wine "$drop_exe" "$title" "${many_paths[@]}" >"$work/drop.log" 2>&1 </dev/null ||
    fail "the drop of 30 photos could not be delivered: $(cat "$work/drop.log")"
# While the import runs (the progress bar filled) the strip already shows its first photos.
# Each grab is read in one pass: the bar's left end, slot 0 and slot 4. A photo shows the
# gradient's middle (about 130,60,130) at a slot's centre.
PHOTO=130,60,130
import_state() {  # prints importing (bar and slot 0), done (no bar, slot 4), or what it saw
    local bar slot0 slot4
    read -r bar slot0 slot4 <<<"$(colours_at $((wx + 30)) $((wy + 195)) $((wx + $(slot_centre_x 0))) $((wy + 118)) \
        $((wx + $(slot_centre_x 4))) $((wy + 118)))"
    if near "$bar" $PROGRESS 0 && near "$slot0" $PHOTO 40; then
        echo importing
    elif ! near "$bar" $PROGRESS 0 && near "$slot4" $PHOTO 40; then
        echo done
    else
        echo "bar $bar, slot 0 $slot0, slot 4 $slot4"
    fi
}
import_done() { [ "$(import_state)" = done ]; }
seen=()
deadline=$((SECONDS + 60))
while :; do
    grab
    state="$(import_state)"
    [ "$state" = "${seen[-1]:-}" ] || seen+=("$state")
    if [ "$state" = importing ]; then
        save_window_shot builder_importing.png
        break
    fi
    if [ "$state" = done ]; then
        cp "$work/root.png" "$shots/builder_e2e_failure.png"
        fail "the strip showed no photo before the import of 30 ended; seen in turn: $(printf '[%s] ' "${seen[@]}")(screen: $shots/builder_e2e_failure.png)"
    fi
    [ $SECONDS -lt $deadline ] || fail "the import of 30 photos showed nothing within 60 s; seen in turn: $(printf '[%s] ' "${seen[@]}")"
done
log "mid-import: the first photos are drawn while the bar shows the imported share"
wait_for 60 "the import of 30 photos did not end with five photos in view" import_done
save_window_shot builder_imported.png
log "imported 30 photos"

# --- the close button ends the program ------------------------------------------------------
click 537 14
expect_clean_exit "$builder_pid" 20 "slidesmith.exe" "within 20 s of a click on the close button"
builder_pid=""
log "closed with the close button; screenshots in $shots"
exit 0
