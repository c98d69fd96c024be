// slideplayer (Linux): plays built screen savers and renders the player's transitions from
// the command line.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "player/native/play_command.h"
#include "player/native/render_command.h"
#include "player/native/step_command.h"

namespace {

const char kUsage[] =
    "usage: slideplayer COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  step   render one transition step of an effect from two photos (JPEG, PNG or BMP)\n"
    "         into a PNG (slideplayer step --help for its options)\n"
    "  play   play a built screen saver (.scr) in a window, full screen or in the window\n"
    "         of a screen-saver host (slideplayer play --help)\n"
    "  render play a built screen saver (.scr) on a virtual clock and write every frame\n"
    "         as a PNG, or film it as a video (slideplayer render --help)\n"
    "  help [COMMAND]\n"
    "         show this text, or the help of COMMAND\n"
    "\n"
    "--version prints the version. Exit status: 0 done, 1 failed, 2 usage error.\n";

const char kHint[] = "usage: slideplayer play|render|step|help ...  ('slideplayer help' for more)\n";

// Expects `args` without the command word and returns the process's exit status. Only render is
// told whether stderr is a terminal: its progress bar redraws one line with carriage returns,
// which would clutter a redirected log.
int Run(const std::string& command, const std::vector<std::string>& args) {
    if (command == "play") return slide::native::RunPlay(args, std::cout, std::cerr);
    if (command == "render") return slide::native::RunRender(args, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
    if (command == "step") return slide::native::RunStep(args, std::cout, std::cerr);
    std::cerr << "slideplayer: unknown command '" << command << "'\n" << kHint;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = args[0];
    // Counts only when it stands alone: `--version x` goes on to Run, which refuses it as an
    // unknown command with status 2.
    if (command == "--version" && args.size() == 1) {
        std::cout << "slideplayer " << SLIDE_VERSION << "\n";
        return 0;
    }
    if (command == "help" || command == "--help" || command == "-h") {
        // Help that was asked for goes to stdout with status 0, while the same text after an empty
        // command line goes to stderr with status 2.
        if (args.size() == 1 || (args.size() == 2 && args[1] == "help")) {
            std::cout << kUsage;
            return 0;
        }
        if (args.size() > 2) {
            std::cerr << "slideplayer help: it takes one COMMAND at most\n" << kHint;
            return 2;
        }
        // Exactly one word follows `help` here, since the tests above have returned for none and
        // for more than one.
        if (args[1] != "play" && args[1] != "render" && args[1] != "step") {
            std::cerr << "slideplayer help: there is no command '" << args[1] << "'\n" << kHint;
            return 2;
        }
        // `help step` becomes `step --help`, so each command keeps its own help text.
        return Run(args[1], {"--help"});
    }
    // `command` is a copy, so it stays valid once the first element is erased.
    args.erase(args.begin());
    return Run(command, args);
}
