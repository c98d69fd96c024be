#pragma once
// `slidesmith build`: builds a Windows screen saver from photos on the command line.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace slide::cli {

// What the command needs from its surroundings, so tests can set it.
struct BuildEnvironment {
    std::string home;           // $HOME
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME, empty when unset
    std::string tempFolder;     // ends with '/'
    // The primary display's size; false when no display is available.
    std::function<bool(int32_t&, int32_t&)> displaySize;
    bool progressBar = false;  // stderr is a terminal
    std::vector<uint8_t> player;  // the Windows player program built in; empty when missing
    int32_t cores = 1;            // the default number of build workers
};

// The most build workers --jobs takes.
inline constexpr int32_t kMaxJobs = 256;

BuildEnvironment CurrentEnvironment();

// The user's documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs, else ~/Documents.
std::string DocumentsFolder(const BuildEnvironment& env);

// Runs `slidesmith build ARGS...` (ARGS without the word "build"). 0 when built, 1 when the
// build failed or was refused, 2 for a usage error, 128 + the signal when SIGINT or SIGTERM
// stopped it (then nothing of the build is left).
int RunBuildCommand(const std::vector<std::string>& args, const BuildEnvironment& env,
                    std::ostream& out, std::ostream& err);

extern const char kBuildUsage[];
// The one line under a usage error.
extern const char kBuildHint[];

// The --effects list: numbers 1 to 37 separated by commas, ranges FIRST-LAST, or "all"
// (1 to 37). False with a one-line `error` for an empty list or entry, a number outside 1 to
// 37, a backward range or anything else.
bool ParseEffectList(const std::string& text, std::vector<int32_t>& effects, std::string& error);

}  // namespace slide::cli
