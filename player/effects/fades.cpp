// Fades, dissolves and mosaic: effects that change the whole picture at once. Every pixel of
// outFrame is written.

#include <algorithm>
#include <vector>

#include "player/effects/effects.h"
#include "player/effects/pixel_runs.h"
#include "player/engine/player_random.h"

namespace slide::effects {

namespace {

// The generator's step s -> s x 214013 + 2531011 as an affine map, so that n steps can be
// taken at once (n-fold composition by repeated squaring) or in interleaved lanes.
struct GeneratorStep {
    uint32_t multiplier;
    uint32_t increment;
};
constexpr GeneratorStep kOneStep{214013u, 2531011u};

// `first` followed by `second`.
constexpr GeneratorStep Then(GeneratorStep first, GeneratorStep second) {
    return {second.multiplier * first.multiplier, second.multiplier * first.increment + second.increment};
}
GeneratorStep Steps(uint64_t count) {
    GeneratorStep result{1u, 0u};
    GeneratorStep power = kOneStep;
    while (count != 0) {
        if (count & 1) result = Then(result, power);
        power = Then(power, power);
        count >>= 1;
    }
    return result;
}

}  // namespace

// f = p' and e = 1 - f, both held in single precision; each channel trunc(e x old + f x new),
// the products and their sum in double.
void CrossFade(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
               uint8_t* outFrame) {
    const float f = static_cast<float>(fx.Progress());
    const float e = static_cast<float>(1.0 - static_cast<double>(f));
    const double oldWeight = e, newWeight = f;
    const int32_t bpp = fx.bytesPerPixel;
    if (bpp == 3) {
        const size_t at = static_cast<size_t>(fx.BandBegin()) * fx.GetWidth() * 3;
        BlendPixels(outFrame + at, oldFrame + at, newFrame + at,
                    fx.GetWidth() * (fx.BandEnd() - fx.BandBegin()), 3, oldWeight, newWeight);
        return;
    }
    for (int32_t y = fx.BandBegin(); y < fx.BandEnd(); ++y) {
        BlendPixels(fx.PixelAt(outFrame, 0, y), fx.PixelAt(oldFrame, 0, y),
                    fx.PixelAt(newFrame, 0, y), fx.GetWidth(), bpp, oldWeight, newWeight);
    }
}

// The old photo fades to black over the first half, the new photo rises from black over the
// second: c = 2p while elapsed < duration / 2, else 2 - 2p, held in single precision;
// e = 1 - c and each channel is trunc(e x old) in the first half, trunc(e x new) in the second,
// in double. Exactly at the midpoint the second-half rule gives e = 0, pure black.
void FadeThroughBlack(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                      const uint8_t* newFrame, uint8_t* outFrame) {
    const bool firstHalf = fx.duration * 0.5 > fx.elapsed;
    const float c = firstHalf ? static_cast<float>(2 * fx.Progress())
                              : static_cast<float>(1 - (fx.elapsed - fx.duration * 0.5) / fx.duration * 2);
    const double e = 1.0 - static_cast<double>(c);
    const uint8_t* src = firstHalf ? oldFrame : newFrame;
    const int32_t bpp = fx.bytesPerPixel;
    const size_t first = static_cast<size_t>(fx.BandBegin()) * fx.GetWidth();
    const size_t end = static_cast<size_t>(fx.BandEnd()) * fx.GetWidth();
    if (bpp == 3) {
        ScaleBytes(outFrame + first * 3, src + first * 3, (end - first) * 3, e);
        return;
    }
    for (size_t i = first; i < end; ++i) ScaleBytes(outFrame + i * bpp, src + i * bpp, 3, e);
}

// For every pixel in memory order one draw r (0..32767) from the shared generator; the pixel
// is new when r x p' x (1 / 32768) >= 0.5, else old. Until p' passes 0.5 no draw can turn a
// pixel new, yet the draws still advance the generator.
//
// The test is monotonic in r, so it becomes one threshold on r; the draws run in four
// interleaved lanes (each lane advances four generator steps at once) so they do not wait on
// one another, and give exactly the sequence of single draws. A band of rows starts from the
// state the draws of the pixels before it leave (n steps at once), so every pixel gets the
// draw it gets in a whole-frame step; the generator itself moves on in SkipDissolveDraws.
void RandomDissolve(const TransitionEffect& fx, int, const uint8_t* oldFrame,
                    const uint8_t* newFrame, uint8_t* outFrame) {
    const double p = static_cast<float>(fx.Progress());
    int32_t threshold = 32768;  // first r that turns a pixel new; 32768: none does
    for (int32_t r = 32767; r >= 0 && r * p * (1.0 / 32768) >= 0.5; --r) threshold = r;

    const int32_t bpp = fx.bytesPerPixel;
    const size_t first = static_cast<size_t>(fx.BandBegin()) * fx.GetWidth();
    const size_t pixels = static_cast<size_t>(fx.BandEnd()) * fx.GetWidth();
    if (threshold > 32767) {
        BlendPixels(outFrame + first * bpp, oldFrame + first * bpp, newFrame + first * bpp,
                    static_cast<int32_t>(pixels - first), bpp, 0.0f);
        return;
    }

    // The source is picked by index rather than by a branch: the draws are random, so a
    // branch would be mispredicted at every other pixel.
    const uint8_t* const sources[2] = {oldFrame, newFrame};
    auto put = [&](size_t i, uint32_t state) {
        const int32_t r = static_cast<int32_t>((state >> 16) & 0x7FFF);
        const uint8_t* src = sources[r >= threshold] + i * bpp;
        uint8_t* out = outFrame + i * bpp;
        out[0] = src[0];
        out[1] = src[1];
        out[2] = src[2];
    };
    const GeneratorStep before = Steps(first);
    uint32_t s = before.multiplier * SharedRandom().State() + before.increment;
    size_t i = first;
    if (pixels - first >= 4) {
        const GeneratorStep four = Steps(4);
        uint32_t s0 = kOneStep.multiplier * s + kOneStep.increment;
        uint32_t s1 = kOneStep.multiplier * s0 + kOneStep.increment;
        uint32_t s2 = kOneStep.multiplier * s1 + kOneStep.increment;
        uint32_t s3 = kOneStep.multiplier * s2 + kOneStep.increment;
        for (;;) {
            put(i, s0);
            put(i + 1, s1);
            put(i + 2, s2);
            put(i + 3, s3);
            s = s3;
            i += 4;
            if (i + 4 > pixels) break;
            s0 = four.multiplier * s0 + four.increment;
            s1 = four.multiplier * s1 + four.increment;
            s2 = four.multiplier * s2 + four.increment;
            s3 = four.multiplier * s3 + four.increment;
        }
    }
    for (; i < pixels; ++i) {
        s = kOneStep.multiplier * s + kOneStep.increment;
        put(i, s);
    }
}

void SkipDissolveDraws(const TransitionEffect& fx) {
    PlayerRandom& generator = SharedRandom();
    const GeneratorStep all = Steps(static_cast<uint64_t>(fx.GetWidth()) * fx.GetHeight());
    generator.Seed(all.multiplier * generator.State() + all.increment);
}

// Square blocks of one colour, aligned to pixel (0, 0). m = min(W, H), the smallest block is
// m / 40 and the size scale m / 2: up to the midpoint the old photo is shown in blocks of
// trunc(g p') (at least m / 40), after it the new photo in blocks of trunc(g (1 - p')). Each
// block takes BlockAverage of the source at its origin.
//
// The pixels are rewritten in memory order, each block origin from BlockAverage over a square
// that has not been rewritten yet, so every block's colour is the average over the unaltered
// source photo. That lets the fast path compute all averages from the source directly: per
// row of blocks it keeps the column sums of the square's rows (sliding them from one block
// row to the next), sums each block's columns, and fills the rows of the block row from one
// patterned row.
int32_t MosaicBlock(const TransitionEffect& fx) {
    const int32_t m = std::min(fx.GetWidth(), fx.GetHeight());
    const int32_t smallest = m / 40;
    const int32_t scale = m / 2;
    const float p = static_cast<float>(fx.Progress());
    const double size = p > 0.5f ? scale * (1.0 - static_cast<double>(p)) : scale * static_cast<double>(p);
    const int32_t block = size > smallest ? static_cast<int32_t>(size) : smallest;
    // Frames whose smaller side is under 40 have no smallest block; they get blocks of one pixel.
    return std::max(block, 1);
}

void Mosaic(const TransitionEffect& fx, int, const uint8_t* oldFrame, const uint8_t* newFrame,
            uint8_t* outFrame) {
    const int32_t w = fx.GetWidth();
    const int32_t h = fx.GetHeight();
    const int32_t bpp = fx.bytesPerPixel;
    const int32_t block = MosaicBlock(fx);
    const uint8_t* src = static_cast<float>(fx.Progress()) > 0.5f ? newFrame : oldFrame;

    if (bpp != 3) {
        // The plain rule: origins take the average, every other pixel copies its origin.
        std::memcpy(outFrame, src, fx.FrameBytes());
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* pixel = fx.PixelAt(outFrame, x, y);
                if (x % block == 0 && y % block == 0) {
                    const auto colour = fx.BlockAverage(outFrame, x, y);
                    pixel[0] = colour[0];
                    pixel[1] = colour[1];
                    pixel[2] = colour[2];
                } else {
                    TransitionEffect::CopyPixel(
                        pixel, fx.PixelAt(outFrame, block * (x / block), block * (y / block)), bpp);
                }
            }
        }
        return;
    }

    const int32_t side = w / 30;  // the averaged square
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    std::vector<uint32_t> columnSums(rowBytes, 0);
    std::vector<uint8_t> pattern(rowBytes);
    int32_t summedFrom = 0, summedTo = 0;  // rows [from, to) held in columnSums
    auto addRow = [&](int32_t y) {
        const uint8_t* row = src + static_cast<size_t>(y) * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i) columnSums[i] += row[i];
    };
    auto subtractRow = [&](int32_t y) {
        const uint8_t* row = src + static_cast<size_t>(y) * rowBytes;
        for (size_t i = 0; i < rowBytes; ++i) columnSums[i] -= row[i];
    };

    // A band starts at the block row holding its first row and writes only its own rows. (A
    // step pool cuts its bands at block rows, so that no two threads sum the same block row.)
    const int32_t bandEnd = fx.BandEnd();
    for (int32_t y0 = fx.BandBegin() / block * block; y0 < bandEnd; y0 += block) {
        const int32_t from = y0;
        const int32_t to = std::min<int64_t>(static_cast<int64_t>(y0) + side, h);
        if (from >= summedTo || to < summedTo) {
            std::fill(columnSums.begin(), columnSums.end(), 0u);
            for (int32_t y = from; y < to; ++y) addRow(y);
        } else {
            for (int32_t y = summedFrom; y < from; ++y) subtractRow(y);
            for (int32_t y = summedTo; y < to; ++y) addRow(y);
        }
        summedFrom = from;
        summedTo = to;

        const int64_t rows = to - from;
        for (int32_t x0 = 0; x0 < w; x0 += block) {
            const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(x0) + side, w));
            const uint64_t count = static_cast<uint64_t>(rows) * static_cast<uint64_t>(x1 - x0);
            uint8_t colour[3] = {0, 0, 0};
            if (count != 0) {
                uint64_t sum[3] = {0, 0, 0};
                for (int32_t x = x0; x < x1; ++x) {
                    sum[0] += columnSums[x * 3];
                    sum[1] += columnSums[x * 3 + 1];
                    sum[2] += columnSums[x * 3 + 2];
                }
                for (int k = 0; k < 3; ++k) colour[k] = static_cast<uint8_t>(sum[k] / count);
            }
            const int32_t end = std::min(x0 + block, w);
            for (int32_t x = x0; x < end; ++x) {
                pattern[x * 3] = colour[0];
                pattern[x * 3 + 1] = colour[1];
                pattern[x * 3 + 2] = colour[2];
            }
        }
        const int32_t blockEnd = std::min<int64_t>(static_cast<int64_t>(y0) + block, bandEnd);
        for (int32_t y = std::max(y0, fx.BandBegin()); y < blockEnd; ++y) {
            std::memcpy(outFrame + static_cast<size_t>(y) * rowBytes, pattern.data(), rowBytes);
        }
    }
}

}  // namespace slide::effects
