# bash completion for slidesmith: its commands, their options, the values of the options
# that take a fixed set (effects, orders, sort keys) and files where files go.

_slidesmith_effects() {
    # The effect numbers as the program itself lists them.
    local line pattern='^ +([0-9]+)  [^ ]'
    "$1" help effects 2>/dev/null | while IFS= read -r line; do
        [[ "$line" =~ $pattern ]] && printf '%s\n' "${BASH_REMATCH[1]}"
    done
}

_slidesmith() {
    local cur="${COMP_WORDS[COMP_CWORD]}" prev="${COMP_WORDS[COMP_CWORD-1]}"
    local program="${COMP_WORDS[0]}" command="" i
    for ((i = 1; i < COMP_CWORD; i++)); do
        case "${COMP_WORDS[i]}" in
            -*) ;;
            *) command="${COMP_WORDS[i]}"; break ;;
        esac
    done
    COMPREPLY=()
    case "$command" in
        "")
            COMPREPLY=($(compgen -W "build inspect extract help --version --help" -- "$cur"))
            return ;;
        help)
            [ "$COMP_CWORD" -eq 2 ] && COMPREPLY=($(compgen -W "build inspect extract effects" -- "$cur"))
            return ;;
        build)
            case "$prev" in
                --name|--jobs|--seed) return ;;
                --seconds) COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 8 9 10" -- "$cur")); return ;;
                --size) COMPREPLY=($(compgen -W "1920x1080 2560x1440 3840x2160 1366x768 1280x720" -- "$cur")); return ;;
                --order) COMPREPLY=($(compgen -W "sequential random" -- "$cur")); return ;;
                --sort) COMPREPLY=($(compgen -W "name date given" -- "$cur")); return ;;
                --out) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- "$cur")); return ;;
                --player) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "$cur")); return ;;
                --effects)
                    # The entry after the last comma of a list such as 1,5,20-26.
                    local done="" last="$cur"
                    if [[ "$cur" == *,* ]]; then done="${cur%,*},"; last="${cur##*,}"; fi
                    COMPREPLY=($(compgen -P "$done" -W "$(_slidesmith_effects "$program") all" -- "$last"))
                    return ;;
            esac
            if [[ "$cur" == -* ]]; then
                COMPREPLY=($(compgen -W "--name --seconds --size --out --player --effects --order
                    --recursive -r --sort --shuffle --seed --jobs --quiet --help" -- "$cur"))
            else
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -f -- "$cur"))  # photos and folders
            fi
            return ;;
        inspect|extract)
            if [ "$prev" = "--out" ]; then
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -d -- "$cur"))
            elif [[ "$cur" == -* ]]; then
                if [ "$command" = extract ]; then
                    COMPREPLY=($(compgen -W "--out --help" -- "$cur"))
                else
                    COMPREPLY=($(compgen -W "--help" -- "$cur"))
                fi
            else
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.[sS][cC][rR]' -- "$cur"))
            fi
            return ;;
    esac
}
complete -F _slidesmith slidesmith
