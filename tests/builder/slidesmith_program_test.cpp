#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "builder/cli/inspect_command.h"
#include "core/payload_format.h"
#include "core/payload_reader.h"
#include "core/record_cursor.h"
#include "core/effect_names.h"
#include "tests/builder/build_test_util.h"

namespace slide::cli {
namespace {

using namespace slide::builder::testing_util;

// Runs the real slidesmith program; returns its exit status.
int RunProgram(const std::string& arguments, const fs::path& log) {
    const std::string command = std::string("'") + SLIDESMITH_PROGRAM + "' " + arguments + " >'" + log.string() +
                                "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

TEST(SlidesmithProgram, BuildsAScreenSaverAndExitsNonZeroOnBadInput) {
    TempFolder root;
    const std::string photo = WritePhoto(root.Sub("pics") + "one.jpg", 64, 48, 1);
    const std::string player = (root.Path() / "player.exe").string();
    WriteBytes(player, FakePlayer(2048));
    const std::string out = (root.Path() / "out").string();
    const fs::path log = root.Path() / "log.txt";

    ASSERT_EQ(RunProgram("build --name 'My Show' --size 120x90 --seconds 2 --out " + Quote(out) + " --player " +
                             Quote(player) + " " + Quote(photo),
                         log),
              0)
        << std::string(ReadBytes(log).begin(), ReadBytes(log).end());
    const std::vector<uint8_t> file = ReadBytes(out + "/My Show.scr");
    MemoryFile reader(file);
    PlayerState state;
    ASSERT_TRUE(ReadHeaderFields(reader, state).usable);
    EXPECT_EQ(state.frameWidth, 120);
    EXPECT_EQ(state.frameHeight, 90);
    EXPECT_EQ(state.playTime, 2.0);
    EXPECT_EQ(state.imageCount, 1);

    const std::pair<std::string, int> failures[] = {
        {"build --name S --out " + Quote(out) + " --player " + Quote(player) + " " +
             Quote((root.Path() / "gone.jpg").string()), 1},
        {"build --name S --seconds 0 " + Quote(photo), 2},
        {"frobnicate", 2},
    };
    for (const auto& [arguments, status] : failures) {
        EXPECT_EQ(RunProgram(arguments, log), status) << arguments;
        EXPECT_FALSE(ReadBytes(log).empty()) << arguments;  // it says why
    }
}

// Usage errors of every command: exit status 2, nothing on standard output, and on standard
// error exactly the problem on one line and the command's one-line hint under it.
TEST(SlidesmithProgram, EveryUsageErrorIsOneLineAndAHintWithStatus2) {
    TempFolder root;
    const std::string hint = "usage: slidesmith build|inspect|extract|help ...  ('slidesmith help' for more)\n";
    const std::string inspect = "usage: slidesmith inspect FILE  ('slidesmith help inspect' for more)\n";
    const std::string extract = "usage: slidesmith extract FILE --out DIR  ('slidesmith help extract' for more)\n";
    const std::string build = "usage: slidesmith build --name NAME [OPTION]... PHOTO|FOLDER...  ('slidesmith help build' for more)\n";
    const std::pair<std::string, std::string> cases[] = {
        {"frobnicate", "slidesmith: unknown command 'frobnicate'\n" + hint},
        {"--frobnicate", "slidesmith: unknown command '--frobnicate'\n" + hint},
        {"help nothing", "slidesmith help: there is no command 'nothing'\n" + hint},
        {"help build extract", "slidesmith help: it takes one COMMAND at most\n" + hint},
        {"build", "slidesmith build: --name NAME is missing: the screen saver needs a name\n" + build},
        {"build --name S", "slidesmith build: no PHOTO given\n" + build},
        {"build --name S --order sideways a.jpg", "slidesmith build: --order needs 'sequential' or 'random', not 'sideways'\n" + build},
        {"inspect", "slidesmith inspect: missing FILE\n" + inspect},
        {"inspect a.scr b.scr", "slidesmith inspect: unexpected argument b.scr\n" + inspect},
        {"inspect --all", "slidesmith inspect: unknown option --all\n" + inspect},
        {"extract", "slidesmith extract: missing FILE\n" + extract},
        {"extract a.scr", "slidesmith extract: missing --out DIR\n" + extract},
        {"extract a.scr --out", "slidesmith extract: --out needs a folder\n" + extract},
    };
    const fs::path errors = root.Path() / "errors.txt";
    for (const auto& [arguments, expected] : cases) {
        SCOPED_TRACE(arguments);
        const std::string command = std::string("'") + SLIDESMITH_PROGRAM + "' " + arguments + " >'" +
                                    (root.Path() / "out.txt").string() + "' 2>'" + errors.string() + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        const auto text = ReadBytes(errors);
        EXPECT_EQ(std::string(text.begin(), text.end()), expected);
        EXPECT_TRUE(ReadBytes(root.Path() / "out.txt").empty());
    }
}

// `help COMMAND` and `COMMAND --help` print the same text, on standard output, with status 0;
// --version names the program and its version.
TEST(SlidesmithProgram, HelpForEachCommandAndTheVersion) {
    TempFolder root;
    const fs::path log = root.Path() / "log.txt";
    auto output = [&](const std::string& arguments) {
        const std::string command = std::string("'") + SLIDESMITH_PROGRAM + "' " + arguments + " >'" + log.string() +
                                    "' 2>/dev/null";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << arguments;
        const auto text = ReadBytes(log);
        return std::string(text.begin(), text.end());
    };
    for (const std::string topic : {"build", "inspect", "extract"}) {
        SCOPED_TRACE(topic);
        const std::string help = output("help " + topic);
        EXPECT_EQ(help.rfind("usage: slidesmith " + topic, 0), 0u) << help;
        EXPECT_EQ(help, output(topic + " --help"));
    }
    EXPECT_NE(output("help build").find("--out DIR"), std::string::npos);
    EXPECT_EQ(output("help"), output("--help"));
    EXPECT_EQ(output("--version"), std::string("slidesmith ") + SLIDE_VERSION + "\n");
}

// A file in memory that counts how often it is read.
class CountingFile final : public ReadableFile {
public:
    explicit CountingFile(std::vector<uint8_t> bytes) : inner_(std::move(bytes)) {}
    uint64_t Size() const override { return inner_.Size(); }
    bool ReadAt(uint64_t offset, void* destination, size_t count) override {
        ++reads;
        return inner_.ReadAt(offset, destination, count);
    }
    uint64_t reads = 0;

private:
    MemoryFile inner_;
};

// A screen saver: the player's bytes, then a payload of these effects and records.
std::vector<uint8_t> ScreenSaver(int32_t imageCount, const std::vector<std::vector<uint8_t>>& records,
                                 const EffectList& effects = {5},
                                 const std::vector<uint8_t>& player = {'M', 'Z', 0, 0}) {
    PayloadHeader header;
    header.effectNumbers = effects;
    header.imageCount = imageCount;
    header.frameWidth = 64;
    header.frameHeight = 48;
    header.playTime = 3.0;
    header.SetSaverName("Many");
    VectorSink payload;
    PayloadWriter writer(payload);
    EXPECT_TRUE(writer.WriteHeader(header));
    for (const auto& r : records) EXPECT_TRUE(writer.WriteRecord(r));
    VectorSink file;
    EXPECT_TRUE(WriteScreenSaverFile(file, player, payload.Bytes()));
    return file.Bytes();
}

TEST(Inspect, WalksTheRecordsOnceHoweverManyThereAre) {
    for (const int32_t n : {1, 7, 1000, 32000}) {
        SCOPED_TRACE(n);
        CountingFile file(ScreenSaver(n, std::vector<std::vector<uint8_t>>(static_cast<size_t>(n))));
        std::ostringstream out, err;
        ASSERT_EQ(RunInspect(file, "many.scr", out, err), 0) << err.str();
        // The header takes a handful of reads; each record its length and its first bytes.
        EXPECT_LE(file.reads, 2 * uint64_t(n) + 20);
        const std::string text = out.str();
        EXPECT_EQ(static_cast<int32_t>(std::count(text.begin(), text.end(), '\n')), n + 9) << text.substr(0, 2000);
        std::ostringstream last;
        last << "record " << std::setw(3) << n - 1 << ": 0 bytes";
        EXPECT_NE(text.find(last.str()), std::string::npos);
        EXPECT_TRUE(err.str().empty()) << err.str();
    }
}

// What inspect says of a file: the player's size before the payload, each run of equal effects
// once up to 64 runs, and every record that is not there, the ones after a missing length too.
TEST(Inspect, SaysThePlayersSizeShortensTheEffectListAndCountsMissingRecords) {
    EffectList list = {5, 5, 5};  // one run of three, then 69 runs of one
    for (int k = 0; k < 69; ++k) list.push_back(k % 2 == 0 ? 7 : 5);
    const std::vector<uint8_t> player(1234, 0x4D);
    // Two of the five records are stored.
    const std::vector<uint8_t> saver = ScreenSaver(5, {{'B', 'M', 0, 0}, {1, 2, 3}}, list, player);
    const size_t payloadBytes = saver.size() - player.size() - 8;  // between the two lengths
    MemoryFile file(saver);
    std::ostringstream out, err;
    ASSERT_EQ(RunInspect(file, "runs.scr", out, err), 0) << err.str();
    const std::string text = out.str();

    EXPECT_NE(text.find("\nplayer:        1234 bytes\n"), std::string::npos) << text;
    const std::string five = std::string("5 ") + EffectName(5);
    const std::string seven = std::string("7 ") + EffectName(7);
    std::string effects = "\neffects:       72 [" + five + " x 3";
    for (int run = 1; run < 64; ++run) effects += ", " + (run % 2 == 1 ? seven : five);
    effects += ", ... 6 more]\n";  // runs 65 to 70, one entry each
    EXPECT_NE(text.find(effects), std::string::npos) << text;
    // Record 2's length is read from the payload's closing length: it runs past the end.
    EXPECT_NE(text.find("record   2: " + std::to_string(payloadBytes) +
                        " bytes, runs past the end of the payload\n"
                        "  record   3: missing (no record length)\n  ... and 1 more missing\n"
                        "3 record(s) unavailable: the player shows them black\n"),
              std::string::npos)
        << text;
}

TEST(RecordCursor, FindsEveryRecordWhereLocateRecordFindsIt) {
    // Records of random lengths, some of the payloads cut short or with lengths that run
    // past the end: one pass of the cursor must see exactly what a walk from the first record
    // sees for each index, up to and past the last record.
    std::mt19937 rng(11);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const size_t count = rng() % 12;
        std::vector<std::vector<uint8_t>> records;
        for (size_t i = 0; i < count; ++i) records.emplace_back(rng() % 40, static_cast<uint8_t>(i));
        std::vector<uint8_t> file = ScreenSaver(static_cast<int32_t>(count) + 1, records,
                                               EffectList(1 + rng() % 3, 5));
        const size_t entries = LoadU32(file.data() + 8);
        switch (trial % 4) {
            case 1:  // a record length that runs past the end
                if (count > 0) {
                    size_t at = 8 + 4 + 288 + 4 * entries;
                    for (size_t i = 0; i < rng() % count; ++i) at += 4 + records[i].size();
                    const uint32_t huge = 0xFFFFFFF0u - static_cast<uint32_t>(rng() % 100);
                    for (int b = 0; b < 4; ++b) file[at + b] = static_cast<uint8_t>(huge >> (8 * b));
                }
                break;
            case 2: {  // the payload cut off inside the records (the trailing length kept)
                const size_t cut = rng() % 30;
                const uint32_t L = LoadU32(file.data() + file.size() - 4);
                if (cut < L - 300) {
                    file.erase(file.end() - 4 - static_cast<ptrdiff_t>(cut), file.end() - 4);
                    const uint32_t shorter = L - static_cast<uint32_t>(cut);
                    for (int b = 0; b < 4; ++b) file[file.size() - 4 + b] = static_cast<uint8_t>(shorter >> (8 * b));
                }
                break;
            }
            case 3:  // a trailing length that points anywhere
                for (int b = 0; b < 4; ++b) file[file.size() - 4 + b] = static_cast<uint8_t>(rng());
                break;
        }
        MemoryFile walked(file), located(file);
        RecordCursor cursor(walked, entries);
        for (int32_t k = 0; k < static_cast<int32_t>(count) + 3; ++k) {
            const RecordLocation a = cursor.Next();
            const RecordLocation b = LocateRecord(located, entries, k);
            ASSERT_EQ(a.lengthRead, b.lengthRead) << k;
            ASSERT_EQ(a.complete, b.complete) << k;
            ASSERT_EQ(a.byteLength, b.byteLength) << k;
            ASSERT_EQ(a.dataOffset, b.dataOffset) << k;
        }
        // An intact payload holds exactly the records written, whatever its header claims.
        if (trial % 4 == 0) {
            EXPECT_EQ(CountExistingRecords(walked, entries, 1000000000), static_cast<int32_t>(count));
            EXPECT_EQ(CountExistingRecords(walked, entries, 2), std::min<int32_t>(2, static_cast<int32_t>(count)));
        }
        EXPECT_EQ(CountExistingRecords(walked, entries, 1000000000),
                  [&] {
                      int32_t n = 0;
                      for (;; ++n) {
                          const RecordLocation at = LocateRecord(located, entries, n);
                          if (!at.lengthRead || at.dataOffset > located.Size() - 4) return n;
                      }
                  }());
    }
}

// Ctrl-C (SIGINT) or SIGTERM while the photos are being stored: the program ends with 128 + the
// signal and leaves no screen saver, no working file and nothing in the temporary folder.
TEST(SlidesmithProgram, AStopSignalDuringTheBuildLeavesNothingBehind) {
    TempFolder root;
    const std::string pics = root.Sub("pics");
    std::vector<std::string> photos;
    for (int k = 0; k < 40; ++k) photos.push_back(WritePhoto(pics + std::to_string(k) + ".jpg", 64, 48, uint32_t(k)));
    const std::string player = (root.Path() / "player.exe").string();
    WriteBytes(player, FakePlayer(2048));
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const std::string out = root.Sub("out" + std::to_string(signal));
        const std::string tmp = root.Sub("tmp" + std::to_string(signal));
        std::vector<std::string> args = {SLIDESMITH_PROGRAM, "build", "--name", "Stopped", "--size", "1920x1080",
                                         "--jobs", "1", "--out", out, "--player", player};
        args.insert(args.end(), photos.begin(), photos.end());
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int errors[2];
        ASSERT_EQ(pipe(errors), 0);
        const pid_t child = fork();
        if (child == 0) {
            dup2(errors[1], STDERR_FILENO);
            close(errors[0]);
            close(errors[1]);
            setenv("TMPDIR", tmp.c_str(), 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(errors[1]);
        // The first progress line says the photo loop has begun; the other photos take far
        // longer than the signal needs to arrive.
        std::string text;
        char chunk[256];
        ssize_t n = 0;
        while (text.find("progress: ") == std::string::npos && (n = read(errors[0], chunk, sizeof chunk)) > 0) {
            text.append(chunk, size_t(n));
        }
        kill(child, signal);
        while ((n = read(errors[0], chunk, sizeof chunk)) > 0) text.append(chunk, size_t(n));
        close(errors[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << text;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << text;
        EXPECT_NE(text.find("stopped; " + out + "Stopped.scr was not written"), std::string::npos) << text;
        EXPECT_EQ(text.find("progress: 100%"), std::string::npos) << text;
        EXPECT_TRUE(fs::is_empty(out)) << fs::directory_iterator(out)->path();
        EXPECT_TRUE(fs::is_empty(tmp)) << fs::directory_iterator(tmp)->path();
    }
}

// Starts the real slidesmith with `args`, its output into `log` (and, when given, `tempFolder`
// as its TMPDIR); returns its process id.
pid_t StartProgram(std::vector<std::string> args, const fs::path& log, const std::string& tempFolder = {}) {
    args.insert(args.begin(), SLIDESMITH_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        if (!tempFolder.empty()) setenv("TMPDIR", tempFolder.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

int WaitForProgram(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two programs build the same name into the same folder at once, round after round, each from
// photos of its own: what ends in place is always one whole build, byte for byte the one a
// build of those photos gives, from a program that said it succeeded; the other one either
// succeeded before it was replaced or says that it was; nothing else stays behind.
TEST(SlidesmithProgram, TwoBuildsOfOneNameAtOnceNeverTrampleEachOther) {
    TempFolder root;
    const std::string player = (root.Path() / "player.exe").string();
    WriteBytes(player, FakePlayer(3000));
    const std::string names[2] = {"a", "b"};
    std::vector<std::string> args[2];
    std::vector<uint8_t> reference[2];
    for (int k = 0; k < 2; ++k) {
        args[k] = {"build", "--name", "Show", "--size", "320x240", "--jobs", "2", "--quiet", "--player", player};
        const std::string pics = root.Sub("pics-" + names[k]);
        for (int i = 0; i < 8; ++i) {
            args[k].push_back(WritePhoto(pics + std::to_string(i) + (k == 0 ? ".jpg" : ".png"), 160 + 8 * i, 120,
                                         uint32_t(10 * k + i)));
        }
        // The screen saver each set of photos gives, built alone.
        const std::string alone = root.Sub("alone-" + names[k]);
        std::vector<std::string> a = args[k];
        a.insert(a.end(), {"--out", alone});
        ASSERT_EQ(WaitForProgram(StartProgram(a, root.Path() / "alone.log")), 0);
        reference[k] = ReadBytes(alone + "Show.scr");
        ASSERT_FALSE(reference[k].empty());
    }
    ASSERT_NE(reference[0], reference[1]);

    const std::string shared = root.Sub("shared");
    const std::string replaced = "another build of \"Show\" replaced this one";
    int replacedCount = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        pid_t child[2];
        fs::path log[2];
        for (int k = 0; k < 2; ++k) {
            std::vector<std::string> a = args[k];
            a.insert(a.end(), {"--out", shared});
            log[k] = root.Path() / ("round-" + names[k] + ".log");
            child[k] = StartProgram(a, log[k]);
        }
        int status[2];
        std::string said[2];
        for (int k = 0; k < 2; ++k) {
            status[k] = WaitForProgram(child[k]);
            const std::vector<uint8_t> text = ReadBytes(log[k]);
            said[k].assign(text.begin(), text.end());
        }
        for (int k = 0; k < 2; ++k) {
            if (status[k] == 0) {
                EXPECT_EQ(said[k], shared + "Show.scr\n");
            } else {
                EXPECT_EQ(status[k], 1) << said[k];
                EXPECT_NE(said[k].find(replaced), std::string::npos) << said[k];
                ++replacedCount;
            }
        }
        EXPECT_TRUE(status[0] == 0 || status[1] == 0) << said[0] << said[1];
        const std::vector<uint8_t> inPlace = ReadBytes(shared + "Show.scr");
        const int which = inPlace == reference[0] ? 0 : inPlace == reference[1] ? 1 : -1;
        ASSERT_NE(which, -1) << "the screen saver in place is neither build";
        EXPECT_EQ(status[which], 0) << "the build in place said: " << said[which];
        EXPECT_EQ(ListFiles(shared), std::vector<std::string>{"Show.scr"});
    }
    std::cout << "rounds in which one build was replaced after its move: " << replacedCount << " of 30\n";
}

// A build killed with SIGKILL cannot clean up: its folder stays in the temporary folder until
// the next build, which removes it.
TEST(SlidesmithProgram, TheNextBuildRemovesWhatAKilledBuildLeftInTheTemporaryFolder) {
    TempFolder root;
    const std::string pics = root.Sub("pics");
    const std::string player = (root.Path() / "player.exe").string();
    WriteBytes(player, FakePlayer(2048));
    std::vector<std::string> args = {"build", "--name", "Killed", "--size", "1920x1080", "--jobs", "2",
                                     "--out", root.Sub("out"), "--player", player};
    for (int k = 0; k < 40; ++k) args.push_back(WritePhoto(pics + std::to_string(k) + ".jpg", 64, 48, uint32_t(k)));
    const std::string tmp = root.Sub("tmp");
    const fs::path log = root.Path() / "killed.log";
    const pid_t child = StartProgram(args, log, tmp);
    // The first progress line says the photo loop (and so the workers' folders) has begun.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (true) {
        const std::vector<uint8_t> text = ReadBytes(log);
        if (std::string(text.begin(), text.end()).find("progress: ") != std::string::npos) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the build never began its photos";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGKILL);
    ASSERT_EQ(WaitForProgram(child), -1);
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(tmp)) left.push_back(e.path().filename().string());
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left.front().rfind("slidesmith-", 0), 0u) << left.front();

    std::vector<std::string> next = {"build", "--name", "Next", "--size", "64x48", "--out", root.Sub("out"),
                                     "--player", player, args.back()};
    ASSERT_EQ(WaitForProgram(StartProgram(next, root.Path() / "next.log", tmp)), 0);
    EXPECT_TRUE(fs::is_empty(tmp)) << fs::directory_iterator(tmp)->path();
}

TEST(SlidesmithProgram, RefusesWhatIsNotARegularFileWithoutWaitingOnIt) {
    TempFolder root;
    const std::string fifo = (root.Path() / "pipe.scr").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = root.Sub("folder.scr");
    const std::string photo = WritePhoto(root.Sub("pics") + "one.jpg", 16, 16, 1);
    const fs::path log = root.Path() / "log.txt";
    const std::pair<std::string, std::string> cases[] = {
        {"inspect " + Quote(fifo), "slidesmith inspect: " + fifo + " is a FIFO (named pipe), not a regular file\n"},
        {"inspect " + Quote(folder), "slidesmith inspect: " + folder + " is a folder, not a file\n"},
        {"inspect /dev/zero", "slidesmith inspect: /dev/zero is a device, not a regular file\n"},
        {"inspect " + Quote(folder + "missing.scr"), "slidesmith inspect: " + folder + "missing.scr does not exist\n"},
        {"inspect " + Quote(photo), "slidesmith inspect: " + photo + ": not a screen saver made by slidesmith\n"},
        {"build --name S --out " + Quote(root.Sub("out")) + " --player " + Quote(fifo) + " " + Quote(photo),
         "the player program " + fifo + " is a FIFO (named pipe), not a regular file"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(arguments);
        // The shell's timeout is the watchdog: 124 would mean the program waited on the file.
        const std::string command = "timeout 20 '" + std::string(SLIDESMITH_PROGRAM) + "' " + arguments + " >'" +
                                    log.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const auto text = ReadBytes(log);
        EXPECT_NE(std::string(text.begin(), text.end()).find(message), std::string::npos)
            << std::string(text.begin(), text.end());
    }
}

}  // namespace
}  // namespace slide::cli
