# fish completion for slideplayer: commands, options, effect numbers with their names, files.

function __slideplayer_effects
    set -l program (commandline -opc)[1]
    for line in ($program step --help 2>/dev/null)
        set -l found (string match -r '^ +([0-9]+)  (.+)$' -- $line)
        and printf '%s\t%s\n' $found[2] $found[3]
    end
end

# Folders and screen savers (*.scr, in any case) that begin with the word being completed.
function __slideplayer_screen_savers
    for path in (commandline -ct)*
        if test -d $path
            printf '%s/\n' $path
        else if string match -qir '\.scr$' -- $path
            printf '%s\n' $path
        end
    end
end

set -l commands play render step help
set -l sizes '1920x1080 2560x1440 3840x2160 1366x768 1280x720 960x540'
complete -c slideplayer -f
complete -c slideplayer -n "not __fish_seen_subcommand_from $commands" -a play -d 'play a screen saver in a window, full screen or a host window'
complete -c slideplayer -n "not __fish_seen_subcommand_from $commands" -a render -d 'write every frame of a show as PNG'
complete -c slideplayer -n "not __fish_seen_subcommand_from $commands" -a step -d 'render one step of a transition'
complete -c slideplayer -n "not __fish_seen_subcommand_from $commands" -a help -d 'show the commands'
complete -c slideplayer -n "not __fish_seen_subcommand_from $commands" -l version -d 'print the version'
complete -c slideplayer -s h -l help -d 'show the help'
complete -c slideplayer -n '__fish_seen_subcommand_from help' -a 'play render step'

set -l shows '__fish_seen_subcommand_from play render'
complete -c slideplayer -n $shows -a '(__slideplayer_screen_savers)' -d 'screen saver'

set -l play '__fish_seen_subcommand_from play'
complete -c slideplayer -n $play -l file -x -a '(__slideplayer_screen_savers)' -d 'the screen saver'
complete -c slideplayer -n $play -l window -x -a $sizes -d 'in a window of this size'
complete -c slideplayer -n $play -l fullscreen -d 'over the whole display'
complete -c slideplayer -n $play -l window-id -x -d 'inside this X window'
complete -c slideplayer -n $play -l root -d 'inside the root window'

set -l render '__fish_seen_subcommand_from render'
complete -c slideplayer -n $render -l out -x -a '(__fish_complete_directories)' -d 'the folder for the frames'
complete -c slideplayer -n $render -l video -r -F -d 'a new video file: .mp4, .mkv or .webm'
complete -c slideplayer -n $render -l size -x -a $sizes -d 'the screen size'
complete -c slideplayer -n $render -l seconds -x -d 'show time to play'
complete -c slideplayer -n $render -l fps -x -a '25 30 50 60' -d 'transition steps per second'
complete -c slideplayer -n $render -l verbose -d 'list every frame'

set -l step '__fish_seen_subcommand_from step'
complete -c slideplayer -n $step -l effect -x -a '(__slideplayer_effects)' -d 'effect number'
complete -c slideplayer -n $step -l progress -x -d 'how far the transition has run, 0 to 1'
complete -c slideplayer -n $step -l old -r -F -d 'the outgoing photo'
complete -c slideplayer -n $step -l new -r -F -d 'the incoming photo'
complete -c slideplayer -n $step -l out -r -F -d 'the picture of the step'
complete -c slideplayer -n $step -l seed -x -d "the random generator's state"
complete -c slideplayer -n $step -l size -x -a $sizes -d 'the screen size'
complete -c slideplayer -n $step -l fps -x -a '25 30 50 60' -d 'transition steps per second'
