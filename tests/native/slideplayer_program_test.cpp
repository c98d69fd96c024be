// The slideplayer program's own words: --version, help for each command, and usage errors of
// one line and a hint with exit status 2.

#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/native/run_program.h"

namespace slide {
namespace {

// Runs the real binary through the shell and compares its words, exit status and output streams
// with exact texts. The fixture makes a private temporary folder for the two capture files that
// each run overwrites, and removes it with the test object. Help is checked partly against itself:
// two ways of asking must print the same text.
class SlideplayerProgram : public ::testing::Test {
protected:
    SlideplayerProgram() {
        char pattern[] = "/tmp/slideplayer-program-XXXXXX";
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array, not a
        // pointer to a literal.
        dir_ = mkdtemp(pattern);
    }
    ~SlideplayerProgram() override { std::filesystem::remove_all(dir_); }
    ProgramResult Run(const std::string& arguments) { return RunProgram(Quote(SLIDEPLAYER_PATH) + " " + arguments, dir_); }

private:
    std::filesystem::path dir_;
};

TEST_F(SlideplayerProgram, AnswersVersionAndHelpForEachCommand) {
    const ProgramResult version = Run("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("slideplayer ") + SLIDE_VERSION + "\n");
    for (const std::string command : {"play", "render", "step"}) {
        SCOPED_TRACE(command);
        const ProgramResult help = Run("help " + command);
        EXPECT_EQ(help.exitCode, 0);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(help.out.rfind("usage: slideplayer " + command + " ", 0), 0u) << help.out;
        EXPECT_EQ(help.out, Run(command + " --help").out);
    }
    const ProgramResult all = Run("help");
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.out, Run("--help").out);
    EXPECT_NE(all.out.find("  render "), std::string::npos) << all.out;
}

TEST_F(SlideplayerProgram, UsageErrorsAreOneLineAndAHint) {
    const std::string hint = "usage: slideplayer play|render|step|help ...  ('slideplayer help' for more)\n";
    const std::pair<std::string, std::string> cases[] = {
        {"frob", "slideplayer: unknown command 'frob'\n" + hint},
        {"help frob", "slideplayer help: there is no command 'frob'\n" + hint},
        {"help play step", "slideplayer help: it takes one COMMAND at most\n" + hint},
    };
    for (const auto& [arguments, expected] : cases) {
        SCOPED_TRACE(arguments);
        const ProgramResult r = Run(arguments);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, expected);
        // Usage errors belong on stderr alone; a script reading stdout gets nothing.
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace slide
