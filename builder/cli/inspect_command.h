#pragma once
#include <iosfwd>
#include <string>

#include "core/file_access.h"

namespace slide::cli {

// `slidesmith inspect FILE`: prints the payload header and every record of a screen-saver file.
// Returns 0 for a usable payload, 1 otherwise (one line on `err`). Anything but a regular file
// (a folder, a FIFO, a device) is refused at once.
int RunInspect(const std::string& path, std::ostream& out, std::ostream& err);

// The same on an opened file; `path` only names it in the output. The records are walked
// once, from the first to the last.
int RunInspect(ReadableFile& file, const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace slide::cli
