// Iris shapes (effects 20-26): the frames where cells leave pixels unwritten, the behaviour at
// the start and the end of a transition, and a byte-for-byte comparison of every effect with a
// plain per-pixel version of its rules on random frame sizes and progress values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "effect_test_util.h"
#include "player/engine/transition_effect.h"

namespace slide::test {
namespace {

// Each effect is worked out twice: by a slow reference that decides every pixel on its own, and by
// the engine's TransitionEffect. Both start from an output buffer holding the same fill byte, so a
// pixel that neither writes still compares equal, and one that only one side writes shows up
// unless it writes the fill. The reference copies the mixture of single and double precision step
// by step, because one rounding more or less can change a blended byte after truncation. The other
// tests do not use the reference: they check frames against values worked out by hand for solid or
// random photos.
constexpr int kCrossGrow = 20, kCrossShrink = 21, kEllipse = 22, kNineEllipses = 23,
              kCircle = 24, kBox = 25, kTwentyFiveBoxes = 26;

// ---------------------------------------------------------------------------------------------
// The plain rules, one pixel at a time, straight from their definitions.

struct Plain {
    // The reference only borrows the three frames, so they must outlive it. The pixel helpers
    // write to out alone and do no bounds checks; the loops that call them keep x and y inside the
    // frame.
    int32_t w, h, bpp;
    double elapsed, duration;
    const Frame& oldF;
    const Frame& newF;
    Frame& out;

    double P() const { return elapsed / duration; }
    // Rows are packed without padding. Widening y first makes the whole product size_t, so large
    // frames do not overflow 32 bits.
    size_t At(int32_t x, int32_t y) const { return (static_cast<size_t>(y) * w + x) * bpp; }
    void Copy(const Frame& src, int32_t x, int32_t y) {
        for (int32_t i = 0; i < bpp; ++i) out[At(x, y) + i] = src[At(x, y) + i];
    }
    // Truncates, never rounds: old 0, new 250 and f = 0.5588 give 139.7, stored as 139. Only three
    // channels are written even when bpp is 4, so a fourth byte keeps what it held before. f must
    // lie in 0..1 for the result to fit a byte.
    void BlendD(int32_t x, int32_t y, double f) {
        for (int32_t i = 0; i < 3; ++i) {
            out[At(x, y) + i] = static_cast<uint8_t>(
                static_cast<int>(oldF[At(x, y) + i] * (1.0 - f) + newF[At(x, y) + i] * f));
        }
    }
    // A weight held in single precision, blended in double.
    void BlendF(int32_t x, int32_t y, float f) { BlendD(x, y, static_cast<double>(f)); }

    // A zero semi-axis: the centre has distance 0, everything else lies outside.
    static double Quot(double n, double d) { return n == 0.0 ? 0.0 : n / d; }

    // Sorts a pixel by two scaled distances: ro against the outer semi-axes (ox, oy) and ri
    // against the inner ones (hx, hy). Past the outer ellipse it is old, within the inner one new,
    // and between them blended. ro exactly 1 takes the new photo, since neither comparison holds
    // for it.
    void EllipsePixel(int32_t x, int32_t y, int32_t cx, int32_t cy, double hx, double hy,
                      double ox, double oy) {
        const int32_t dx = x - cx, dy = y - cy;
        const double qx = Quot(dx, ox), qy = Quot(dy, oy);
        // The vertical square is rounded to single before the sum and the root again after it,
        // while the horizontal square stays in double. Evening this out would shift weights near
        // the rim.
        const float qy2 = static_cast<float>(qy * qy);
        const float ro = static_cast<float>(std::sqrt(qx * qx + qy2));
        if (ro > 1) {
            Copy(oldF, x, y);
            return;
        }
        // With zero inner axes, Quot gives infinity for any nonzero offset, so ri > 1 everywhere
        // except at the centre, which stays new.
        const float ix = static_cast<float>(Quot(dx, hx)), iy = static_cast<float>(Quot(dy, hy));
        const double ri = std::sqrt(static_cast<double>(ix) * ix + static_cast<double>(iy) * iy);
        if (ri > 1 && ro < 1) {
            // The fade takes up only the outer tenth of the scaled distance: ro = 0.95 gives about
            // 0.5, and from ro = 0.9 inward the weight is held at 1.
            double f = (1 - static_cast<double>(ro)) * 10;
            if (f > 1) f = 1;
            BlendD(x, y, f);
        } else {
            Copy(newF, x, y);
        }
    }

    // The rim lies inside the box, unlike the ellipse rim, which lies outside the inner ellipse.
    // The weight grows from 0 on the box edge to 1 at depth e: with hx = 256, e = 34 and dx = 239,
    // a depth of 17 gives 0.5 if the vertical edge is farther away.
    void BoxPixel(int32_t x, int32_t y, int32_t cx, int32_t cy, float hx, float hy, int32_t e) {
        const int32_t dx = std::abs(x - cx), dy = std::abs(y - cy);
        if (dx > hx || dy > hy) {
            Copy(oldF, x, y);
        } else if (dx > static_cast<double>(hx) - e || dy > static_cast<double>(hy) - e) {
            // The nearer edge sets the weight, so the rim is mitred at the corners. For widths
            // below 30 e is 0, but then the rim test repeats the outside test that has just
            // failed, and the division is never reached.
            const double nearest = std::min(static_cast<double>(hx) - dx, static_cast<double>(hy) - dy);
            BlendF(x, y, static_cast<float>(nearest / e));
        } else {
            Copy(newF, x, y);
        }
    }

    // Grows an ellipse with the frame's proportions until it passes the corners. For 1024 x 768, a
    // = 512, b = 384 and r = 640, so at the end g = (512 + 256) / 512 = 1.5 and the semi-axes are
    // 768 and 576. A corner then has a scaled distance of about 0.94 and is fully new.
    void EllipseIris() {
        const int32_t e = w / 30, a = w / 2, b = h / 2;
        const int32_t r = static_cast<int32_t>(std::sqrt(static_cast<double>(a * a + b * b)));
        if (a == 0) {  // one column: no half-width to scale by
            if (P() != 0) out = newF;
            return;
        }
        const float g = static_cast<float>((a + (r + b - a) / 2) * P() / a);
        // At progress 0 nothing is drawn, not even the old photo, so the output keeps its fill.
        if (g == 0) return;
        const float hx = static_cast<float>(g * (w / 2));
        const double hy = static_cast<double>(g) * (h / 2);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                EllipsePixel(x, y, w / 2, h / 2, hx, hy, static_cast<double>(hx) + e, hy + e);
    }

    // Unlike the single ellipse, this has no early exit at progress 0: the inner axes are then 0
    // and the outer ones e, which leaves a soft disc in each cell.
    void NineEllipses() {
        const int32_t e = w / 30, a = w / 6, c = (h / 3) / 2;
        // Below a width of 6 the cells have no columns, so nothing would be written anyway;
        // leaving here avoids dividing by a.
        if (a == 0) return;
        const int32_t r = static_cast<int32_t>(std::sqrt(static_cast<double>(a * a + c * c)));
        const float g = static_cast<float>((a + (r + c - a) / 4) * P() / a);
        const float hx = static_cast<float>(a * static_cast<double>(g));
        const double hy = static_cast<double>(g) * c;
        for (int32_t k = 0; k < 9; ++k) {
            // Multiplying before dividing spreads the remainder over the cell starts: at width
            // 1024 they are 0, 341 and 682. Each cell is only 2 * (w / 6) = 340 wide, so gaps
            // remain between cells and at the right edge.
            const int32_t cy = ((k / 3) * h) / 3 + h / 6, cx = (w * (k % 3)) / 3 + w / 6;
            for (int32_t y = cy - h / 6; y <= cy + h / 6 - 1; ++y)
                for (int32_t x = cx - w / 6; x <= cx + w / 6 - 1; ++x)
                    EllipsePixel(x, y, cx, cy, hx, hy, static_cast<double>(hx) + e, hy + e);
        }
    }

    // The radius at the end is the half-diagonal cut to a whole number: 640 exactly for 1024 x
    // 768, but 819 instead of 819.6 for 1280 x 1024, where a corner can still fall in the rim.
    void CircleIris() {
        if (P() == 0) return;
        const int32_t e = w / 30;
        const int32_t r = static_cast<int32_t>(
            std::sqrt(static_cast<double>((h / 2) * (h / 2) + (w / 2) * (w / 2))));
        // Progress is rounded to single before the multiplication and the product is rounded once
        // more; both roundings belong to the rule.
        const float inner = static_cast<float>(r * static_cast<double>(static_cast<float>(P())));
        const float outer = static_cast<float>(static_cast<double>(inner) + e);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) EllipsePixel(x, y, w / 2, h / 2, inner, inner, outer, outer);
    }

    void BoxIris() {
        // Multiplies by elapsed first and divides by duration last. Going through P() could round
        // differently and move a pixel across the box edge.
        const float hx = static_cast<float>(w * elapsed * 0.5 / duration);
        const float hy = static_cast<float>(h * elapsed * 0.5 / duration);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) BoxPixel(x, y, w / 2, h / 2, hx, hy, w / 30);
    }

    // A half-size of a tenth of the frame brings each box to about its cell's edges at the end.
    // Cells are 2 * (w / 10) by 2 * (h / 10), so sizes that do not divide by 10 leave unwritten
    // lines.
    void TwentyFiveBoxes() {
        const float hx = static_cast<float>(w * elapsed * 0.1 / duration);
        const float hy = static_cast<float>(h * elapsed * 0.1 / duration);
        for (int32_t k = 0; k < 25; ++k) {
            const int32_t cy = ((k / 5) * h) / 5 + h / 10, cx = (w * (k % 5)) / 5 + w / 10;
            for (int32_t y = cy - h / 10; y <= cy + h / 10 - 1; ++y)
                for (int32_t x = cx - w / 10; x <= cx + w / 10 - 1; ++x)
                    BoxPixel(x, y, cx, cy, hx, hy, w / 30);
        }
    }

    // bx and by are the half-widths of the vertical and horizontal arms. Variant 0 widens them
    // with the new photo inside; variant 1 starts at half the frame and narrows them with the old
    // photo inside.
    void CrossReveal(int variant) {
        const int32_t e = w / 30;
        const float p1 = static_cast<float>(P());
        int32_t bx = static_cast<int32_t>(w * static_cast<double>(p1) * 0.5);
        int32_t by = static_cast<int32_t>(h * static_cast<double>(p1) * 0.5);
        if (variant == 1) {
            bx = w / 2 - bx;
            by = h / 2 - by;
        }
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const int32_t dx = std::abs(x - w / 2), dy = std::abs(y - h / 2);
                // The comparison includes equality, so even arms of half-width 0 hold the centre
                // row and column.
                if (dx <= bx || dy <= by) {
                    Copy(variant == 0 ? newF : oldF, x, y);
                } else if (dx > bx + e && dy > by + e) {
                    Copy(variant == 0 ? oldF : newF, x, y);
                } else {
                    // Here at least one of u and v is within e, so d comes to the smaller of the
                    // two: the distance to the nearer arm. With e = 0 the branch above catches
                    // every pixel outside the arms, so the division by e is not reached.
                    const int32_t u = dx - bx, v = dy - by;
                    const int32_t d = v > e ? u : u > e ? v : std::min(u, v);
                    const double q = static_cast<double>(d) / e;
                    // The shrinking weight is left as 1 - (1 - q) because the two subtractions can
                    // round differently from plain q.
                    BlendF(x, y, static_cast<float>(variant == 0 ? 1 - q : 1 - (1 - q)));
                }
            }
        }
    }

    // A number outside this set draws nothing and leaves the fill in place.
    void Run(int32_t number) {
        switch (number) {
            case kCrossGrow: CrossReveal(0); break;
            case kCrossShrink: CrossReveal(1); break;
            case kEllipse: EllipseIris(); break;
            case kNineEllipses: NineEllipses(); break;
            case kCircle: CircleIris(); break;
            case kBox: BoxIris(); break;
            case kTwentyFiveBoxes: TwentyFiveBoxes(); break;
        }
    }
};

Frame RenderPlain(int32_t number, int32_t w, int32_t h, int32_t bpp, double elapsed,
                  double duration, const Frame& oldF, const Frame& newF, uint8_t fill) {
    Frame out(oldF.size(), fill);
    Plain plain{w, h, bpp, elapsed, duration, oldF, newF, out};
    plain.Run(number);
    return out;
}

// Uses a new TransitionEffect per frame, so no state carries over between cases. Size, time and
// effect number are all set before RenderStep.
Frame RenderEngine(int32_t number, int32_t w, int32_t h, int32_t bpp, double elapsed,
                   double duration, const Frame& oldF, const Frame& newF, uint8_t fill) {
    Frame out(oldF.size(), fill);
    TransitionEffect fx;
    fx.SetFrame(w, h, bpp, duration);
    fx.SetElapsed(elapsed);
    fx.SetEffectNumber(number);
    fx.RenderStep(oldF.data(), newF.data(), out.data());
    return out;
}

const int32_t kIrisEffects[] = {kCrossGrow, kCrossShrink, kEllipse, kNineEllipses,
                                kCircle,    kBox,         kTwentyFiveBoxes};

// ---------------------------------------------------------------------------------------------
// Unwritten pixels of the grid effects

struct Uncovered {
    int32_t number, w, h;
    // A pixel is expected unwritten if its column or its row is listed; an empty set means no gaps
    // that way.
    std::set<int32_t> columns, rows;
};

TEST(IrisGrid, CellsLeaveExactlyTheseColumnsAndRowsUnwritten) {
    // The gaps follow from the integer cell layout. Nine ellipses at width 800 start at 0, 266 and
    // 533 and are 266 wide, which leaves 532 and 799. Twenty-five boxes at width 1024 start at 0,
    // 204, 409, 614 and 819 and are 204 wide, which leaves 408, 613, 818 and 1023.
    const Uncovered cases[] = {
        {kNineEllipses, 1024, 768, {340, 681, 1022, 1023}, {}},
        {kNineEllipses, 800, 600, {532, 799}, {}},
        {kNineEllipses, 1280, 1024, {852, 1279}, {340, 681, 1022, 1023}},
        {kTwentyFiveBoxes, 1024, 768, {408, 613, 818, 1023},
         {152, 305, 306, 459, 612, 613, 766, 767}},
        {kTwentyFiveBoxes, 800, 600, {}, {}},
        {kTwentyFiveBoxes, 640, 480, {}, {}},
    };
    for (const Uncovered& c : cases) {
        // Neither photo nor any blend of them has a zero byte, so zero marks an unwritten pixel.
        const Frame oldF = SolidFrame(c.w, c.h, 10, 20, 30);
        const Frame newF = SolidFrame(c.w, c.h, 200, 150, 100);
        // The gaps depend on the layout alone, so the same ones must appear at every progress
        // value, both ends included.
        for (double p : {0.0, 0.3, 0.75, 1.0}) {
            const Frame out = Render(c.number, c.w, c.h, p * 1.5, oldF, newF);
            int mismatches = 0;
            // Both loops stop at five mismatches, so a shifted cell does not flood the log with
            // one message per pixel.
            for (int32_t y = 0; y < c.h && mismatches < 5; ++y) {
                for (int32_t x = 0; x < c.w && mismatches < 5; ++x) {
                    const bool expectUnwritten = c.columns.count(x) || c.rows.count(y);
                    const uint8_t* px = Px(out, c.w, x, y);
                    const bool unwritten = px[0] == 0 && px[1] == 0 && px[2] == 0;
                    if (unwritten != expectUnwritten) {
                        ++mismatches;
                        ADD_FAILURE() << "effect " << c.number << " " << c.w << "x" << c.h
                                      << " p=" << p << ": pixel (" << x << ", " << y << ") "
                                      << (unwritten ? "unwritten" : "written");
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Start and end of a transition

// What a whole frame must be: untouched (still the fill), the old photo or the new photo.
enum class Whole { kUntouched, kOld, kNew };

struct EndCase {
    int32_t number, w, h;
    double p;
    Whole expected;
};

// The shrinking cross is wholly old at 0 because its arms reach w / 2, the largest possible
// distance from the centre column. The box is wholly old because its one inside pixel, the centre,
// gets weight 0; that needs a rim, so widths of at least 30.
TEST(IrisEnds, WholeFrameOutcomes) {
    const EndCase cases[] = {
        {kEllipse, 1024, 768, 0.0, Whole::kUntouched},
        {kEllipse, 333, 201, 0.0, Whole::kUntouched},
        {kCircle, 1024, 768, 0.0, Whole::kUntouched},
        {kCircle, 333, 201, 0.0, Whole::kUntouched},
        {kBox, 1024, 768, 0.0, Whole::kOld},
        {kBox, 333, 201, 0.0, Whole::kOld},
        {kCrossShrink, 1024, 768, 0.0, Whole::kOld},
        {kCrossShrink, 333, 201, 0.0, Whole::kOld},
        {kEllipse, 1024, 768, 1.0, Whole::kNew},
        {kCrossGrow, 1024, 768, 1.0, Whole::kNew},
    };
    for (const EndCase& c : cases) {
        const Frame oldF = RandomFrame(c.w, c.h, 1);
        const Frame newF = RandomFrame(c.w, c.h, 2);
        // The nonzero fill tells an untouched frame from one painted black.
        const Frame out = RenderEngine(c.number, c.w, c.h, 3, c.p * 1.5, 1.5, oldF, newF, 0x5A);
        const Frame expected = c.expected == Whole::kOld   ? oldF
                               : c.expected == Whole::kNew ? newF
                                                           : Frame(oldF.size(), 0x5A);
        EXPECT_TRUE(SameFrame(expected, out, c.w)) << "effect " << c.number << " " << c.w << "x"
                                                   << c.h << " p=" << c.p;
    }
}

// Solid photos make every blend weight visible: with old 0 and new 250, a pixel's value is
// trunc(250 f).
constexpr uint8_t kOldValue = 0, kNewValue = 250;

struct Solids {
    // w and h must stay declared before the frames, whose initializers read them.
    int32_t w, h;
    Frame oldF = SolidFrame(w, h, kOldValue, kOldValue, kOldValue);
    Frame newF = SolidFrame(w, h, kNewValue, kNewValue, kNewValue);
    Frame Step(int32_t number, double p) const { return Render(number, w, h, p * 1.5, oldF, newF); }
};

TEST(IrisEnds, CrossGrowingStartsOnTheCentreLinesWithARim) {
    for (auto [w, h] : {std::pair{1024, 768}, std::pair{641, 479}}) {
        const Solids s{w, h};
        const Frame out = s.Step(kCrossGrow, 0.0);
        const int32_t e = w / 30, cx = w / 2, cy = h / 2;
        for (int32_t x = 0; x < w; ++x) EXPECT_EQ(Px(out, w, x, cy)[0], kNewValue) << x;
        for (int32_t y = 0; y < h; ++y) EXPECT_EQ(Px(out, w, cx, y)[0], kNewValue) << y;
        // Away from the centre row the rim fades from nearly new next to the centre column to
        // old at distance e, on both sides; beyond it the old photo shows.
        const int32_t y = h / 8;
        // Row h / 8 is farther than e from the centre row, so only the distance d to the centre
        // column counts and the weight is 1 - d / e. For e = 34 the first value is trunc(250 * 33
        // / 34) = 242, and each step drops by about 7, enough to stay strictly falling after
        // truncation.
        for (int32_t side : {-1, 1}) {
            int previous = kNewValue;
            for (int32_t d = 1; d <= e + 3; ++d) {
                const int value = Px(out, w, cx + side * d, y)[0];
                if (d < e) {
                    EXPECT_GT(value, kOldValue) << d;
                    EXPECT_LT(value, previous) << d;
                } else {
                    EXPECT_EQ(value, kOldValue) << d;
                }
                previous = value;
            }
        }
    }
}

// At the end both half-widths are 0, so only the centre lines remain in the cross. The weight
// beside them is d / e: with e = 26 it starts at trunc(250 / 26) = 9 and reaches exactly 250 at d
// = 26.
TEST(IrisEnds, CrossShrinkingEndsWithTheCentreLinesStillOld) {
    const int32_t w = 800, h = 600, e = w / 30, cx = w / 2, cy = h / 2;
    const Solids s{w, h};
    const Frame out = s.Step(kCrossShrink, 1.0);
    for (int32_t x = 0; x < w; ++x) EXPECT_EQ(Px(out, w, x, cy)[0], kOldValue) << x;
    for (int32_t y = 0; y < h; ++y) EXPECT_EQ(Px(out, w, cx, y)[0], kOldValue) << y;
    // The rim rises toward new away from the centre column; the corners are new.
    const int32_t y = h / 8;
    int previous = kOldValue;
    for (int32_t d = 1; d <= e; ++d) {
        const int value = Px(out, w, cx + d, y)[0];
        EXPECT_GT(value, previous) << d;
        previous = value;
    }
    EXPECT_EQ(previous, kNewValue);
    EXPECT_EQ(Px(out, w, 0, 0)[0], kNewValue);
    EXPECT_EQ(Px(out, w, w - 1, h - 1)[0], kNewValue);
}

TEST(IrisEnds, CircleAtTheEndLeavesAtMostTheCornerPixelsInTheRim) {
    for (auto [w, h] : {std::pair{1024, 768}, std::pair{800, 600}, std::pair{1280, 1024},
                        std::pair{1920, 1080}}) {
        const Solids s{w, h};
        const Frame out = s.Step(kCircle, 1.0);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const bool corner = (x == 0 || x == w - 1) && (y == 0 || y == h - 1);
                if (!corner && Px(out, w, x, y)[0] != kNewValue) {
                    ADD_FAILURE() << w << "x" << h << ": (" << x << ", " << y << ") not new";
                    // Leaves the whole test at the first miss, so later sizes are not looked at
                    // after a failure.
                    return;
                }
            }
        }
    }
}

TEST(IrisEnds, NineEllipsesStartAsSoftDiscsOfAboutTheRimRadius) {
    const int32_t w = 1024, h = 768, e = w / 30;
    const Solids s{w, h};
    const Frame out = s.Step(kNineEllipses, 0.0);
    for (int32_t k = 0; k < 9; ++k) {
        const int32_t cy = ((k / 3) * h) / 3 + h / 6, cx = (w * (k % 3)) / 3 + w / 6;
        EXPECT_EQ(Px(out, w, cx, cy)[0], kNewValue) << k;
        // With both outer semi-axes equal to e = 34, an offset of 17 has ro = 0.5 and its weight
        // is capped at 1. An offset of 33 gives about 0.29, a visible blend, and 35 lies outside.
        EXPECT_EQ(Px(out, w, cx + e / 2, cy)[0], kNewValue) << k;
        EXPECT_EQ(Px(out, w, cx, cy - e / 2)[0], kNewValue) << k;
        const int soft = Px(out, w, cx + e - 1, cy)[0];
        EXPECT_GT(soft, kOldValue) << k;
        EXPECT_LT(soft, kNewValue) << k;
        EXPECT_EQ(Px(out, w, cx + e + 1, cy)[0], kOldValue) << k;
        EXPECT_EQ(Px(out, w, cx, cy + e + 1)[0], kOldValue) << k;
    }
}

TEST(IrisEnds, BoxesReachTheirEdgesAtTheEndWithTheRimStillMostlyOld) {
    struct Case {
        int32_t number, w, h, cells;
    };
    for (const Case& c : {Case{kBox, 1024, 768, 1}, Case{kTwentyFiveBoxes, 800, 600, 5}}) {
        const Solids s{c.w, c.h};
        const Frame out = s.Step(c.number, 1.0);
        // This simple cell arithmetic agrees with the renderer's only because 800 and 600 divide
        // evenly by 10; another grid size could shift the sample points.
        const int32_t e = c.w / 30, cellW = c.w / c.cells, cellH = c.h / c.cells;
        for (int32_t k = 0; k < c.cells * c.cells; ++k) {
            const int32_t x0 = (k % c.cells) * cellW, y0 = (k / c.cells) * cellH;
            const int32_t cx = x0 + cellW / 2, cy = y0 + cellH / 2;
            // The cell's outermost pixels are on the box edge: weight 0, old.
            EXPECT_EQ(Px(out, c.w, x0, cy)[0], kOldValue) << c.number << " " << k;
            EXPECT_EQ(Px(out, c.w, cx, y0)[0], kOldValue) << c.number << " " << k;
            // Half a rim inside the edge the blend is halfway.
            const int half = Px(out, c.w, x0 + e / 2, cy)[0];
            EXPECT_NEAR(half, kNewValue / 2, kNewValue / 10) << c.number << " " << k;
            // A cell no taller than twice the rim would have no fully new centre to check.
            if (cellH / 2 > e) {
                EXPECT_EQ(Px(out, c.w, cx, cy)[0], kNewValue) << c.number << " " << k;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The fast renderers against the plain rules

struct Size {
    int32_t w, h;
};

// The small sizes reach the special cases: width 1 has no half-width, widths below 6 have no
// ellipse cells, widths below 10 no box cells, and widths below 30 no rim.
TEST(IrisExact, EveryEffectMatchesThePlainRuleOnRandomInputs) {
    std::vector<Size> sizes = {{1, 1},   {1, 9},    {2, 1},    {5, 3},    {6, 6},    {10, 10},
                               {29, 17}, {30, 20},  {31, 23},  {61, 45},  {97, 61},  {101, 77},
                               {160, 120}, {333, 201}, {641, 479}, {1023, 31}};
    // More sizes from a fixed generator: odd widths and widths where width x 3 is not a
    // multiple of 4 come up often.
    uint32_t s = 12345;
    // The fixed seed makes each run draw the same values. Unsigned overflow wraps by definition,
    // and the shift drops the low bits, which repeat quickly in a generator of this kind.
    auto next = [&s](uint32_t range) {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) % range;
    };
    for (int i = 0; i < 6; ++i) sizes.push_back({static_cast<int32_t>(2 + next(700)),
                                                 static_cast<int32_t>(2 + next(400))});
    // 1e-9 is there beside 0.0 because the ellipse and the circle write nothing at exactly 0 but a
    // full frame as soon as progress is above it.
    std::vector<double> progress = {0.0, 1.0, 1e-9, 0.25, 0.5, 0.75, 0.999999};
    // These draws continue the sequence used for the sizes, so adding a random size also changes
    // the progress values.
    for (int i = 0; i < 6; ++i) progress.push_back(next(1000000) / 1e6);

    int failures = 0;
    for (const Size& size : sizes) {
        const Frame oldF = RandomFrame(size.w, size.h, 11 + size.w);
        const Frame newF = RandomFrame(size.w, size.h, 23 + size.h);
        for (double p : progress) {
            // Elapsed over duration need not round back to exactly p, so a second duration tries
            // other roundings of the same progress.
            for (double duration : {1.5, 0.7}) {
                for (int32_t number : kIrisEffects) {
                    const double elapsed = p * duration;
                    const Frame expected =
                        RenderPlain(number, size.w, size.h, 3, elapsed, duration, oldF, newF, 0);
                    const Frame actual =
                        RenderEngine(number, size.w, size.h, 3, elapsed, duration, oldF, newF, 0);
                    const auto same = SameFrame(expected, actual, size.w);
                    // The count goes up only on a mismatch, and only the first ten are reported;
                    // the loops still run to the end.
                    if (!same && ++failures <= 10) {
                        ADD_FAILURE() << "effect " << number << " " << size.w << "x" << size.h
                                      << " p=" << p << " duration " << duration << ": "
                                      << same.message();
                    }
                }
            }
        }
    }
}

TEST(IrisExact, FourBytePixelsCopyFourBytesAndBlendThree) {
    // Copies move whole pixels, blends write the three colour bytes and leave the fourth as it
    // was (here the fill 0x77).
    for (const Size& size : {Size{97, 61}, Size{160, 120}}) {
        Frame oldF(static_cast<size_t>(size.w) * size.h * 4), newF(oldF.size());
        // Asking for four times the width yields more than enough random bytes for four per pixel;
        // the copies below take just the part they need.
        const Frame a = RandomFrame(size.w * 4, size.h, 5), b = RandomFrame(size.w * 4, size.h, 6);
        std::copy(a.begin(), a.begin() + oldF.size(), oldF.begin());
        std::copy(b.begin(), b.begin() + newF.size(), newF.begin());
        for (double p : {0.0, 0.3, 0.6, 1.0}) {
            for (int32_t number : kIrisEffects) {
                const Frame expected =
                    RenderPlain(number, size.w, size.h, 4, p * 1.5, 1.5, oldF, newF, 0x77);
                const Frame actual =
                    RenderEngine(number, size.w, size.h, 4, p * 1.5, 1.5, oldF, newF, 0x77);
                // Plain equality covers the fourth byte too, so a blend that overwrote it would
                // fail here.
                EXPECT_TRUE(actual == expected) << "effect " << number << " " << size.w << "x"
                                                << size.h << " p=" << p;
            }
        }
    }
}

TEST(IrisExact, ScreenSizesMatchThePlainRule) {
    // Screen-sized frames have long rims, where single-precision rounding of the weights shows;
    // at the end the box rims of 1920 x 1080 start at a column weight of exactly 1.
    for (const Size& size : {Size{1920, 1080}, Size{1280, 1024}, Size{1366, 768}}) {
        const Frame oldF = RandomFrame(size.w, size.h, 3);
        const Frame newF = RandomFrame(size.w, size.h, 4);
        for (double p : {0.05, 0.35, 0.6, 0.9, 1.0}) {
            for (int32_t number : kIrisEffects) {
                const Frame expected = RenderPlain(number, size.w, size.h, 3, p * 1.5, 1.5, oldF, newF, 0);
                const Frame actual = RenderEngine(number, size.w, size.h, 3, p * 1.5, 1.5, oldF, newF, 0);
                EXPECT_TRUE(SameFrame(expected, actual, size.w))
                    << "effect " << number << " " << size.w << "x" << size.h << " p=" << p;
            }
        }
    }
}

TEST(IrisExact, SingleWeightsBlendInDouble) {
    // 1024 x 768 at p = 0.5, rim e = 34: weights such as 19/34 and 33/34 rounded to single land
    // the blend just below a whole number, which arithmetic in single rounds up to it.
    struct Case {
        int32_t number;
        uint8_t newValue;
        int32_t x, y;
        uint8_t expected;
    };
    const Case cases[] = {
        {kCrossGrow, 34, 241, 0, 18},        // u = 15: f = 1 - 15/34
        {kCrossShrink, 34, 223, 0, 32},      // u = 33: f = 33/34
        {kBox, 34, 275, 211, 18},            // hx - dx = 19: f = 19/34
        {kTwentyFiveBoxes, 170, 69, 56, 90}, // hx - dx = 18.2 in single: f = 0.5353 of 170
    };
    const int32_t w = 1024, h = 768;
    for (const Case& c : cases) {
        // With an old photo of 0 the result is just trunc(newValue * f). For the growing cross, bx
        // is 256 and x = 241 lies 271 from the centre, so u = 15 and f = 19 / 34; times 34 that
        // falls just short of 19 and is stored as 18.
        const Frame oldF = SolidFrame(w, h, 0, 0, 0);
        const Frame newF = SolidFrame(w, h, c.newValue, c.newValue, c.newValue);
        const Frame out = Render(c.number, w, h, 0.75, oldF, newF);
        const uint8_t* px = Px(out, w, c.x, c.y);
        EXPECT_TRUE(px[0] == c.expected && px[1] == c.expected && px[2] == c.expected)
            << "effect " << c.number << " pixel (" << c.x << ", " << c.y << ") is " << int(px[0])
            << "," << int(px[1]) << "," << int(px[2]) << ", expected " << int(c.expected);
    }
}

}  // namespace
}  // namespace slide::test
