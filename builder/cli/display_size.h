#pragma once
#include <cstdint>

namespace slide::cli {

// The size of the X display's default screen; false when no display can be opened.
bool PrimaryDisplaySize(int32_t& width, int32_t& height);

}  // namespace slide::cli
