// slidesmith: builds Windows photo screen savers from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "builder/cli/build_command.h"
#include "builder/cli/extract_command.h"
#include "builder/cli/inspect_command.h"
#include "core/effect_names.h"

namespace {

// Goes to stdout when help is asked for, and to stderr with status 2 when slidesmith is run
// without arguments.
const char kUsage[] =
    "usage: slidesmith COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  build --name NAME [OPTION]... PHOTO|FOLDER...\n"
    "                 build NAME.scr, a Windows screen saver showing the photos\n"
    "                 (JPEG, PNG, BMP); 'slidesmith help build' for the options\n"
    "  inspect FILE   print the payload of a built screen saver: effect list, counts,\n"
    "                 frame size, order mode, play time, name, and every stored photo\n"
    "                 with its size and format. Exits 0 for a usable payload, 1 otherwise.\n"
    "  extract FILE --out DIR\n"
    "                 write every photo stored in a built screen saver into DIR as\n"
    "                 photo_000.jpg, photo_001.png, ... ('slidesmith help extract')\n"
  "  help [COMMAND] show this text, or the help of COMMAND\n"
    "  help effects   list the transition effects by number and name\n"
    "\n"
    "--version prints the version. Exit status: 0 done, 1 failed, 2 usage error.\n";

const char kHint[] = "usage: slidesmith build|inspect|extract|help ...  ('slidesmith help' for more)\n";

const char kInspectUsage[] =
    "usage: slidesmith inspect FILE\n"
    "\n"
    "Reads FILE as the player does and prints its payload header and\n"
    "records. Exits 0 for a usable payload; 1 with one line on stderr\n"
    "when the file has none or it is damaged; 2 for a usage error.\n";

const char kInspectHint[] = "usage: slidesmith inspect FILE  ('slidesmith help inspect' for more)\n";

// The effects --effects takes, one a line: number and name.
std::string EffectList() {
    std::string text = "the transition effects (slidesmith build --effects LIST):\n";
    for (int32_t number = slide::kFirstEffect; number <= slide::kLastEffect; ++number) {
        // The padding is one space wider below 10, so one-digit and two-digit numbers end in the
        // same column: "   9" above "  10".
        text += (number < 10 ? "   " : "  ") + std::to_string(number) + "  " + slide::EffectName(number) + "\n";
    }
    return text;
}

// The help of `topic` (empty: the whole program), or nullptr for no such command.
const char* HelpText(const std::string& topic) {
    // Static because the caller gets a pointer into this string, which must outlive the call. It
    // is built once, on the first request for any topic.
    static const std::string effects = EffectList();
    if (topic == "effects") return effects.c_str();
    if (topic.empty()) return kUsage;
    if (topic == "build") return slide::cli::kBuildUsage;
    if (topic == "inspect") return kInspectUsage;
    if (topic == "extract") return slide::cli::kExtractUsage;
    if (topic == "help") return kUsage;
    // The caller has to test for this before printing; main turns it into a usage error that names
    // the topic.
    return nullptr;
}

// `who` is the program, or the program and the command, that reports `problem`.
int UsageError(const std::string& who, const std::string& problem, const char* hint) {
    // Problems go to stderr so that stdout holds only wanted output. The returned 2 is the exit
    // status, so callers can report and leave in one statement.
    std::cerr << who << ": " << problem << "\n" << hint;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Drops the program name: args[0] is the command and args[1] its first argument.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = args[0];
    // Only counts when it stands alone. With anything after it, no branch below matches either,
    // and it ends as an unknown command.
    if (command == "--version" && args.size() == 1) {
        std::cout << "slidesmith " << SLIDE_VERSION << "\n";
        return 0;
    }
    if (command == "help" || command == "--help" || command == "-h") {
        if (args.size() > 2) return UsageError("slidesmith help", "it takes one COMMAND at most", kHint);
        // No topic becomes the empty string, for which HelpText gives the general usage.
        const char* text = HelpText(args.size() == 2 ? args[1] : "");
        if (!text) return UsageError("slidesmith help", "there is no command '" + args[1] + "'", kHint);
        std::cout << text;
        return 0;
    }
    if (command == "build") {
        // The command gets what follows its own name, and its return value becomes the exit
        // status. The streams are handed in, so main decides where the output goes.
        return slide::cli::RunBuildCommand({args.begin() + 1, args.end()},
                                           slide::cli::CurrentEnvironment(), std::cout, std::cerr);
    }
    if (command == "extract") {
        return slide::cli::RunExtractCommand({args.begin() + 1, args.end()}, std::cout, std::cerr);
    }
    if (command == "inspect") {
        // Help is recognised only as the sole argument; `inspect --help x` is reported below as
        // having the unexpected argument x.
        if (args.size() == 2 && (args[1] == "--help" || args[1] == "-h")) {
            std::cout << kInspectUsage;
            return 0;
        }
        if (args.size() == 1) return UsageError("slidesmith inspect", "missing FILE", kInspectHint);
        if (args.size() > 2) return UsageError("slidesmith inspect", "unexpected argument " + args[2], kInspectHint);
        // A lone "-" is not an option and is passed on as FILE. A file whose name does begin with
        // a dash can be given as ./-name.
        if (args[1].size() > 1 && args[1][0] == '-') {
            return UsageError("slidesmith inspect", "unknown option " + args[1], kInspectHint);
        }
        return slide::cli::RunInspect(args[1], std::cout, std::cerr);
    }
    return UsageError("slidesmith", "unknown command '" + command + "'", kHint);
}
