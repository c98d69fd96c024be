/*
 * Prints a screen saver's header fields and one line for each record, reading only the first few
 * bytes of a record to name its format. The path overload opens the file and hands it to the
 * other, which does the printing. An unusable header stops it before anything reaches `out`;
 * damaged records are listed and counted instead.
 */
#include "builder/cli/inspect_command.h"

#include "builder/cli/payload_problem.h"

#include <iomanip>
#include <ostream>
#include <vector>

#include "core/file_access.h"
#include "core/payload_reader.h"
#include "core/record_cursor.h"
#include "core/effect_names.h"
#include "posix/regular_file.h"

namespace slide::cli {

namespace {

// Any value other than 0 and 1 counts as the fixed order, so no number is left without a name.
const char* OrderModeName(int32_t mode) {
    switch (mode) {
        case 0: return "sequential";
        case 1: return "random";
        default: return "fixed (effect 12)";
    }
}

}  // namespace

int RunInspect(const std::string& path, std::ostream& out, std::ostream& err) {
    std::string problem;
    std::unique_ptr<ReadableFile> file = OpenRegularFile(path, problem);
    if (!file) {
        err << "slidesmith inspect: " << path << " " << problem << "\n";
        return 1;
    }
    return RunInspect(*file, path, out, err);
}

int RunInspect(ReadableFile& file, const std::string& path, std::ostream& out, std::ostream& err) {
    PlayerState state;
    const HeaderReadResult header = ReadHeaderFields(file, state);
    if (!header.usable) {
        err << "slidesmith inspect: " << path << ": " << PayloadProblem(file, header) << "\n";
        return 1;
    }
    out << "file:          " << path << " (" << header.fileSize << " bytes)\n";
    // The payload's four-byte length stands between the player and the payload: an offset of
    // 200004 means a player of 200000 bytes.
    out << "player:        " << header.payloadOffset - 4 << " bytes\n";
    out << "payload:       " << header.payloadLength << " bytes at offset " << header.payloadOffset
        << "\n";
    out << "name:          " << header.saverName << "\n";
    // Each run of equal entries once, with its name, so a long list of one effect stays short.
    out << "effects:       " << state.effectList.size() << " [";
    constexpr size_t kMaxRuns = 64;
    size_t runs = 0;
    // `end` is one past the last entry equal to entry i, and i jumps there. The list 3, 3, 3, 5
    // prints as two runs, the first with "x 3".
    for (size_t i = 0; i < state.effectList.size();) {
        size_t end = i + 1;
        while (end < state.effectList.size() && state.effectList[end] == state.effectList[i]) ++end;
        if (runs > 0) out << ", ";
        // Tested only when another run is waiting, so a list of exactly 64 runs prints in full.
        // The number given counts the remaining entries, not runs.
        if (runs == kMaxRuns) {
            out << "... " << state.effectList.size() - i << " more";
            break;
        }
        const auto number = static_cast<int32_t>(state.effectList[i]);
        out << number << " " << EffectName(number);
        if (end - i > 1) out << " x " << end - i;
        ++runs;
        i = end;
    }
    out << "]\n";
    out << "order mode:    " << state.orderMode << " (" << OrderModeName(state.orderMode) << ")\n";
    out << "play time:     " << state.playTime << " s (transition " << state.transitionTime
        << " s)\n";
    out << "frame size:    " << state.frameWidth << " x " << state.frameHeight << "\n";
    out << "images:        " << state.imageCount << "\n";

    // Counts missing and cut-off records; a record of unknown format is listed but not counted.
    int damaged = 0;
    RecordCursor records(file, state.effectList.size());
    for (int32_t i = 0; i < state.imageCount; ++i) {
        const RecordLocation loc = records.Next();
        out << "  record " << std::setw(3) << i << ": ";
        if (!loc.lengthRead) {
            out << "missing (no record length)\n";
            ++damaged;
            // Every later record is missing too.
            if (i + 1 < state.imageCount) {
                out << "  ... and " << state.imageCount - i - 1 << " more missing\n";
                // With 10 images and record 7 the first one missing, 1 was added above and 2 are
                // added here, making 3.
                damaged += state.imageCount - i - 1;
            }
            break;
        }
        if (!loc.complete) {
            out << loc.byteLength << " bytes, runs past the end of the payload\n";
            ++damaged;
            continue;
        }
        uint8_t magic[8] = {};
        const size_t n = std::min<size_t>(loc.byteLength, sizeof magic);
        file.ReadAt(loc.dataOffset, magic, n);
        out << loc.byteLength << " bytes, " << ImageFormatName(DetectImageFormat(magic, n)) << "\n";
    }
    if (damaged > 0) out << damaged << " record(s) unavailable: the player shows them black\n";
    // Damaged records do not change the result: 0 says the header is usable, not that every photo
    // is intact.
    return 0;
}

}  // namespace slide::cli
