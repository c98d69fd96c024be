#include "player/engine/monitor_frames.h"

#include "core/decode_budget.h"
#include "player/engine/resample.h"

namespace slide {

void MonitorFrames::SetMonitors(int32_t primaryX, int32_t primaryY, const std::vector<MonitorPlace>& others,
                                int32_t screenWidth, int32_t screenHeight) {
    primaryX_ = primaryX;
    primaryY_ = primaryY;
    screenWidth_ = screenWidth;
    screenHeight_ = screenHeight;
    others_.clear();
    for (const MonitorPlace& place : others) {
        if (place.width < 1 || place.height < 1) continue;
        if (uint64_t(place.width) * uint64_t(place.height) > kMaxFramePixels) continue;
        Other& other = others_.emplace_back();
        other.place = place;
        const bool sameSize = place.width == screenWidth && place.height == screenHeight;
        if (!sameSize && !other.fitted.Allocate(place.width, place.height)) others_.pop_back();
    }
    fitted_.clear();
    for (size_t i = 0; i < others_.size(); ++i) {
        if (!others_[i].fitted.Empty()) fitted_.push_back(static_cast<int32_t>(i + 1));
    }
}

void MonitorFrames::DrawBand(int32_t group, int32_t band, int32_t bands, const FrameBuffer& frame,
                             MonitorDrawer& drawer) {
    if (group == 0) {
        // The frame as it is, on the primary and every monitor of its size: each band is read
        // once and drawn on all of them while it is still in the cache.
        const int32_t first = StepPool::BandStart(frame.Height(), bands, band);
        const int32_t end = StepPool::BandStart(frame.Height(), bands, band + 1);
        if (first >= end) return;
        drawer.DrawRows(0, frame, primaryX_, primaryY_, first, end);
        for (size_t i = 0; i < others_.size(); ++i) {
            const Other& other = others_[i];
            if (other.fitted.Empty()) drawer.DrawRows(int32_t(i + 1), frame, other.place.x, other.place.y, first, end);
        }
        return;
    }
    const int32_t index = fitted_[static_cast<size_t>(group - 1)];
    Other& other = others_[static_cast<size_t>(index - 1)];
    const int32_t first = StepPool::BandStart(other.fitted.Height(), bands, band);
    const int32_t end = StepPool::BandStart(other.fitted.Height(), bands, band + 1);
    if (first >= end) return;
    FitFrameToScreen(other.fitted, frame.Data(), frame.RowBytes(), frame.Width(), frame.Height(), first, end);
    drawer.DrawRows(index, other.fitted, other.place.x, other.place.y, first, end);
}

void MonitorFrames::Present(const FrameBuffer& frame, MonitorDrawer& drawer, StepPool* pool) {
    if (frame.Empty() || frame.Width() != screenWidth_ || frame.Height() != screenHeight_) return;
    // Task t is band t % bands of group t / bands: group 0 the monitors that show the frame as
    // it is, group g > 0 the g-th monitor with a picture of its own size.
    class Bands final : public PoolTasks {
    public:
        Bands(MonitorFrames& set, int32_t bands, const FrameBuffer& frame, MonitorDrawer& drawer)
            : set_(set), bands_(bands), frame_(frame), drawer_(drawer) {}
        void RunTask(int32_t t) override { set_.DrawBand(t / bands_, t % bands_, bands_, frame_, drawer_); }

    private:
        MonitorFrames& set_;
        const int32_t bands_;
        const FrameBuffer& frame_;
        MonitorDrawer& drawer_;
    };
    const int32_t bands = pool ? pool->ThreadCount() : 1;
    const int32_t count = bands * (1 + static_cast<int32_t>(fitted_.size()));
    Bands tasks(*this, bands, frame, drawer);
    if (pool) {
        pool->RunTasks(count, tasks);
    } else {
        for (int32_t t = 0; t < count; ++t) tasks.RunTask(t);
    }
}

}  // namespace slide
