#pragma once
// One transition step: frame geometry, transition length, elapsed time and effect number,
// and the dispatcher from effect number to effect.

#include <array>
#include <cstdint>
#include <cstring>

#include "core/effect_names.h"

namespace slide {

class TransitionEffect {
public:
    TransitionEffect() { Reset(); }

    void Reset() {
        effectNumber = 0;
        width = 0;
        height = 0;
        bytesPerPixel = 0;
        duration = 0.0;
        bandBegin = 0;
        bandEnd = -1;
    }
    void SetFrame(int32_t w, int32_t h, int32_t bpp, double d) {
        width = w;
        height = h;
        bytesPerPixel = bpp;
        duration = d;
    }
    void SetElapsed(double e) { elapsed = e; }
    void SetEffectNumber(int32_t n) { effectNumber = n; }
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }

    // Progress p = elapsed / duration in double precision, computed fresh on each call.
    double Progress() const { return elapsed / duration; }

    // Renders one step of effect `effectNumber` from the outgoing and incoming frames into
    // outFrame (cleared to black by the caller). Numbers outside 1..37 give the plain cut.
    // The same as RenderRows over all rows followed by FinishStep.
    void RenderStep(const uint8_t* oldFrame, const uint8_t* newFrame, uint8_t* outFrame) const;

    // Renders only the memory rows [firstRow, endRow) of the step: exactly the bytes RenderStep
    // leaves in those rows, and nothing outside them. Reads the frames and the shared generator
    // but changes no state, so several threads may render disjoint bands of one step at once;
    // FinishStep then does the step's one change of state (effect 19's draws). Bands need
    // 3-byte pixels.
    void RenderRows(const uint8_t* oldFrame, const uint8_t* newFrame, uint8_t* outFrame,
                    int32_t firstRow, int32_t endRow) const;
    void FinishStep() const;

    // Bands of one step are best cut at multiples of this many rows: the rows one unit of the
    // effect's work covers (Mosaic's block rows, whose colours are summed once per unit); 1
    // for most effects. Any cut gives the same bytes.
    int32_t BandRows() const;

    // The band of memory rows an effect writes: [BandBegin(), BandEnd()), all rows unless
    // RenderRows narrowed it.
    int32_t BandBegin() const { return bandBegin; }
    int32_t BandEnd() const { return bandEnd < 0 ? height : bandEnd; }

    // Address of pixel (x, y) of a frame.
    uint8_t* PixelAt(uint8_t* frame, int32_t x, int32_t y) const {
        return frame + (static_cast<intptr_t>(x) + static_cast<intptr_t>(y) * width) * bytesPerPixel;
    }
    const uint8_t* PixelAt(const uint8_t* frame, int32_t x, int32_t y) const {
        return frame + (static_cast<intptr_t>(x) + static_cast<intptr_t>(y) * width) * bytesPerPixel;
    }
    // Copies a pixel of 1, 2, 3 or 4 bytes; any other count copies nothing.
    static void CopyPixel(uint8_t* dst, const uint8_t* src, int32_t byteCount) {
        if (byteCount >= 1 && byteCount <= 4) std::memcpy(dst, src, static_cast<size_t>(byteCount));
    }

    // The average colour of the square of side width / 30 whose bottom-left pixel is (x, y),
    // clipped to the frame: per channel the sum over the clipped square divided by its pixel
    // count (truncating); black when the clipped square is empty. Only the first three bytes
    // of each pixel are read, with a stride of bytesPerPixel.
    std::array<uint8_t, 3> BlockAverage(const uint8_t* frame, int32_t x, int32_t y) const;

    // Copies the band's rows of src to out: what a whole-frame copy leaves in them.
    void CopyBand(uint8_t* out, const uint8_t* src) const {
        const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
        const size_t at = static_cast<size_t>(BandBegin()) * rowBytes;
        const int32_t rows = BandEnd() - BandBegin();
        if (rows > 0) std::memcpy(out + at, src + at, static_cast<size_t>(rows) * rowBytes);
    }

    // The whole frame size in bytes.
    size_t FrameBytes() const {
        return static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bytesPerPixel);
    }

    int32_t effectNumber;
    int32_t width;
    int32_t height;
    int32_t bytesPerPixel;
    double duration;
    double elapsed = 0.0;
    int32_t bandBegin = 0;
    int32_t bandEnd = -1;  // -1: to the last row
};

// One effect family function. `variant` is the small integer the dispatcher table passes.
using EffectFunction = void (*)(const TransitionEffect& fx, int variant, const uint8_t* oldFrame,
                                const uint8_t* newFrame, uint8_t* outFrame);

struct EffectEntry {
    EffectFunction function;  // nullptr: not in the table, the plain cut
    int variant;
    // For an effect whose work comes in units of several rows: the rows of one unit.
    int32_t (*bandRows)(const TransitionEffect& fx) = nullptr;
};

// The table entry of an effect number; nullptr outside 1..37.
const EffectEntry* FindEffect(int32_t effectNumber);

// The plain cut: newFrame copied to outFrame whole.
void PlainCut(const TransitionEffect& fx, const uint8_t* newFrame, uint8_t* outFrame);

// Blends one channel with weight f (0 old, 1 new): trunc(old * (1 - f) + new * f), computed in
// double precision. A weight held in single precision is widened first: only the weight itself
// is single, the arithmetic that combines it with the channel values is not (in single, a blend
// of two equal values could lose one).
inline uint8_t BlendChannel(uint8_t oldValue, uint8_t newValue, double f) {
    return static_cast<uint8_t>(static_cast<int>(oldValue * (1.0 - f) + newValue * f));
}
inline uint8_t BlendChannel(uint8_t oldValue, uint8_t newValue, float f) {
    return BlendChannel(oldValue, newValue, static_cast<double>(f));
}
// Blends the first three bytes of a pixel.
template <typename Weight>
inline void BlendPixel(uint8_t* out, const uint8_t* oldPixel, const uint8_t* newPixel, Weight f) {
    out[0] = BlendChannel(oldPixel[0], newPixel[0], f);
    out[1] = BlendChannel(oldPixel[1], newPixel[1], f);
    out[2] = BlendChannel(oldPixel[2], newPixel[2], f);
}

}  // namespace slide
