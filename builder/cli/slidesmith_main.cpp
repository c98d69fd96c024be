// slidesmith: builds Windows photo screen savers from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "builder/cli/build_command.h"
#include "builder/cli/extract_command.h"
#include "builder/cli/inspect_command.h"

namespace {

const char kUsage[] =
    "usage: slidesmith COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  build --name NAME [--seconds 1..10] [--size WxH] [--out DIR] PHOTO...\n"
    "                 build NAME.scr, a Windows screen saver showing the photos\n"
    "                 (JPEG, PNG, BMP); 'slidesmith build --help' for details\n"
    "  inspect FILE   print the payload of a built screen saver: effect list, counts,\n"
    "                 frame size, order mode, play time, name, and every stored photo\n"
    "                 with its size and format. Exits 0 for a usable payload, 1 otherwise.\n"
    "  extract FILE --out DIR\n"
    "                 write every photo stored in a built screen saver into DIR as\n"
    "                 photo_000.jpg, photo_001.png, ... ('slidesmith extract --help')\n"
    "  help           show this text\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        (args.empty() ? std::cerr : std::cout) << kUsage;
        return args.empty() ? 2 : 0;
    }
    const std::string command = args[0];
    if (command == "build") {
        return slide::cli::RunBuildCommand({args.begin() + 1, args.end()},
                                           slide::cli::CurrentEnvironment(), std::cout, std::cerr);
    }
    if (command == "extract") {
        return slide::cli::RunExtractCommand({args.begin() + 1, args.end()}, std::cout, std::cerr);
    }
    if (command == "inspect") {
        if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
            std::cout << "usage: slidesmith inspect FILE\n\n"
                         "Reads FILE as the player does and prints its payload header and\n"
                         "records. Exits 0 for a usable payload; 1 with one line on stderr\n"
                         "when the file has none or it is damaged.\n";
            return 0;
        }
        if (args.size() != 2) {
            std::cerr << "usage: slidesmith inspect FILE\n";
            return 2;
        }
        return slide::cli::RunInspect(args[1], std::cout, std::cerr);
    }
    std::cerr << "slidesmith: unknown command '" << command << "'\n\n" << kUsage;
    return 2;
}
