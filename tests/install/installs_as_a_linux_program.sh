#!/usr/bin/env bash
# Both Linux programs installed as a Linux program is: `cmake --install` into a staging root
# gives exactly the expected files; the programs there answer --version; the man pages render
# without a warning and name every command, option and effect the programs know; bash, zsh and
# fish load the completions from where they are installed and complete commands, options,
# effects and files; the XScreenSaver description and the desktop entry are valid and fit the
# programs; and the Debian package holds the same files and installs and removes cleanly.
#   installs_as_a_linux_program.sh BUILD_DIR WORK_DIR VERSION
set -euo pipefail
BUILD="$1"
WORK="$2"
VERSION="$3"
failures=0
fail() { printf 'FAIL: %s\n' "$*"; failures=$((failures + 1)); }
check() {  # check WHAT EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        fail "$1"
        diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/    /' | head -40 || true
    fi
}

rm -rf "$WORK"
mkdir -p "$WORK"
STAGE="$WORK/stage"
DESTDIR="$STAGE" cmake --install "$BUILD" --prefix /usr >"$WORK/install.log"
USR="$STAGE/usr"

# 1. The files, and nothing else.
expected_files="usr/bin/slideplayer
usr/bin/slidesmith
usr/share/applications/slideplayer.desktop
usr/share/bash-completion/completions/slideplayer
usr/share/bash-completion/completions/slidesmith
usr/share/fish/vendor_completions.d/slideplayer.fish
usr/share/fish/vendor_completions.d/slidesmith.fish
usr/share/man/man1/slideplayer.1
usr/share/man/man1/slidesmith.1
usr/share/mime/packages/slidesmith.xml
usr/share/xscreensaver/config/slideplayer.xml
usr/share/zsh/vendor-completions/_slideplayer
usr/share/zsh/vendor-completions/_slidesmith"
check "the staged files" "$expected_files" "$(cd "$STAGE" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)"
for program in slidesmith slideplayer; do
    [ -x "$USR/bin/$program" ] || fail "$program is not executable"
    check "$program --version" "$program $VERSION" "$("$USR/bin/$program" --version)"
done
SLIDESMITH="$USR/bin/slidesmith"
SLIDEPLAYER="$USR/bin/slideplayer"

# The options a help text names.
options_of() { grep -oE -- '(^|[ [(|,])--?[a-z][a-z-]*' <<<"$1" | grep -oE -- '--?[a-z][a-z-]*' | LC_ALL=C sort -u; }
effects_of() { sed -nE 's/^ +([0-9]+)  (.+)$/\1 \2/p' <<<"$1"; }
EFFECTS="$(effects_of "$("$SLIDESMITH" help effects)")"
[ "$(wc -l <<<"$EFFECTS")" -eq 37 ] || fail "slidesmith help effects lists $(wc -l <<<"$EFFECTS") effects"

# 2. The man pages: no warning from man (groff), and every command, option and effect in them.
for program in slidesmith slideplayer; do
    page="$USR/share/man/man1/$program.1"
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || echo "man failed")"
    check "man -l $program.1 says nothing on standard error" "" "$warnings"
    # One paragraph to a line: nothing is hyphenated at a line's end.
    text="$(LC_ALL=C.UTF-8 MANWIDTH=10000 man -l "$page" 2>/dev/null)"
    for section in NAME SYNOPSIS DESCRIPTION COMMANDS EFFECTS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
        grep -q "^$section\$" <<<"$text" || fail "$program(1) has no $section section"
    done
    if [ "$program" = slidesmith ]; then
        commands="build inspect extract"
        help_of() { "$SLIDESMITH" help "$1"; }
    else
        commands="play render step"
        help_of() { "$SLIDEPLAYER" "$1" --help; }
    fi
    for command in $commands; do
        grep -qE "^ +$command " <<<"$text" || fail "$program(1) does not describe the command $command"
        for option in $(options_of "$(help_of "$command")"); do
            grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$text" ||
                fail "$program(1) does not name $command's option $option"
        done
    done
    grep -qE -- '--version' <<<"$text" || fail "$program(1) does not name --version"
    for status in 0 1 2; do grep -qE "^ +$status\$" <<<"$text" || fail "$program(1) has no exit status $status"; done
    while read -r number name; do
        grep -qE "^ +$number +$name\$" <<<"$text" || fail "$program(1) lacks effect $number $name"
    done <<<"$EFFECTS"
done
check "slideplayer step --help lists the effects of slidesmith help effects" "$EFFECTS" \
    "$(effects_of "$("$SLIDEPLAYER" step --help)")"

# 3. Completions. Files to complete, in a folder of their own.
FILES="$WORK/files"
mkdir -p "$FILES/photos" "$FILES/frames"
touch "$FILES/show.scr" "$FILES/SHOW2.SCR" "$FILES/notes.txt" "$FILES/a.jpg" "$FILES/b.png"
# bash: the one bash-completion loads on demand from the staged data folder (as it loads any
# installed completion), else the file itself.
complete_in_bash() {  # complete_in_bash WORD... : what bash offers for the last word
    (cd "$FILES" && PATH="$USR/bin:$PATH" XDG_DATA_DIRS="$USR/share" bash --norc --noprofile -c '
        if [ -r /usr/share/bash-completion/bash_completion ]; then
            source /usr/share/bash-completion/bash_completion
            _completion_loader "$1"  # 124: loaded, try again
        else
            source "$0/bash-completion/completions/$1"
        fi
        complete -p "$1" >/dev/null || exit 4
        COMP_WORDS=("$@")
        COMP_CWORD=$(($# - 1))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        function=$(complete -p "$1" | sed -E "s/.*-F ([^ ]+).*/\1/")
        "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort -u
    ' "$USR/share" "$@")
}
check "bash: slidesmith's commands" "$(printf '%s\n' --help --version build extract help inspect)" \
    "$(complete_in_bash slidesmith '')"
check "bash: slidesmith build's options are those of its help" "$( (options_of "$("$SLIDESMITH" help build)"; echo --help) | LC_ALL=C sort -u)" \
    "$(complete_in_bash slidesmith build -)"
check "bash: --sort" "$(printf '%s\n' date given name)" "$(complete_in_bash slidesmith build --sort '')"
check "bash: --order" "random" "$(complete_in_bash slidesmith build --order r)"
check "bash: --effects after a comma" "$(printf '%s\n' 5,2 5,20 5,21 5,22 5,23 5,24 5,25 5,26 5,27 5,28 5,29)" \
    "$(complete_in_bash slidesmith build --effects 5,2)"
check "bash: --effects" "$(printf '%s\n' 3 30 31 32 33 34 35 36 37)" "$(complete_in_bash slidesmith build --name X --effects 3)"
check "bash: photos and folders" "$(printf '%s\n' photos)" "$(complete_in_bash slidesmith build --name X pho)"
check "bash: --out takes folders" "$(printf '%s\n' frames)" "$(complete_in_bash slidesmith build --out fr)"
check "bash: inspect takes screen savers and folders" "$(printf '%s\n' SHOW2.SCR frames photos show.scr)" \
    "$(complete_in_bash slidesmith inspect '')"
check "bash: help topics" "$(printf '%s\n' build effects extract inspect)" "$(complete_in_bash slidesmith help '')"
check "bash: slideplayer's commands" "$(printf '%s\n' --help --version help play render step)" \
    "$(complete_in_bash slideplayer '')"
for command in play render step; do
    check "bash: slideplayer $command's options are those of its help" \
        "$( (options_of "$("$SLIDEPLAYER" "$command" --help)"; echo --help) | LC_ALL=C sort -u)" \
        "$(complete_in_bash slideplayer "$command" -)"
done
check "bash: slideplayer's help topics" "$(printf '%s\n' play render step)" "$(complete_in_bash slideplayer help '')"
check "bash: step --effect" "$(printf '%s\n' 1 10 11 12 13 14 15 16 17 18 19)" "$(complete_in_bash slideplayer step --effect 1)"
check "bash: step --old takes photos" "$(printf '%s\n' a.jpg)" "$(complete_in_bash slideplayer step --old a)"
check "bash: play takes screen savers" "$(printf '%s\n' show.scr)" "$(complete_in_bash slideplayer play sh)"

# zsh: each file parses, and compinit finds both through their #compdef lines.
for file in _slidesmith _slideplayer; do
    zsh -n "$USR/share/zsh/vendor-completions/$file" || fail "zsh cannot parse $file"
done
check "zsh: compinit registers both" "_slidesmith _slideplayer" "$(zsh -f -c '
    fpath=("$1" $fpath); autoload -Uz compinit; compinit -u -d "$2/zcompdump"
    print -r -- $_comps[slidesmith] $_comps[slideplayer]' zsh "$USR/share/zsh/vendor-completions" "$WORK")"

# fish: it loads the vendor completions from the staged data folder by itself.
complete_in_fish() {
    (cd "$FILES" && PATH="$USR/bin:$PATH" XDG_DATA_DIRS="$USR/share" HOME="$WORK" XDG_CONFIG_HOME="$WORK/config" \
        fish -c "complete -C '$1'" | cut -f1 | LC_ALL=C sort -u)
}
check "fish: slidesmith's commands" "$(printf '%s\n' build extract help inspect)" "$(complete_in_fish 'slidesmith ')"
check "fish: --sort" "--sort" "$(complete_in_fish 'slidesmith build --so')"
check "fish: --effects names its entries" "$(printf '%s\n' 7,35 7,36 7,37)" "$(complete_in_fish 'slidesmith build --effects 7,3' | grep -E '^7,3[5-7]$')"
check "fish: step --effect" "$(printf '%s\n' 3 30 31 32 33 34 35 36 37)" "$(complete_in_fish 'slideplayer step --effect 3')"
check "fish: play takes screen savers and folders" "$(printf '%s\n' SHOW2.SCR frames/ photos/ show.scr)" \
    "$(complete_in_fish 'slideplayer play ')"

# 4. The XScreenSaver description: well formed, named after the program, with a description
# and a file chooser whose option the player takes.
XML="$USR/share/xscreensaver/config/slideplayer.xml"
xmllint --noout "$XML" || fail "slideplayer.xml is not well formed"
check "slideplayer.xml names the program" "slideplayer" "$(xmllint --xpath 'string(/screensaver/@name)' "$XML")"
check "slideplayer.xml always passes play" "play" "$(xmllint --xpath 'string(/screensaver/command/@arg)' "$XML")"
check "slideplayer.xml has a file chooser for --file" "--file %" "$(xmllint --xpath 'string(/screensaver/file/@arg)' "$XML")"
[ -n "$(xmllint --xpath 'normalize-space(/screensaver/_description)' "$XML")" ] || fail "slideplayer.xml has no description"
# The command line xscreensaver-settings makes from it reaches the file (status 1: no such
# file), not a usage error (status 2).
set +e
"$SLIDEPLAYER" play --file "$FILES/none.scr" >/dev/null 2>&1
status=$?
set -e
check "slideplayer play --file is taken" 1 "$status"

# 5. The desktop entry and the MIME type it opens.
DESKTOP="$USR/share/applications/slideplayer.desktop"
check "desktop-file-validate" "" "$(desktop-file-validate "$DESKTOP" 2>&1)"
check "the desktop entry plays the file" "slideplayer play %f" "$(sed -n 's/^Exec=//p' "$DESKTOP")"
MIME="$USR/share/mime/packages/slidesmith.xml"
xmllint --noout "$MIME" || fail "slidesmith.xml is not well formed"
check "the desktop entry opens the type of .scr files" \
    "$(xmllint --xpath 'string(//*[local-name()="mime-type"]/@type)' "$MIME");" "$(sed -n 's/^MimeType=//p' "$DESKTOP")"

# 6. The Debian package: the same files, installed into a root of its own and removed again.
cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK/package" >"$WORK/cpack.log" 2>&1 ||
    { cat "$WORK/cpack.log"; fail "cpack -G DEB"; }
DEB="$(ls "$WORK"/package/slidesmith_"$VERSION"_*.deb)"
check "the package holds the staged files" "$expected_files" \
    "$(dpkg-deb -c "$DEB" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | LC_ALL=C sort)"
dpkg-deb -f "$DEB" Depends | grep -q libsdl2 || fail "the package does not depend on SDL2"
ROOT="$WORK/root"
mkdir -p "$ROOT/var/lib/dpkg/info" "$ROOT/var/lib/dpkg/updates" "$ROOT/var/lib/dpkg/triggers"
touch "$ROOT/var/lib/dpkg/status"
force=(--force-depends --force-script-chrootless)
[ "$(id -u)" -eq 0 ] || force+=(--force-not-root)
dpkg --root="$ROOT" "${force[@]}" --log=/dev/null -i "$DEB" >"$WORK/dpkg.log" 2>&1 ||
    { cat "$WORK/dpkg.log"; fail "dpkg -i"; }
check "installed" "install ok installed" "$(dpkg-query --root="$ROOT" -W -f='${Status}' slidesmith 2>&1)"
check "the installed files" "$expected_files" "$(cd "$ROOT" && find usr -type f | LC_ALL=C sort)"
dpkg --root="$ROOT" "${force[@]}" --log=/dev/null -r slidesmith >>"$WORK/dpkg.log" 2>&1 ||
    { cat "$WORK/dpkg.log"; fail "dpkg -r"; }
check "removed: no file is left" "" "$(cd "$ROOT" && find usr -type f 2>/dev/null)"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "installed, checked and removed"
