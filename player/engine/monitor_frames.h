#pragma once
// The monitors a full-screen show is presented on. The show is rendered once, at the primary
// monitor's size; the primary shows each frame itself, every other monitor of that size the
// same frame at its own place, and a monitor of another size a picture of its own: the frame
// fitted to it (FitFrameToScreen), black around it. The pictures are cut into bands of rows,
// one per thread of the step pool, and all bands are fitted and drawn at once; a band of the
// frame itself is drawn on every monitor that shows it by the thread that reads it, so a second
// monitor adds little to a frame's time.

#include <cstdint>
#include <vector>

#include "core/frame_buffer.h"
#include "player/engine/step_pool.h"

namespace slide {

// A monitor's place in the window that covers them all: its top-left corner and size.
struct MonitorPlace {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Hands one monitor's picture to the platform.
class MonitorDrawer {
public:
    virtual ~MonitorDrawer() = default;
    // Draws memory rows firstRow..endRow-1 of the bottom-up `picture` (row 0 is its bottom row)
    // where they lie when the picture's top-left corner is at (x, y) of the window. Called from
    // any thread of the pool, at the same time for different bands and monitors; `monitor` is
    // 0 for the primary, 1.. for the others in the order they were given.
    virtual void DrawRows(int32_t monitor, const FrameBuffer& picture, int32_t x, int32_t y, int32_t firstRow,
                          int32_t endRow) = 0;
};

class MonitorFrames {
public:
    // The primary monitor's corner and the other monitors, for frames of screenWidth x
    // screenHeight. Monitors with a side below 1 or more pixels than a frame may have are left
    // out (they stay black), as is one whose picture cannot be allocated.
    void SetMonitors(int32_t primaryX, int32_t primaryY, const std::vector<MonitorPlace>& others,
                     int32_t screenWidth, int32_t screenHeight);

    // How many monitors are drawn, the primary included.
    int32_t Count() const { return static_cast<int32_t>(others_.size()) + 1; }
    // Where monitor `monitor` (0 the primary, 1.. the others kept) lies and its size, which is
    // the size of the pictures drawn on it.
    MonitorPlace Place(int32_t monitor) const {
        if (monitor == 0) return {primaryX_, primaryY_, screenWidth_, screenHeight_};
        return others_[static_cast<size_t>(monitor - 1)].place;
    }

    // Draws `frame` (of the screen size) on every monitor, over the threads of `pool` in bands
    // (whole, in turn on the calling thread when `pool` is null). A frame of another size draws
    // nothing.
    void Present(const FrameBuffer& frame, MonitorDrawer& drawer, StepPool* pool);

private:
    struct Other {
        MonitorPlace place;
        FrameBuffer fitted;  // empty when the monitor has the screen's size
    };
    // Draws band `band` of `bands` of group `group`: 0 the monitors that show the frame itself,
    // g > 0 the monitor fitted_[g - 1].
    void DrawBand(int32_t group, int32_t band, int32_t bands, const FrameBuffer& frame, MonitorDrawer& drawer);

    int32_t primaryX_ = 0;
    int32_t primaryY_ = 0;
    int32_t screenWidth_ = 0;
    int32_t screenHeight_ = 0;
    std::vector<Other> others_;
    std::vector<int32_t> fitted_;  // the monitors (1..) with a picture of their own
};

}  // namespace slide
