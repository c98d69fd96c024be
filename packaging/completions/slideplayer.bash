# bash completion for slideplayer: its commands, their options, effect numbers and files
# where files go (screen savers for play and render, photos for step).

_slideplayer_effects() {
    # The effect numbers as the program's step help lists them.
    local line pattern='^ +([0-9]+)  [^ ]'
    "$1" step --help 2>/dev/null | while IFS= read -r line; do
        [[ "$line" =~ $pattern ]] && printf '%s\n' "${BASH_REMATCH[1]}"
    done
}

_slideplayer() {
    local cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD-1]}" command="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case "${COMP_WORDS[i]}" in
            -*) ;;
            *) command="${COMP_WORDS[i]}"; break ;;
        esac
    done
    COMPREPLY=()
    local sizes="1920x1080 2560x1440 3840x2160 1366x768 1280x720 960x540"
    case "$prev" in
        --window|--size) COMPREPLY=($(compgen -W "$sizes" -- "$cur")); return ;;
        --window-id|--seconds|--seed|--progress) return ;;
        --fps) COMPREPLY=($(compgen -W "25 30 50 60" -- "$cur")); return ;;
        --effect) COMPREPLY=($(compgen -W "$(_slideplayer_effects "${COMP_WORDS[0]}")" -- "$cur")); return ;;
        --out)
            compopt -o filenames 2>/dev/null
            if [ "$command" = step ]; then
                COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.[pP][nN][gG]' -- "$cur"))
            else
                COMPREPLY=($(compgen -d -- "$cur"))
            fi
            return ;;
        --old|--new)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.[jJ][pP][gG]' -- "$cur")
                $(compgen -f -X '!*.[jJ][pP][eE][gG]' -- "$cur") $(compgen -f -X '!*.[pP][nN][gG]' -- "$cur")
                $(compgen -f -X '!*.[bB][mM][pP]' -- "$cur"))
            return ;;
        --video)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --file)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.[sS][cC][rR]' -- "$cur"))
            return ;;
    esac
    local options=""
    case "$command" in
        "") COMPREPLY=($(compgen -W "play render step help --version --help" -- "$cur")); return ;;
        help)
            [ "$COMP_CWORD" -eq 2 ] && COMPREPLY=($(compgen -W "play render step" -- "$cur"))
            return ;;
        play) options="--file --window --fullscreen --window-id --root --help" ;;
        render) options="--out --video --size --seconds --fps --verbose --help" ;;
        step) options="--effect --progress --old --new --out --seed --size --fps --help" ;;
        *) return ;;
    esac
    if [[ "$cur" == -* ]] || [ "$command" = step ]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.[sS][cC][rR]' -- "$cur"))
    fi
}
complete -F _slideplayer slideplayer
