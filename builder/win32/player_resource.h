#pragma once
// The player program that the builder carries as a custom resource of its own module.

#include <functional>
#include <string>

#include "builder/app/build_pipeline.h"

namespace slide::builder {

inline constexpr int kPlayerResourceId = 154;
inline constexpr char kPlayerResourceType[] = "QUORINE_SCR";

// Finds resource `id` of type name `type` in the running module and writes all its bytes to
// `path` in one write (created always, replacing a file, no sharing, normal attributes).
// 1 on success, 0 when the resource is missing or the file cannot be created or written.
int WritePlayerTemplate(int id, const char* type, const std::string& path);

class ResourcePlayerTemplate final : public PlayerTemplate {
public:
    explicit ResourcePlayerTemplate(int id = kPlayerResourceId, std::string type = kPlayerResourceType)
        : id_(id), type_(std::move(type)) {}
    std::span<const uint8_t> Bytes(std::string* error) override;

private:
    int id_;
    std::string type_;
};

// Starts a command line with a show-window value and does not wait for it.
using CommandRunner = std::function<void(const std::string& commandLine, int showWindow)>;

// Starts the system's screen-saver installation dialog for `resultPath` and does not wait.
class WinExecInstaller final : public SaverInstaller {
public:
    WinExecInstaller();  // through WinExec
    // Through `run` instead, so that a test can see the command line without starting it.
    explicit WinExecInstaller(CommandRunner run) : run_(std::move(run)) {}
    void Install(const std::string& resultPath) override;

private:
    CommandRunner run_;
};

}  // namespace slide::builder
