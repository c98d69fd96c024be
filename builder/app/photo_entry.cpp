/*
 * Cuts a path into four parts in one pass and stores them in a record of fixed-size,
 * zero-terminated fields. MakePhotoEntry checks the length once for the whole path, which also
 * covers the parts, since SplitPath returns pieces of it.
 */
#include "builder/app/photo_entry.h"

#include <cstring>

namespace slide::builder {

// "C:\a.b\c.tar.gz" gives "C:", "\a.b\", "c.tar" and ".gz".
PathParts SplitPath(const std::string& path) {
    PathParts parts;
    size_t start = 0;
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = path.substr(0, 2);
        start = 2;
    }
    // The directory ends after the last separator; the extension starts at the last dot that
    // lies after it.
    size_t nameStart = start;
    size_t dot = std::string::npos;
    for (size_t i = start; i < path.size(); ++i) {
        if (path[i] == '\\' || path[i] == '/') {
            nameStart = i + 1;
            // Forgets a dot found in a folder name, which would otherwise be taken for the start
            // of the extension.
            dot = std::string::npos;
        } else if (path[i] == '.') {
            dot = i;
        }
    }
    parts.directory = path.substr(start, nameStart - start);
    if (dot == std::string::npos) {
        parts.name = path.substr(nameStart);
    } else {
        parts.name = path.substr(nameStart, dot - nameStart);
        parts.extension = path.substr(dot);
    }
    return parts;
}

namespace {
// `text` must be shorter than kPathBytes: there is no check here, and the zero fill supplies the
// terminator only if a byte is left over.
void CopyField(char (&field)[kPathBytes], const std::string& text) {
    std::memset(field, 0, kPathBytes);
    std::memcpy(field, text.data(), text.size());
}
}  // namespace

bool MakePhotoEntry(const std::string& path, PhotoEntry& entry) {
    entry = PhotoEntry{};
    if (path.empty() || path.size() >= kPathBytes) return false;
    const PathParts parts = SplitPath(path);
    CopyField(entry.path, path);
    CopyField(entry.name, parts.name);
    CopyField(entry.extension, parts.extension);
    CopyField(entry.drive, parts.drive);
    CopyField(entry.directory, parts.directory);
    return true;
}

}  // namespace slide::builder
