#pragma once
// Runs work in a child process and reports how much memory the child held at its peak, so a
// test can show that a file cannot make a program take more than it should. Outside the
// sanitizer build the child's address space is also capped, so that a broken limit fails the
// test quickly instead of taking the machine's memory.

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace slide::hostile {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

inline constexpr uint64_t kPeakLimitBytes = uint64_t{256} << 20;
inline constexpr uint64_t kChildAddressCap = uint64_t{2} << 30;

struct ChildResult {
    bool exited = false;       // ended by exit, not by a signal
    int exitCode = -1;
    uint64_t peakBytes = 0;    // the child's own peak resident memory
    std::string text;          // what the work returned, or what the program printed
};

inline void CapChild() {
    if (kSanitized) return;  // the sanitizers reserve far more address space than they use
    rlimit cap{kChildAddressCap, kChildAddressCap};
    setrlimit(RLIMIT_AS, &cap);
}

// wait4 gives this child's own figures; getrusage(RUSAGE_CHILDREN) would mix in every child
// the test process has waited for before.
inline void Await(pid_t pid, ChildResult& r) {
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    r.exited = WIFEXITED(status);
    r.exitCode = r.exited ? WEXITSTATUS(status) : -1;
    r.peakBytes = uint64_t(usage.ru_maxrss) * 1024;
}

// Runs WORK in a forked child; its returned text comes back through a pipe.
inline ChildResult RunInChild(const std::function<std::string()>& work) {
    ChildResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        CapChild();
        const std::string text = work();
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        _exit(0);
    }
    close(fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) r.text.append(buffer, size_t(n));
    close(fds[0]);
    Await(pid, r);
    return r;
}

// Runs PROGRAM with ARGS in a child, its output and errors collected in OUTPUT_PATH.
inline ChildResult RunProgramInChild(const std::string& program, const std::vector<std::string>& args,
                                     const std::string& outputPath) {
    ChildResult r;
    const pid_t pid = fork();
    if (pid == 0) {
        CapChild();
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0) _exit(126);
        dup2(out, 1);
        dup2(out, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    Await(pid, r);
    std::FILE* f = std::fopen(outputPath.c_str(), "rb");
    if (f) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) r.text.append(buffer, n);
        std::fclose(f);
    }
    return r;
}

}  // namespace slide::hostile
