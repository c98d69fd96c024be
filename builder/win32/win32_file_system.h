#pragma once
// The build's file operations on Windows, with narrow (ANSI code page) paths.

#include "core/build_file_system.h"

namespace slide::builder {

class Win32FileSystem final : public BuildFileSystem {
public:
    PathKind Kind(const std::string& path) override;
    bool CreateFolder(const std::string& path) override;
    bool CreatePrivateFolder(const std::string& parent, const std::string& prefix,
                             std::string& folder) override;
    bool RemoveFolder(const std::string& path) override;
    bool ListFolder(const std::string& folder, const std::string& prefix, std::vector<FolderEntry>& entries) override;
    bool FileSize(const std::string& path, uint64_t& size) override;
    std::unique_ptr<OutputFile> CreateExclusive(const std::string& path) override;
    std::unique_ptr<ReadableFile> OpenForRead(const std::string& path) override;
    bool RemoveFile(const std::string& path) override;
    bool RemoveLeftover(const std::string& path, const std::function<bool(ReadableFile&)>& isOurs) override;
    bool MoveReplacing(const std::string& from, const std::string& to) override;
    // The calling thread's: a build's workers use the file system at the same time.
    std::string LastError() const override;

private:
    void Remember();  // the calling thread's last error as text
};

}  // namespace slide::builder
