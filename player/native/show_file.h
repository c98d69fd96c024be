#pragma once
// A built screen saver opened for playing: its settings, the three screen-size frames and the
// photo decoder, read the way the player reads its own file.

#include <memory>
#include <optional>
#include <string>

#include "core/file_access.h"
#include "core/payload_reader.h"
#include "player/native/command_line.h"
#include "player/native/native_photo_decoder.h"
#include "posix/regular_file.h"

namespace slide::native {

struct Show {
    explicit Show(const std::string& path) : opener(path) {}
    RegularFileOpener opener;  // the file is opened afresh for every photo, as the player does
    NativePhotoDecoder decoder;
    PlayerState state;
};

// Opens the screen saver at `path` for a screen of `screen` pixels (default: the stored frame
// size). Returns nullptr with a one-line `error` when the file is missing, unreadable or not a
// regular file (a folder or a FIFO is refused without waiting on it), holds no usable payload,
// or the frames cannot be set up.
std::unique_ptr<Show> OpenShow(const std::string& path, std::optional<Size> screen,
                               std::string& error);

}  // namespace slide::native
