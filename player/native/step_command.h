#pragma once
// `slideplayer step`: renders one transition step of any effect from two PNG photos of the
// same size into a PNG, the way the player renders it on screen.

#include <ostream>
#include <string>
#include <vector>

namespace slide::native {

// The usage text of the step command.
extern const char kStepUsage[];

// Runs `slideplayer step ARGS...` (args without the command word). Returns the exit code:
// 0 done, 1 a file could not be read or written, 2 bad arguments. Errors go to `err` as one
// line each.
int RunStep(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace slide::native
