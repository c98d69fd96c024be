/*
 * Turns an effect number into a drawing function through a fixed table and runs that function over
 * a band of memory rows. A whole step is RenderRows over the full height followed by FinishStep; a
 * caller that shares the rows among threads makes the same two calls itself, with FinishStep once
 * after the last band. Drawing works on a narrowed copy of the step, so threads can share one
 * object. Numbers without a table function end in the plain cut.
 */
#include "player/engine/transition_effect.h"

#include <algorithm>

#include "player/effects/effects.h"

namespace slide {

namespace {

// Must stay equal to the index of RandomDissolve in the table below, since FinishStep recognises
// the effect by this number alone.
constexpr int32_t kRandomDissolveNumber = 19;

// Effect number -> family function and variant. Index 0 is unused.
const EffectEntry kEffectTable[kLastEffect + 1] = {
    /*  0 */ {nullptr, 0},
    /*  1 */ {effects::SoftWipe, 0},
    /*  2 */ {effects::SoftWipe, 1},
    /*  3 */ {effects::SoftWipe, 2},
    /*  4 */ {effects::SoftWipe, 3},
    /*  5 */ {effects::CrossFade, 0},
    /*  6 */ {effects::FadeThroughBlack, 0},
    /*  7 */ {effects::HorizontalBlinds, 0},
    /*  8 */ {effects::VerticalBlinds, 0},
    /*  9 */ {effects::CornerZoomIn, 0},
    /* 10 */ {effects::Mosaic, 0, effects::MosaicBlock},
    /* 11 */ {effects::DiagonalWipe, 0},
    /* 12 */ {effects::DiagonalWipe, 1},
    /* 13 */ {effects::ShrinkAway, 0},
    /* 14 */ {effects::TurnAway, 0},
    /* 15 */ {effects::SpinAway, 0},
    /* 16 */ {effects::SpinIn, 0},
    /* 17 */ {effects::BarnDoor, 0},
    /* 18 */ {effects::BarnDoor, 1},
    /* 19 */ {effects::RandomDissolve, 0},
    /* 20 */ {effects::CrossReveal, 0},
    /* 21 */ {effects::CrossReveal, 1},
    /* 22 */ {effects::EllipseIris, 0},
    /* 23 */ {effects::NineEllipses, 0},
    /* 24 */ {effects::CircleIris, 0},
    /* 25 */ {effects::BoxIris, 0},
    /* 26 */ {effects::TwentyFiveBoxes, 0},
    /* 27 */ {effects::MagnifyAway, 0},
    /* 28 */ {effects::SettleIn, 0},
    /* 29 */ {effects::SqueezeUp, 0},
    /* 30 */ {effects::PushDown, 0},
    /* 31 */ {effects::StretchIn, 0},
    /* 32 */ {effects::StretchIn, 1},
    /* 33 */ {effects::UncoverUp, 0},
    /* 34 */ {effects::CentreFan, 0},
    /* 35 */ {effects::CornerSweep, 0},
    /* 36 */ {effects::TopFan, 0},
    /* 37 */ {effects::SwingIn, 0},
};

}  // namespace

int32_t TransitionEffect::BandRows() const {
    const EffectEntry* entry = FindEffect(effectNumber);
    return entry != nullptr && entry->bandRows != nullptr ? entry->bandRows(*this) : 1;
}

const EffectEntry* FindEffect(int32_t effectNumber) {
    // The number is used directly as the array index, so this range check is what keeps the lookup
    // inside the table.
    if (effectNumber < kFirstEffect || effectNumber > kLastEffect) return nullptr;
    return &kEffectTable[effectNumber];
}

void PlainCut(const TransitionEffect& fx, const uint8_t* newFrame, uint8_t* outFrame) {
    const size_t rowBytes = static_cast<size_t>(fx.width) * static_cast<size_t>(fx.bytesPerPixel);
    const size_t at = static_cast<size_t>(fx.BandBegin()) * rowBytes;
    // An end before the beginning counts as zero rows; without the max, the negative difference
    // would become a huge size_t.
    const size_t rows = static_cast<size_t>(std::max(fx.BandEnd() - fx.BandBegin(), 0));
    std::memcpy(outFrame + at, newFrame + at, rows * rowBytes);
}

std::array<uint8_t, 3> TransitionEffect::BlockAverage(const uint8_t* frame, int32_t x,
                                                       int32_t y) const {
    // The division truncates: a width of 640 gives a side of 21, and a width below 30 gives 0,
    // which ends in the black result.
    const int32_t side = width / 30;
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t bottom = std::max<int64_t>(y, 0);
    // Added in 64 bits so that a large x cannot overflow. With width 640, x = 630 leaves columns
    // 630 to 639, and x = -5 leaves columns 0 to 15.
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + side, width);
    const int64_t top = std::min<int64_t>(static_cast<int64_t>(y) + side, height);
    std::array<uint8_t, 3> colour{0, 0, 0};
    if (left >= right || bottom >= top) return colour;
    uint64_t sum[3] = {0, 0, 0};
    for (int64_t row = bottom; row < top; ++row) {
        for (int64_t column = left; column < right; ++column) {
            const uint8_t* pixel = PixelAt(frame, static_cast<int32_t>(column), static_cast<int32_t>(row));
            sum[0] += pixel[0];
            sum[1] += pixel[1];
            sum[2] += pixel[2];
        }
    }
    // Not zero, because empty squares have already returned.
    const uint64_t count = static_cast<uint64_t>((right - left) * (top - bottom));
    for (int k = 0; k < 3; ++k) colour[k] = static_cast<uint8_t>(sum[k] / count);
    return colour;
}

void TransitionEffect::RenderStep(const uint8_t* oldFrame, const uint8_t* newFrame,
                                  uint8_t* outFrame) const {
    RenderRows(oldFrame, newFrame, outFrame, 0, height);
    FinishStep();
}

void TransitionEffect::RenderRows(const uint8_t* oldFrame, const uint8_t* newFrame,
                                  uint8_t* outFrame, int32_t firstRow, int32_t endRow) const {
    // The band limits go into a copy, so threads drawing other bands from the same object do not
    // see them change.
    TransitionEffect band = *this;
    band.bandBegin = std::clamp(firstRow, 0, height);
    // The lower bound is the clamped beginning, so a reversed range becomes empty: with height
    // 100, rows 50 to 40 give [50, 50) and rows 90 to 120 give [90, 100).
    band.bandEnd = std::clamp(endRow, band.bandBegin, height);
    const EffectEntry* entry = FindEffect(effectNumber);
    if (entry == nullptr || entry->function == nullptr) {
        PlainCut(band, newFrame, outFrame);
        return;
    }
    entry->function(band, entry->variant, oldFrame, newFrame, outFrame);
}

void TransitionEffect::FinishStep() const {
    // Must wait until all bands are drawn, as they read the generator state that this call moves
    // on.
    if (effectNumber == kRandomDissolveNumber) effects::SkipDissolveDraws(*this);
}

}  // namespace slide
