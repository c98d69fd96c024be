#include "builder/cli/payload_problem.h"

#include "core/payload_format.h"

namespace slide::cli {

std::string PayloadProblem(ReadableFile& file, const HeaderReadResult& header) {
    const uint64_t size = file.Size();
    const uint64_t length = header.payloadLength;
    // A build writes the length in front of the payload and again at the end of the file.
    uint8_t front[4] = {};
    if (size < 8 || length > size - 8 || !file.ReadAt(size - 8 - length, front, 4) || LoadU32(front) != length) {
        return kNotAScreenSaver;
    }
    return "damaged payload: " + header.problem;
}

}  // namespace slide::cli
