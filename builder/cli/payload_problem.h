#pragma once
// What inspect and extract say about a file whose payload the player cannot use.

#include <string>

#include "core/file_access.h"
#include "core/payload_reader.h"

namespace slide::cli {

// The one-line reason for a header that is not usable: "not a screen saver made by slidesmith"
// when the file carries no payload at all (too short, or its last four bytes are not repeated
// in front of the block they measure, as every build writes them), else "damaged payload: "
// and what the reader found wrong.
std::string PayloadProblem(ReadableFile& file, const HeaderReadResult& header);

inline constexpr char kNotAScreenSaver[] = "not a screen saver made by slidesmith";

}  // namespace slide::cli
