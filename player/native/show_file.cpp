/*
 * Turns a path into a Show that is ready to play, reading the header twice. A first read into a
 * throwaway state proves the payload usable and supplies the stored frame size when the caller
 * names no screen. The second read, through the show's own opener, sets up state, frames and
 * decoder for the size settled on. Each failure returns null with an error that starts with the
 * path.
 */
#include "player/native/show_file.h"


namespace slide::native {

std::unique_ptr<Show> OpenShow(const std::string& path, std::optional<Size> screen,
                               std::string& error) {
    auto show = std::make_unique<Show>(path);
    {
        std::string problem;
        std::unique_ptr<ReadableFile> file = OpenRegularFile(path, problem);
        if (!file) {
            error = path + ": " + (problem == "does not exist" ? "no such file" : problem);
            return nullptr;
        }
        PlayerState probe;
        const HeaderReadResult header = ReadHeaderFields(*file, probe);
        if (!header.usable) {
            error = path + ": no usable payload: " + header.problem;
            return nullptr;
        }
        if (!screen) screen = Size{probe.frameWidth, probe.frameHeight};
    }
    // Applies to a size from the header as well as to the caller's, before frames of that size are
    // set up.
    if (!ScreenSizeAllowed(screen->width, screen->height)) {
        error = path + ": a screen of " + ScreenTooLarge(screen->width, screen->height);
        return nullptr;
    }
    if (!ReadPayloadHeader(show->state, show->opener, ScreenSize{screen->width, screen->height},
                           show->decoder)) {
        error = path + ": the frames of " + std::to_string(screen->width) + " x " +
                std::to_string(screen->height) + " pixels cannot be set up";
        return nullptr;
    }
    // A successful header read does not prove that the decoder has its surface, so its width is
    // tested separately.
    if (show->decoder.FrameWidth() < 1) {
        error = path + ": the drawing surface of " + std::to_string(show->state.frameWidth) +
                " x " + std::to_string(show->state.frameHeight) + " pixels cannot be set up";
        return nullptr;
    }
    return show;
}

}  // namespace slide::native
