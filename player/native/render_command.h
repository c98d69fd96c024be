#pragma once
// `slideplayer render`: plays a built screen saver on a virtual clock and writes every frame
// the player presents as a numbered PNG.

#include <ostream>
#include <string>
#include <vector>

namespace slide::native {

extern const char kRenderUsage[];

// Runs `slideplayer render ARGS...` (args without the command word). Returns the exit code:
// 0 done, 1 the file holds no usable payload or a frame could not be written, 2 bad arguments.
// Frames are listed on `out` only with --verbose; `progressBar` (stderr is a terminal) draws a
// bar of the show time done on `err`.
int RunRender(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              bool progressBar);

}  // namespace slide::native
