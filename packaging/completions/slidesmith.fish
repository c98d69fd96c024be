# fish completion for slidesmith: commands, options, effect numbers with their names, files.

function __slidesmith_effects
    set -l program (commandline -opc)[1]
    for line in ($program help effects 2>/dev/null)
        set -l found (string match -r '^ +([0-9]+)  (.+)$' -- $line)
        and printf '%s\t%s\n' $found[2] $found[3]
    end
    printf 'all\tevery effect, 1 to 37\n'
end

# Folders and screen savers (*.scr, in any case) that begin with the word being completed.
function __slidesmith_screen_savers
    for path in (commandline -ct)*
        if test -d $path
            printf '%s/\n' $path
        else if string match -qir '\.scr$' -- $path
            printf '%s\n' $path
        end
    end
end

# The entries after the last comma of a list such as 1,5,20-26, with the list before them.
function __slidesmith_effect_list
    set -l token (commandline -ct)
    set -l before (string match -r '^.*,' -- $token)
    for effect in (__slidesmith_effects)
        printf '%s%s\n' "$before" $effect
    end
end

set -l commands build inspect extract help
complete -c slidesmith -f
complete -c slidesmith -n "not __fish_seen_subcommand_from $commands" -a build -d 'build a screen saver from photos and folders'
complete -c slidesmith -n "not __fish_seen_subcommand_from $commands" -a inspect -d 'print the payload of a built screen saver'
complete -c slidesmith -n "not __fish_seen_subcommand_from $commands" -a extract -d 'write the stored photos back out'
complete -c slidesmith -n "not __fish_seen_subcommand_from $commands" -a help -d 'show the help of a command'
complete -c slidesmith -n "not __fish_seen_subcommand_from $commands" -l version -d 'print the version'
complete -c slidesmith -s h -l help -d 'show the help'
complete -c slidesmith -n '__fish_seen_subcommand_from help' -a 'build inspect extract effects'

set -l build '__fish_seen_subcommand_from build'
complete -c slidesmith -n $build -F -d 'photo or folder'
complete -c slidesmith -n $build -l name -x -d "the screen saver's name"
complete -c slidesmith -n $build -l seconds -x -a '1 2 3 4 5 6 7 8 9 10' -d 'seconds per photo'
complete -c slidesmith -n $build -l size -x -a '1920x1080 2560x1440 3840x2160 1366x768 1280x720' -d 'frame size'
complete -c slidesmith -n $build -l out -x -a '(__fish_complete_directories)' -d 'output folder'
complete -c slidesmith -n $build -l player -r -F -d 'the Windows player program to use'
complete -c slidesmith -n $build -l effects -x -a '(__slidesmith_effect_list)' -d 'transition effects'
complete -c slidesmith -n $build -l order -x -a 'sequential random' -d 'the order of the effects'
complete -c slidesmith -n $build -s r -l recursive -d 'take the photos of sub-folders too'
complete -c slidesmith -n $build -l sort -x -a 'name date given' -d 'the order of the photos'
complete -c slidesmith -n $build -l shuffle -d 'the photos in a random order'
complete -c slidesmith -n $build -l seed -x -d 'the seed of --shuffle'
complete -c slidesmith -n $build -l jobs -x -d 'photos prepared at the same time'
complete -c slidesmith -n $build -l quiet -d 'print only the path of the result'

complete -c slidesmith -n '__fish_seen_subcommand_from inspect extract' -a '(__slidesmith_screen_savers)' -d 'screen saver'
complete -c slidesmith -n '__fish_seen_subcommand_from extract' -l out -x -a '(__fish_complete_directories)' -d 'the folder for the photos'
