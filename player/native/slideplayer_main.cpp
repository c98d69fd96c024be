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
    "  step   render one transition step of an effect from two PNG photos into a PNG\n"
    "         (slideplayer step --help for its options)\n"
    "  play   play a built screen saver (.scr) in a window or full screen\n"
    "         (slideplayer play --help)\n"
    "  render play a built screen saver (.scr) on a virtual clock and write every frame\n"
    "         as a PNG (slideplayer render --help)\n"
    "  help   show this text\n"
    "\n"
    "--version prints the version. Exit status: 0 done, 1 failed, 2 usage error.\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        (args.empty() ? std::cerr : std::cout) << kUsage;
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    if (command == "--version" && args.size() == 1) {
        std::cout << "slideplayer " << SLIDE_VERSION << "\n";
        return 0;
    }
    args.erase(args.begin());
    if (command == "play") return slide::native::RunPlay(args, std::cout, std::cerr);
    if (command == "render") return slide::native::RunRender(args, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
    if (command == "step") return slide::native::RunStep(args, std::cout, std::cerr);
    std::cerr << "slideplayer: unknown command '" << command << "'\n"
              << "usage: slideplayer play|render|step|help ...  ('slideplayer help' for more)\n";
    return 2;
}
