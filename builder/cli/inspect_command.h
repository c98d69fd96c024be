#pragma once
#include <iosfwd>
#include <string>

namespace slide::cli {

// `slidesmith inspect FILE`: prints the payload header and every record of a screen-saver file.
// Returns 0 for a usable payload, 1 otherwise (one line on `err`).
int RunInspect(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace slide::cli
