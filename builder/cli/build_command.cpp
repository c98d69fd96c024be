/*
 * Carries out the build command: turns its arguments into a BuildRequest, collects and orders the
 * photos, and passes the request to RunBuild together with the Linux imaging and file ports.
 * RunBuildCommand goes straight through these stages and leaves at the first one that fails.
 * Surroundings such as the home folder, display size and core count reach it through a
 * BuildEnvironment, which CurrentEnvironment fills from the running system. A signal handler and
 * the running build share one global, gStopSignal, through SignalStop. The path of the finished
 * file goes to out, while problems and progress go to err.
 */
#include "builder/cli/build_command.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <thread>

#include "builder/app/build_pipeline.h"
#include "builder/cli/display_size.h"
#include "builder/cli/photo_collector.h"
#include "builder/cli/photo_order.h"
#include "builder/cli/player_template.h"
#include "imaging/linux_imaging_backend.h"
#include "core/payload_reader.h"
#include "core/effect_names.h"
#include "posix/regular_file.h"

namespace slide::cli {

namespace fs = std::filesystem;
using namespace slide::builder;

// Printed to out by --help. The limits and defaults are written out by hand, so a change to the
// checks or defaults in RunBuildCommand has to be made here too.
const char kBuildUsage[] =
    "usage: slidesmith build --name NAME [--seconds 1..10] [--size WxH] [--out DIR]\n"
    "                        [--player FILE] [--effects LIST] [--order sequential|random]\n"
    "                        [--recursive] [--sort name|date|given | --shuffle [--seed N]]\n"
    "                        [--jobs N] [--quiet] PHOTO|FOLDER...\n"
    "\n"
    "Fits every PHOTO (JPEG, PNG or BMP) to the frame size, centred on black, and writes\n"
    "NAME.scr, a Windows screen saver that shows each photo for the given seconds. A FOLDER\n"
    "gives the JPEG, PNG and BMP files in it (known by their content; names beginning with a\n"
    "dot are left out) in natural name order, img2 before img10; photos given one by one keep\n"
    "their place on the command line.\n"
    "  --name NAME      the screen saver's name (also its file name)\n"
    "  --seconds N      seconds per photo, 1 to 10 (default 5)\n"
    "  --size WxH       frame size (default: the display's size, else 1920x1080)\n"
    "  --out DIR        output folder (default: <documents>/Velkar ScreenSaver Builder/\n"
    "                   Screen Saver/)\n"
    "  --player FILE    the Windows player program to use instead of the built-in one\n"
    "  --effects LIST   the transition effects, played in this order or at random:\n"
    "                   numbers 1 to 37 separated by commas, ranges such as 20-26, or\n"
    "                   'all' (default 5, the cross-fade; 'slidesmith help effects'\n"
    "                   lists them by name)\n"
    "  --order ORDER    the order of the effects, not of the photos: 'sequential'\n"
    "                   (default) as in the list; 'random': each transition takes one of\n"
    "                   them at random\n"
    "  -r, --recursive  take the photos of the sub-folders of each FOLDER too, each\n"
    "                   sub-folder in its place in name order (a folder reached again\n"
    "                   through a symbolic link is walked once)\n"
    "  --sort KEY       the order of the photos: 'given' (default) as described above;\n"
    "                   'name': all of them by file name in natural order; 'date': by the\n"
    "                   time each was taken (Exif DateTimeOriginal, else the file's\n"
    "                   modification time), earliest first\n"
    "  --shuffle        the photos in a random order; --seed N (0 to 4294967295) gives the\n"
    "                   same order again (without it one is drawn and said)\n"
    "  --jobs N         photos fitted and encoded at the same time, 1 to 256 (default:\n"
    "                   the number of cores); the file is the same for any number\n"
    "  --quiet          print only the path of the screen saver (and what went wrong)\n"
    "Photos that no longer exist or cannot be decoded are skipped and reported; a pattern\n"
    "that matched nothing says so. Ctrl-C stops the build before its next photo and removes\n"
    "what it wrote.\n"
    "Exit status: 0 built, 1 not built (refused or failed), 2 usage error, 128 + the signal\n"
    "when stopped.\n";

// The short form that follows each usage error on err.
const char kBuildHint[] =
    "usage: slidesmith build --name NAME [OPTION]... PHOTO|FOLDER...  ('slidesmith help build' for more)\n";

namespace {

// A decimal effect number of at most 9 digits, without sign.
bool ParseEffectNumber(const std::string& text, int32_t& number) {
    // Nine digits stay below the 32-bit limit (999999999 against 2147483647), so the conversion
    // can neither throw nor lose digits.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    number = static_cast<int32_t>(std::stol(text));
    return true;
}

}  // namespace

// Reads comma-separated numbers and ranges: "5,20-22" gives 5, 20, 21, 22. Order and repetitions
// are kept as written. After a false return, effects may still hold the items read before the bad
// one, so it counts only together with true.
bool ParseEffectList(const std::string& text, std::vector<int32_t>& effects, std::string& error) {
    effects.clear();
    const std::string range = std::to_string(kFirstEffect) + " to " + std::to_string(kLastEffect);
    // Accepted only as the whole text; in "all,5" the word is parsed as a number and refused.
    if (text == "all") {
        for (int32_t e = kFirstEffect; e <= kLastEffect; ++e) effects.push_back(e);
        return true;
    }
    if (text.empty()) {
        error = "--effects needs at least one effect number (" + range + ") or 'all'";
        return false;
    }
    // Bounded by the length of the text: every item adds at most 37 entries.
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // After a trailing comma start equals the length of the text. substr then returns an empty
        // string instead of throwing, and the empty entry is reported.
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty()) {
            error = "--effects has an empty entry in '" + text + "'";
            return false;
        }
        int32_t first = 0, last = 0;
        // Splits at the first dash. "-5" leaves an empty first number and "1-2-3" leaves "2-3" as
        // the second, and ParseEffectNumber refuses both.
        const size_t dash = item.find('-');
        bool parsed = false;
        if (dash == std::string::npos) {
            parsed = ParseEffectNumber(item, first);
            // A single number is treated as a range of one, so the checks and the loop below serve
            // both forms.
            last = first;
        } else {
            parsed = ParseEffectNumber(item.substr(0, dash), first) &&
                     ParseEffectNumber(item.substr(dash + 1), last);
        }
        if (!parsed) {
            error = "--effects: '" + item + "' is neither an effect number (" + range +
                    ") nor a range such as 20-26";
            return false;
        }
        // Both ends are checked before the range is expanded; otherwise "1-999999999" would fill
        // the list with a billion entries.
        for (int32_t e : {first, last}) {
            if (e < kFirstEffect || e > kLastEffect) {
                error = "--effects: there is no effect " + std::to_string(e) + "; the effects are " + range;
                return false;
            }
        }
        if (first > last) {
            error = "--effects: the range '" + item + "' runs backwards; write " + std::to_string(last) +
                    "-" + std::to_string(first);
            return false;
        }
        for (int32_t e = first; e <= last; ++e) effects.push_back(e);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// Unset variables leave their strings empty, since building a std::string from the null pointer of
// getenv is not allowed.
BuildEnvironment CurrentEnvironment() {
    BuildEnvironment env;
    if (const char* h = std::getenv("HOME")) env.home = h;
    if (const char* x = std::getenv("XDG_CONFIG_HOME")) env.xdgConfigHome = x;
    std::error_code ec;
    std::string temp = fs::temp_directory_path(ec).string();
    // The error_code overload reports failure through ec instead of throwing, and /tmp takes its
    // place. The folder is stored with a closing slash either way.
    if (ec || temp.empty()) temp = "/tmp";
    if (temp.back() != '/') temp += '/';
    env.tempFolder = temp;
    // Stored as a function, not called here: the display is asked only when no --size was given.
    env.displaySize = PrimaryDisplaySize;
    // Asks about standard error, because that is where the bar is drawn.
    env.progressBar = isatty(STDERR_FILENO) != 0;
    // hardware_concurrency returns 0 when the number is unknown. The 0 is passed on and
    // RunBuildCommand deals with it.
    env.cores = static_cast<int32_t>(std::min<unsigned>(std::thread::hardware_concurrency(), INT32_MAX));
    env.player = BuiltInPlayer();
    return env;
}

// Takes the first usable XDG_DOCUMENTS_DIR line of user-dirs.dirs. With home /home/u, the value
// "$HOME/Dokumente" becomes /home/u/Dokumente. A file that cannot be opened yields no lines, so
// the result is then the Documents folder under home.
std::string DocumentsFolder(const BuildEnvironment& env) {
    const std::string config = !env.xdgConfigHome.empty() ? env.xdgConfigHome : env.home + "/.config";
    std::ifstream dirs(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(dirs, line)) {
        const std::string key = "XDG_DOCUMENTS_DIR=";
        // The key must stand at the very start of the line, so commented-out entries are passed
        // over.
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // $HOME is replaced only at the beginning of the value; other variables are not expanded.
        if (value.compare(0, 5, "$HOME") == 0) value = env.home + value.substr(5);
        // A value that is the home folder itself means "no documents folder".
        while (value.size() > 1 && value.back() == '/') value.pop_back();
        // A relative or empty value is passed over and the search goes on with the next line.
        if (!value.empty() && value.front() == '/' && value != env.home) return value;
    }
    return env.home + "/Documents";
}

namespace {

// A signal handler is a plain function without an object, so the number has to be global. volatile
// sig_atomic_t is the type that a handler may write and the interrupted code may read. Zero means
// that no signal has come.
volatile sig_atomic_t gStopSignal = 0;
void NoteStopSignal(int signal) { gStopSignal = signal; }

// Ctrl-C or a request to terminate stops the build before its next photo instead of ending
// the program in the middle of a file; the handlers before are back when this goes.
class SignalStop final : public StopRequest {
public:
    SignalStop() {
        // Cleared before the handlers are installed; the other way round, a signal arriving in
        // between would be wiped out.
        gStopSignal = 0;
        struct sigaction action {};
        // The rest of the structure is zero, so SA_RESTART is not set, and a system call that can
        // be interrupted returns early when the signal comes.
        action.sa_handler = NoteStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previousInt_);
        sigaction(SIGTERM, &action, &previousTerm_);
    }
    ~SignalStop() override {
        sigaction(SIGINT, &previousInt_, nullptr);
        sigaction(SIGTERM, &previousTerm_, nullptr);
    }
    // The number stays set after the question, so every later call answers true as well and
    // Signal() can still supply it for the exit status.
    bool TestAndReset() override { return gStopSignal != 0; }
    int Signal() const { return gStopSignal; }

private:
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

// On a terminal one bar, redrawn in place, that stays where the build got to (the pipeline's
// closing return to 0 is the window's way to clear its bar); otherwise plain progress lines.
class TerminalProgress final : public BuildProgress {
public:
    // Keeps only a reference to the stream, which must outlive this object.
    TerminalProgress(std::ostream& err, bool bar) : err_(err), bar_(bar) {}
    void SetProgress(int32_t percent) override {
        if (percent <= 0) return;
        if (bar_) {
            Draw(percent);
        } else {
            err_ << "progress: " << percent << "%\n";
        }
    }
    // Ends the bar's line; a build that was made shows 100%.
    void Finish(bool built) {
        if (!bar_) return;
        // Skipped when the bar already stands at 100, so it is not drawn twice.
        if (built && shown_ != 100) Draw(100);
        // No line break when no bar was drawn. Otherwise the messages that follow would start on
        // the bar's own line.
        if (shown_ >= 0) err_ << "\n";
    }

private:
    // Needs a percentage of at most 100, since more would make the count of spaces negative. 55
    // gives 55 * 40 / 100 = 22 marks and 18 spaces.
    void Draw(int32_t percent) {
        constexpr int kWidth = 40;
        const int filled = percent * kWidth / 100;
        // The carriage return goes back to the start of the line to overwrite the bar, and the
        // flush is needed because no line break follows to show it.
        err_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] " << percent
             << "%" << std::flush;
        shown_ = percent;
    }

    std::ostream& err_;
    bool bar_;
    int32_t shown_ = -1;  // the percentage on the bar; -1 before it is first drawn
};

// Accepts plain digits only, within low and high inclusive. On false the value is left untouched.
bool ParseInt(const std::string& text, int64_t low, int64_t high, int32_t& value) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const int64_t v = std::stoll(text);
    if (v < low || v > high) return false;
    value = static_cast<int32_t>(v);
    return true;
}

// A seed for --shuffle: 0 to 4294967295, decimal, without sign.
bool ParseSeed(const std::string& text, uint32_t& seed) {
    // Ten digits, because 4294967295 has ten. The largest ten-digit number still fits 64 bits, so
    // the comparison below is made before anything is cut off.
    if (text.empty() || text.size() > 10) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const uint64_t v = std::stoull(text);
    if (v > UINT32_MAX) return false;
    seed = static_cast<uint32_t>(v);
    return true;
}

// Every folder from the first missing one down to `folder`, outermost first.
std::vector<std::string> MissingFolders(const std::string& folder) {
    // For /a/b/c/ with only /a present the result is /a/b/ and /a/b/c/. The walk goes upwards, and
    // inserting at the front puts each parent before its child, as needed to create them one after
    // the other.
    std::vector<std::string> missing;
    fs::path p = fs::path(folder).lexically_normal();
    // A path that ends in a slash has an empty last part; without this step the same folder would
    // be listed twice.
    if (!p.has_filename()) p = p.parent_path();
    std::error_code ec;
    // A relative path runs out of parents and becomes empty, while an absolute one ends at the
    // root; both stop the walk.
    while (!p.empty() && !fs::exists(p, ec) && p != p.root_path()) {
        missing.insert(missing.begin(), p.string() + "/");
        p = p.parent_path();
    }
    return missing;
}

}  // namespace

// Options and photos may be mixed in any order. An option given twice counts with its last value,
// as each one overwrites its variable and ParseEffectList clears the list first. --help ends the
// command as soon as it is reached, without looking at what follows.
int RunBuildCommand(const std::vector<std::string>& args, const BuildEnvironment& env,
                    std::ostream& out, std::ostream& err) {
    std::string name;
    // A width of 0 means that --size was not given. The option itself accepts nothing below 1, so
    // the two cannot be confused.
    int32_t seconds = 5, width = 0, height = 0;
    std::string outDir, playerPath;
    std::vector<std::string> photos;
    std::vector<int32_t> effects;  // empty: the cross-fade for every photo
    std::string order = "sequential";
    bool quiet = false, named = false, recursive = false, shuffle = false;
    std::string sort;  // empty: not given
    std::optional<uint32_t> seed;
    // The clamp turns an unknown count into one job and caps a large one at kMaxJobs; --jobs
    // replaces the result.
    int32_t jobs = std::clamp(env.cores, 1, kMaxJobs);  // 0: the number of cores is unknown
    // Returns the exit status for a usage error, so that a check can report and leave in one
    // statement.
    auto usage = [&](const std::string& problem) {
        err << "slidesmith build: " << problem << "\n" << kBuildHint;
        return 2;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like, even one that begins with a dash, and
        // moves i past it so that the loop does not read it again. False when the option is the
        // last argument.
        auto value = [&](std::string& target) {
            if (i + 1 >= args.size()) return false;
            target = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            out << kBuildUsage;
            return 0;
        } else if (a == "--") {
            // Everything after -- is a photo or folder, which allows names that begin with a dash.
            photos.insert(photos.end(), args.begin() + static_cast<ptrdiff_t>(i) + 1, args.end());
            break;
        } else if (a == "--name") {
            if (!value(name) || name.empty()) return usage("--name needs a value");
            named = true;
        } else if (a == "--seconds") {
            if (!value(v) || !ParseInt(v, 1, 10, seconds)) {
                return usage("--seconds needs a whole number from 1 to 10");
            }
        } else if (a == "--size") {
            // A missing value is treated like a missing x, so both give the same message. In
            // "1x2x3" the second part is "2x3", which ParseInt refuses.
            const size_t x = (value(v) ? v.find('x') : std::string::npos);
            if (x == std::string::npos || !ParseInt(v.substr(0, x), 1, kMaxFrameSide, width) ||
                !ParseInt(v.substr(x + 1), 1, kMaxFrameSide, height)) {
                return usage("--size needs WIDTHxHEIGHT, each from 1 to " + std::to_string(kMaxFrameSide));
            }
        } else if (a == "--out") {
            if (!value(outDir) || outDir.empty()) return usage("--out needs a folder");
        } else if (a == "--player") {
            if (!value(playerPath)) return usage("--player needs a file");
        } else if (a == "--effects") {
            if (!value(v)) return usage("--effects needs a list of effect numbers");
            std::string problem;
            if (!ParseEffectList(v, effects, problem)) return usage(problem);
        } else if (a == "--order") {
            if (!value(order) || (order != "sequential" && order != "random")) {
                return usage("--order needs 'sequential' or 'random', not '" + order + "'");
            }
        } else if (a == "--jobs") {
            if (!value(v) || !ParseInt(v, 1, kMaxJobs, jobs)) {
                return usage("--jobs needs a whole number from 1 to " + std::to_string(kMaxJobs));
            }
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a == "--recursive" || a == "-r") {
            recursive = true;
        } else if (a == "--sort") {
            if (!value(sort) || (sort != "name" && sort != "date" && sort != "given")) {
                return usage("--sort needs 'name', 'date' or 'given', not '" + sort + "'");
            }
        } else if (a == "--shuffle") {
            shuffle = true;
        } else if (a == "--seed") {
            uint32_t n = 0;
            if (!value(v) || !ParseSeed(v, n)) return usage("--seed needs a whole number from 0 to 4294967295");
            seed = n;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage("unknown option " + a);
        } else {
            // A lone "-" also ends up here and is taken as a path.
            photos.push_back(a);
        }
    }

    // Checked only after the whole command line has been read, so that the order of the options
    // does not matter.
    if (!named) return usage("--name NAME is missing: the screen saver needs a name");
    if (photos.empty()) return usage("no PHOTO given");
    // sort is empty only when the option was not given, so even "--sort given" clashes with
    // --shuffle.
    if (shuffle && !sort.empty()) return usage("--sort and --shuffle exclude each other");
    if (seed && !shuffle) return usage("--seed goes with --shuffle");

    // The length limit passed here is what allows the result of MakePhotoEntry below to go
    // unchecked.
    CollectedPhotos collected = CollectPhotos(photos, recursive, kPathBytes - 1);
    // Problems are printed even with --quiet; notes are not.
    for (const std::string& problem : collected.problems) err << "slidesmith build: " << problem << "\n";
    if (!quiet) {
        for (const std::string& note : collected.notes) err << "slidesmith build: " << note << "\n";
    }
    if (collected.photos.empty()) {
        err << "slidesmith build: no photo to build from\n";
        return 1;
    }
    // With "given" or without --sort the photos stay in the order in which they were collected.
    if (sort == "name") SortByName(collected.photos);
    if (sort == "date") SortByTime(collected.photos, PhotoTakenTime);
    if (shuffle) {
        // Drawn here and not inside Shuffle, so that the number can be printed and the same order
        // asked for again with --seed.
        if (!seed) seed = std::random_device{}();
        Shuffle(collected.photos, *seed);
        if (!quiet) err << "slidesmith build: the photos are shuffled with --seed " << *seed << "\n";
    }

    BuildRequest request;
    request.nameText = name;
    for (const std::string& path : collected.photos) {
        PhotoEntry entry;
        MakePhotoEntry(path, entry);  // fits: longer paths were left out
        request.photos.push_back(entry);
    }
    request.playSeconds = seconds;
    request.effectNumbers = effects;
    request.orderMode = order == "random" ? 1 : 0;
    if (width == 0) {
        // A missing function, a failed query and a size below 1 all lead to the same default. Both
        // sides are set, because the query may have filled in only one.
        if (!env.displaySize || !env.displaySize(width, height) || width < 1 || height < 1) {
            width = 1920;
            height = 1080;
        }
    }
    request.frameWidth = width;
    request.frameHeight = height;
    if (outDir.empty()) {
        const std::string documents = DocumentsFolder(env);
        const std::string product = documents + "/Velkar ScreenSaver Builder/";
        request.outputFolder = product + "Screen Saver/";
    } else {
        // Both branches leave a folder that ends in exactly the slash the default path has; outDir
        // cannot be empty here, so back() has a character to read.
        request.outputFolder = outDir.back() == '/' ? outDir : outDir + "/";
    }
    // The folders are only listed here; creating them is left to the build, which receives the
    // list in the request.
    request.foldersToCreate = MissingFolders(request.outputFolder);
    request.tempFolder = env.tempFolder;
    request.maxPathLength = 4095;  // PATH_MAX without its zero byte
    request.maxNameBytes = kMaxNameBytes;
    request.pauses = {0, 0};
    request.jobs = jobs;

    // A copy, because env is const and the bytes are moved into the player template later. A file
    // given with --player replaces the built-in program completely.
    std::vector<uint8_t> playerBytes = env.player;
    if (!playerPath.empty()) {
        std::string problem;
        // The problem text is worded to follow the path, so it completes the sentence printed
        // below.
        if (!ReadRegularFile(playerPath, playerBytes, problem)) {
            err << "slidesmith build: the player program " << playerPath << " " << problem << "\n";
            return 1;
        }
        if (playerBytes.empty()) {
            err << "slidesmith build: the player program " << playerPath << " is empty\n";
            return 1;
        }
    }
    // Refusals about the request come first; a missing player only matters for a real build.
    const bool refused = request.photos.empty() || request.nameText.empty() ||
                         !CheckSaverName(request.nameText, request.outputFolder, request.maxPathLength,
                                        request.maxNameBytes).empty();
    // A request that will be refused goes on to RunBuild even without a player, so the user is
    // told about the name instead of the player.
    if (playerBytes.empty() && !refused) {
        err << "slidesmith build: this slidesmith was built without the Windows player "
               "(slideplayer.scr); build the win32 preset first and rebuild, or pass --player FILE\n";
        return 1;
    }

    LinuxImagingBackend imaging;
    StdFileSystem files;
    // playerBytes is moved from here on, so the checks that need its contents stand above this
    // line.
    BytesPlayerTemplate player(std::move(playerBytes));
    ThreadSleeper sleeper;
    TerminalProgress progress(err, env.progressBar);
    // Created only now, so until this point Ctrl-C has the effect it had before the command began.
    // The object lives until the function returns, which keeps Signal() available for the exit
    // status.
    SignalStop stop;
    // With --quiet the build gets a null progress pointer and nothing is ever drawn.
    BuildPorts ports{imaging, files, player, sleeper, quiet ? nullptr : &progress, &stop, nullptr};
    BusyFlag busy;
    const BuildResult result = RunBuild(request, ports, busy);
    // Comes before the messages below, so that they begin on a line of their own.
    if (!quiet) progress.Finish(result.outcome == BuildOutcome::Built);
    if (result.outcome == BuildOutcome::Stopped) {
        // The working file is this build's own (created new); nothing of the build stays. It is
        // closed by now, so another build may have taken its name meanwhile: only our leftover
        // goes.
        if (!result.workingPath.empty()) {
            // The leftover is recognised by the header written for this very name; a file at that
            // path that does not begin with it is not taken for ours.
            files.RemoveLeftover(result.workingPath,
                                 [&](ReadableFile& f) { return BeginsWithWorkingHeader(f, request.nameText); });
        }
        err << "slidesmith build: stopped; " << result.resultPath << " was not written\n";
        // SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143, the values a shell reports for a
        // program ended by these signals.
        return 128 + stop.Signal();
    }

    // Listed before the outcome is looked at, so a failed build also names the photos it skipped,
    // and --quiet does not hide them.
    for (const SkippedPhoto& s : result.skipped) {
        err << "skipped " << s.path << ": " << s.reason << "\n";
    }
    if (result.outcome != BuildOutcome::Built) {
        err << "slidesmith build: " << result.message << "\n";
        return 1;
    }
    // The only line a finished build writes to out, so a script can capture the path while the
    // summary goes to err.
    out << result.resultPath << "\n";
    if (quiet) return 0;
    err << "built " << result.resultPath << ": " << result.recordsWritten << " of "
        << request.photos.size() << " photos at " << width << " x " << height << ", " << seconds
        << " s each, " << result.workers << (result.workers == 1 ? " photo" : " photos") << " at a time\n";
    return 0;
}

}  // namespace slide::cli
