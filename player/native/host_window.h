#pragma once
// Playing a built screen saver inside an X window that someone else owns: the window of an X
// screen-saver host (given by id, or through XSCREENSAVER_WINDOW) or the root window.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace slide::native {

// An X window id: decimal, or hexadecimal after 0x or 0X; 1 to 0xFFFFFFFF, nothing else.
std::optional<uint32_t> ParseWindowId(const std::string& text);

// Plays `file` into the X window `windowId` (nullopt: the root window of the default screen)
// until SIGTERM or SIGINT arrives or the window is destroyed. The show has the window's size
// and starts afresh at the new size when the window changes size. Input is left to the
// window's owner: the player asks for no input events. Returns 0 when ended that way, 1 when
// the display, the window or the file cannot be used.
int PlayInHostWindow(const std::string& file, std::optional<uint32_t> windowId, std::ostream& err);

}  // namespace slide::native
