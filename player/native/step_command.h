#pragma once
// `slideplayer step`: renders the picture a show puts on the screen at one moment of a
// transition, from two photos (JPEG, PNG or BMP) fitted to the screen as a build fits them.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/frame_buffer.h"
#include "player/native/virtual_clock.h"

namespace slide::native {

// The usage text of the step command.
extern const char kStepUsage[];

struct ShowStepRequest {
    int32_t effect = 0;
    double progress = 0.0;  // 0 to 1 of a 1.5 s transition
    int32_t fps = kDefaultFps;  // the show's transition steps per second
};

// Draws into `outFrame` (the frames' size) what the show has on the screen at the request's
// progress: every step of the transition before it at the show's step times, over a black frame
// each, then the step at the progress itself. Draws from the shared generator as the show does.
void RenderShowStep(const ShowStepRequest& request, const FrameBuffer& oldFrame,
                    const FrameBuffer& newFrame, FrameBuffer& outFrame);

// Runs `slideplayer step ARGS...` (args without the command word). Returns the exit code:
// 0 done, 1 a file could not be read or written, 2 bad arguments. Errors go to `err` as one
// line each.
int RunStep(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace slide::native
