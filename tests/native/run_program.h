// Runs a program through the shell the way a user would, capturing what it prints and how it
// exits, for the end-to-end tests of the native player.

#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace slide {

struct ProgramResult {
    int exitCode;  // -1 when the program did not exit normally (killed by a signal)
    std::string out, err;
};

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// S as one shell word, whatever characters it holds.
inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the shell command line COMMAND with its output and errors sent to stdout.txt and
// stderr.txt in DIR, and returns the exit code and both texts.
inline ProgramResult RunProgram(std::string command, const std::filesystem::path& dir) {
    const std::filesystem::path outPath = dir / "stdout.txt";
    const std::filesystem::path errPath = dir / "stderr.txt";
    command.append(" >").append(Quote(outPath.string()));
    command.append(" 2>").append(Quote(errPath.string()));
    const int status = std::system(command.c_str());
    ProgramResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadText(outPath);
    r.err = ReadText(errPath);
    return r;
}

}  // namespace slide
