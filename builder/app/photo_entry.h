#pragma once
// One imported photo: its full path, the four parts the C runtime's path splitter gives for it,
// and the picture's size as decoded at import.

#include <cstdint>
#include <string>

namespace slide::builder {

inline constexpr size_t kPathBytes = 260;  // 259 characters and a zero byte

struct PhotoEntry {
    char path[kPathBytes] = {};
    char name[kPathBytes] = {};       // file name without directory and extension
    char extension[kPathBytes] = {};  // with its leading dot; empty when there is none
    char drive[kPathBytes] = {};      // such as "C:"; empty for a path without one
    char directory[kPathBytes] = {};  // with its leading and trailing separator
    uint32_t width = 0;               // 0 when the file could not be decoded
    uint32_t height = 0;
};
static_assert(sizeof(PhotoEntry) == 1308, "PhotoEntry is a fixed-size record");

// The four parts of a path as `_splitpath` gives them for Windows-style paths: a drive when the
// second character is a colon, the directory up to and including the last '\' or '/', the
// name up to the last dot after that, and the extension from that dot on. Concatenated in the
// order drive, directory, name, extension they give the path again.
struct PathParts {
    std::string drive;
    std::string directory;
    std::string name;
    std::string extension;
};
PathParts SplitPath(const std::string& path);

// Fills `entry` with `path` and its parts; width and height stay 0. Returns false (and leaves
// the entry empty) when the path is empty or longer than 259 characters.
bool MakePhotoEntry(const std::string& path, PhotoEntry& entry);

}  // namespace slide::builder
