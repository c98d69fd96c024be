#pragma once
// `slideplayer play`: plays a built screen saver in an SDL window or full screen, with the
// player's render loop on a worker thread and the real clock.

#include <ostream>
#include <string>
#include <vector>

namespace slide::native {

extern const char kPlayUsage[];

// Runs `slideplayer play ARGS...` (args without the command word). Returns the exit code:
// 0 ended by the user, 1 the file holds no usable payload or no window can be shown,
// 2 bad arguments.
int RunPlay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace slide::native
