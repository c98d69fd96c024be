// Nearest-neighbour resampling from a padded bottom-up surface into a packed FrameBuffer, and
// the same-size copy, compared with the plain per-pixel formula.

#include "player/engine/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace slide {
namespace {

constexpr uint8_t kPadding = 0xEE;

struct Surface {
    int32_t width = 0, height = 0;
    size_t stride = 0;
    std::vector<uint8_t> bytes;
};

// A padded bottom-up surface whose every pixel names its own position: value
// 1 + column + 4096 x row-from-top, so black (0) never occurs. Padding bytes are kPadding.
Surface PositionSurface(int32_t w, int32_t h) {
    Surface s{w, h, (size_t(w) * 3 + 3) / 4 * 4, {}};
    s.bytes.assign(s.stride * size_t(h), kPadding);
    for (int32_t top = 0; top < h; ++top) {
        uint8_t* row = s.bytes.data() + size_t(h - 1 - top) * s.stride;
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = 1u + uint32_t(x) + 4096u * uint32_t(top);
            row[3 * x] = uint8_t(v);
            row[3 * x + 1] = uint8_t(v >> 8);
            row[3 * x + 2] = uint8_t(v >> 16);
        }
    }
    return s;
}

struct Position {
    int32_t column, top;
};

// Which source pixel a target pixel (column j, row i from the top) took; nothing when black.
std::optional<Position> SourceOf(const FrameBuffer& target, int32_t j, int32_t i) {
    const uint8_t* p = target.Pixel(j, target.Height() - 1 - i);
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    if (v == 0) return std::nullopt;
    return Position{int32_t((v - 1) % 4096), int32_t((v - 1) / 4096)};
}

// The formula written out plainly: one double division per target row and per target pixel.
std::vector<uint8_t> ReferenceResample(const Surface& s, int32_t tw, int32_t th, uint8_t fill) {
    std::vector<uint8_t> out(size_t(tw) * size_t(th) * 3, fill);
    const float sx = float(double(tw) / double(s.width));
    const float sy = float(double(th) / double(s.height));
    for (int32_t i = 0; i < th; ++i) {
        const int32_t r = int32_t(double(i) / double(sy) + 0.5);
        for (int32_t j = 0; j < tw; ++j) {
            const int32_t c = int32_t(double(j) / double(sx) + 0.5);
            if (c < s.width && r < s.height) {
                for (int b = 0; b < 3; ++b) {
                    out[size_t(th - 1 - i) * size_t(tw) * 3 + size_t(j) * 3 + b] =
                        s.bytes[size_t(s.height - 1 - r) * s.stride + size_t(c) * 3 + b];
                }
            }
        }
    }
    return out;
}

std::vector<uint8_t> Bytes(const FrameBuffer& f) { return {f.Data(), f.Data() + f.ByteSize()}; }

TEST(ResampleTest, ScreenSizesDifferentFromTheStoredFrame) {
    struct Mapping {
        int32_t targetIndex, sourceIndex;
    };
    struct Case {
        int32_t sw, sh, tw, th;
        float sx, sy;
        std::vector<Mapping> columns;  // target column -> source column
        std::vector<Mapping> rows;     // target row from the top -> source row from the top
        std::vector<int32_t> blackColumns, blackRows;
    };
    const Case cases[] = {
        {1024, 768, 800, 600, 0.78125f, 0.78125f, {{0, 0}, {799, 1023}}, {{0, 0}, {599, 767}}, {}, {}},
        {800, 600, 1024, 768, 1.28f, 1.28f, {{0, 0}, {1023, 799}}, {{0, 0}, {767, 599}}, {}, {}},
        {640, 480, 1280, 960, 2.0f, 2.0f, {{0, 0}, {1, 1}, {2, 1}, {1278, 639}}, {{0, 0}, {958, 479}},
         {1279}, {959}},
        {1280, 800, 1280, 1024, 1.0f, 1.28f, {{0, 0}, {640, 640}, {1279, 1279}}, {{0, 0}, {1023, 799}},
         {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " -> " << c.tw << "x" << c.th);
        EXPECT_EQ(float(c.tw) / float(c.sw), c.sx);
        EXPECT_EQ(float(c.th) / float(c.sh), c.sy);
        const Surface s = PositionSurface(c.sw, c.sh);
        FrameBuffer target(c.tw, c.th);
        target.Clear();
        Resample(target, s.bytes.data(), c.sw, c.sh);
        ASSERT_EQ(Bytes(target), ReferenceResample(s, c.tw, c.th, 0));

        for (const Mapping& m : c.columns) {
            const auto p = SourceOf(target, m.targetIndex, 0);
            ASSERT_TRUE(p.has_value()) << "column " << m.targetIndex;
            EXPECT_EQ(p->column, m.sourceIndex) << "column " << m.targetIndex;
        }
        for (const Mapping& m : c.rows) {
            const auto p = SourceOf(target, 0, m.targetIndex);
            ASSERT_TRUE(p.has_value()) << "row " << m.targetIndex;
            EXPECT_EQ(p->top, m.sourceIndex) << "row " << m.targetIndex;
        }
        // Exactly the listed rows and columns stay black; every other pixel is written.
        for (int32_t i = 0; i < c.th; ++i) {
            const bool blackRow = std::find(c.blackRows.begin(), c.blackRows.end(), i) != c.blackRows.end();
            for (int32_t j = 0; j < c.tw; ++j) {
                const bool blackColumn =
                    std::find(c.blackColumns.begin(), c.blackColumns.end(), j) != c.blackColumns.end();
                ASSERT_EQ(SourceOf(target, j, i).has_value(), !(blackRow || blackColumn))
                    << "column " << j << " row " << i;
            }
        }
    }
}

TEST(ResampleTest, MatchesThePlainFormulaOnRandomSizes) {
    uint32_t seed = 12345;
    auto next = [&seed](int32_t limit) {
        seed = seed * 1103515245u + 12345u;
        return int32_t((seed >> 8) % uint32_t(limit)) + 1;
    };
    for (int round = 0; round < 60; ++round) {
        const int32_t sw = next(150), sh = next(120), tw = next(170), th = next(130);
        SCOPED_TRACE(::testing::Message() << sw << "x" << sh << " -> " << tw << "x" << th);
        const Surface s = PositionSurface(sw, sh);
        FrameBuffer target(tw, th);
        // Pixels the mapping leaves alone keep whatever the caller put there.
        const uint8_t fill = round % 2 == 0 ? 0 : 0x5A;
        std::fill(target.Data(), target.Data() + target.ByteSize(), fill);
        Resample(target.Data(), s.bytes.data(), tw, th, sw, sh);
        ASSERT_EQ(Bytes(target), ReferenceResample(s, tw, th, fill));
    }
}

TEST(ResampleTest, DegenerateSizesWriteNothing) {
    const Surface s = PositionSurface(4, 4);
    std::vector<uint8_t> target(4 * 4 * 3, 0x33);
    const std::vector<uint8_t> before = target;
    const int32_t sizes[][4] = {{0, 4, 4, 4}, {4, 0, 4, 4}, {4, 4, 0, 4}, {4, 4, 4, -1}};
    for (const auto& z : sizes) Resample(target.data(), s.bytes.data(), z[0], z[1], z[2], z[3]);
    Resample(target.data(), nullptr, 4, 4, 4, 4);
    CopyPaddedRows(target.data(), s.bytes.data(), 0, 4);
    EXPECT_EQ(target, before);
}

TEST(ResampleTest, SameSizeCopySkipsTheRowPadding) {
    // Widths whose rows need padding (1366 x 3 = 4098, stride 4100) and widths whose rows do
    // not (1024), plus small odd widths.
    const int32_t sizes[][2] = {{1366, 768}, {1024, 768}, {1, 3}, {2, 2}, {3, 5}, {5, 1}, {7, 4}, {4, 4}};
    for (const auto& size : sizes) {
        const int32_t w = size[0], h = size[1];
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        const Surface s = PositionSurface(w, h);
        FrameBuffer target(w, h);
        target.Clear();
        CopyPaddedRows(target.Data(), s.bytes.data(), w, h);
        for (int32_t r = 0; r < h; ++r) {
            const uint8_t* from = s.bytes.data() + size_t(r) * s.stride;
            ASSERT_TRUE(std::equal(from, from + size_t(w) * 3, target.Row(r))) << "memory row " << r;
        }
        // Every pixel in its place: the picture is not sheared.
        for (int32_t i = 0; i < h; i += std::max(1, h / 7)) {
            for (int32_t j = 0; j < w; j += std::max(1, w / 11)) {
                const auto p = SourceOf(target, j, i);
                ASSERT_TRUE(p.has_value());
                EXPECT_EQ(p->column, j);
                EXPECT_EQ(p->top, i);
            }
        }
        // Through the decoders' entry point: the copy for the same size.
        FrameBuffer viaDecoder(w, h);
        viaDecoder.Clear();
        FitFrameToScreen(viaDecoder, s.bytes.data(), s.stride, w, h);
        EXPECT_EQ(Bytes(viaDecoder), Bytes(target));
    }
    EXPECT_EQ(PaddedRowBytes(1366), 4100u);
    EXPECT_EQ(PaddedRowBytes(1024), 3072u);
}

TEST(FitOnScreen, KeepsTheFrameProportionsCentredAndTakesTheSameShapeAsTheWholeArea) {
    struct Case {
        int32_t fw, fh, aw, ah;
        ScreenRect rect;
    };
    const Case cases[] = {
        {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},  // the frame's own screen
        {1024, 768, 800, 600, {0, 0, 800, 600}},       // the same shape, smaller
        {1920, 1080, 1366, 768, {0, 0, 1366, 768}},    // fits 1365 x 768: one column short
        {1366, 768, 1920, 1080, {0, 0, 1920, 1080}},   // fits 1920 x 1079: one row short
        {1920, 1080, 1280, 1024, {0, 152, 1280, 720}},  // a 5:4 screen: bars above and below
        {1920, 1080, 1280, 800, {0, 40, 1280, 720}},    // 16:10
        {1280, 800, 1280, 1024, {0, 112, 1280, 800}},
        {1360, 768, 1920, 1080, {4, 0, 1912, 1080}},    // two columns short: narrower
        {1080, 1920, 1920, 1080, {656, 0, 607, 1080}},  // a portrait frame on a landscape screen
        {1024, 768, 1920, 1080, {240, 0, 1440, 1080}},  // 4:3 on 16:9: bars left and right
        {100, 50, 102, 50, {1, 0, 100, 50}},            // the frame's own size, centred
        {1920, 1080, 160, 120, {0, 15, 160, 90}},       // the preview
        {1366, 768, 160, 120, {0, 15, 160, 89}},
        {1024, 768, 160, 120, {0, 0, 160, 120}},
        {1, 1, 160, 120, {20, 0, 120, 120}},            // one pixel
        {1920, 1080, 1, 1, {0, 0, 1, 1}},
        {1, 1, 1, 1, {0, 0, 1, 1}},
        {1, 1000, 5, 2, {2, 0, 1, 2}},                  // fits 0 x 2: one column is kept
        {1000, 1, 2, 5, {0, 2, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fw << "x" << c.fh << " on " << c.aw << "x" << c.ah);
        const ScreenRect r = FitOnScreen(c.fw, c.fh, c.aw, c.ah);
        EXPECT_EQ(r.x, c.rect.x);
        EXPECT_EQ(r.y, c.rect.y);
        EXPECT_EQ(r.width, c.rect.width);
        EXPECT_EQ(r.height, c.rect.height);
    }
}

// The player's picture on a letterboxed screen, written out plainly: inside the hand-worked
// rectangle (x, y from the bottom, w x h) the nearest-neighbour rule with the rectangle's own
// scale factors, anchored at its top-left corner; `fill` everywhere else.
std::vector<uint8_t> ReferenceFitted(const Surface& s, int32_t tw, int32_t th, ScreenRect rect, uint8_t fill) {
    std::vector<uint8_t> out(size_t(tw) * size_t(th) * 3, fill);
    const float sx = float(double(rect.width) / double(s.width));
    const float sy = float(double(rect.height) / double(s.height));
    for (int32_t top = 0; top < th; ++top) {
        const int32_t memoryRow = th - 1 - top;
        const int32_t i = top - (th - rect.y - rect.height);  // row inside the rectangle, from its top
        if (i < 0 || i >= rect.height) continue;
        const int32_t r = int32_t(double(i) / double(sy) + 0.5);
        for (int32_t x = rect.x; x < rect.x + rect.width; ++x) {
            const int32_t c = int32_t(double(x - rect.x) / double(sx) + 0.5);
            if (c >= s.width || r >= s.height) continue;
            for (int b = 0; b < 3; ++b) {
                out[size_t(memoryRow) * size_t(tw) * 3 + size_t(x) * 3 + b] =
                    s.bytes[size_t(s.height - 1 - r) * s.stride + size_t(c) * 3 + b];
            }
        }
    }
    return out;
}

TEST(FitFrameToScreen, LetterboxesOtherShapesAndKeepsTheSameShapeAsAPlainResample) {
    struct Case {
        int32_t sw, sh, tw, th;
        ScreenRect rect;  // worked by hand
    };
    const Case cases[] = {
        {192, 108, 128, 102, {0, 15, 128, 72}},    // 16:9 on 5:4, reduced
        {192, 108, 400, 400, {0, 87, 400, 225}},   // enlarged into a square
        {108, 192, 192, 108, {66, 0, 60, 108}},    // portrait on landscape: 108 x 108 / 192 = 60.75
        {40, 30, 160, 90, {20, 0, 120, 90}},       // 4:3 on 16:9, factor 3
        {37, 21, 41, 21, {2, 0, 37, 21}},          // own size, centred, bars of 2 columns
        {1, 1, 7, 3, {2, 0, 3, 3}},                // one pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << " on " << c.tw << "x" << c.th);
        const Surface s = PositionSurface(c.sw, c.sh);
        for (const uint8_t fill : {uint8_t{0}, uint8_t{0x5A}}) {  // bars keep what the caller put there
            FrameBuffer target(c.tw, c.th);
            std::fill(target.Data(), target.Data() + target.ByteSize(), fill);
            FitFrameToScreen(target, s.bytes.data(), s.stride, c.sw, c.sh);
            ASSERT_EQ(Bytes(target), ReferenceFitted(s, c.tw, c.th, c.rect, fill));
        }
        // The photo's top-left pixel lands at the rectangle's top-left corner.
        FrameBuffer target(c.tw, c.th);
        target.Clear();
        FitFrameToScreen(target, s.bytes.data(), s.stride, c.sw, c.sh);
        const auto first = SourceOf(target, c.rect.x, c.th - c.rect.y - c.rect.height);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->column, 0);
        EXPECT_EQ(first->top, 0);
    }
    // The same shape up to a row or column: exactly the plain resample over the whole screen,
    // and the plain copy at the frame's own size (also from packed rows, as monitors use).
    const int32_t same[][4] = {{192, 108, 137, 77}, {137, 77, 192, 108}, {37, 21, 50, 28}, {37, 21, 37, 21},
                               {64, 48, 48, 36}};
    for (const auto& z : same) {
        SCOPED_TRACE(::testing::Message() << z[0] << "x" << z[1] << " on " << z[2] << "x" << z[3]);
        const Surface s = PositionSurface(z[0], z[1]);
        FrameBuffer target(z[2], z[3]);
        target.Clear();
        FitFrameToScreen(target, s.bytes.data(), s.stride, z[0], z[1]);
        EXPECT_EQ(Bytes(target), ReferenceResample(s, z[2], z[3], 0));
    }
    const Surface odd = PositionSurface(37, 21);
    FrameBuffer packed(37, 21);
    CopyPaddedRows(packed.Data(), odd.bytes.data(), 37, 21);
    FrameBuffer fromPacked(50, 40);
    fromPacked.Clear();
    FitFrameToScreen(fromPacked, packed.Data(), packed.RowBytes(), 37, 21);
    FrameBuffer fromPadded(50, 40);
    fromPadded.Clear();
    FitFrameToScreen(fromPadded, odd.bytes.data(), odd.stride, 37, 21);
    EXPECT_EQ(Bytes(fromPacked), Bytes(fromPadded));
}

TEST(FitFrameToScreen, ABandOfRowsIsThoseRowsOfTheWholePictureAndNothingElse) {
    // Reduced, enlarged (rows shown twice), letterboxed both ways, the own size, the same shape.
    const int32_t sizes[][4] = {{192, 108, 128, 102}, {40, 30, 160, 90}, {108, 192, 192, 108},
                                {37, 21, 41, 21},     {37, 21, 37, 21},  {64, 48, 48, 36}};
    for (const auto& z : sizes) {
        const Surface s = PositionSurface(z[0], z[1]);
        const int32_t th = z[3];
        FrameBuffer whole(z[2], th);  // bars in the caller's bytes, as in every band
        std::fill(whole.Data(), whole.Data() + whole.ByteSize(), uint8_t{0x5A});
        FitFrameToScreen(whole, s.bytes.data(), s.stride, z[0], z[1]);
        for (const int32_t bands : {1, 2, 3, 7, th}) {
            for (int32_t band = 0; band < bands; ++band) {
                const int32_t first = band * th / bands, end = (band + 1) * th / bands;
                SCOPED_TRACE(::testing::Message() << z[0] << "x" << z[1] << " on " << z[2] << "x" << th << ", rows "
                                                  << first << ".." << end);
                FrameBuffer part(z[2], th);
                std::fill(part.Data(), part.Data() + part.ByteSize(), uint8_t{0x5A});
                FitFrameToScreen(part, s.bytes.data(), s.stride, z[0], z[1], first, end);
                for (int32_t r = 0; r < th; ++r) {
                    const uint8_t* got = part.Data() + size_t(r) * part.RowBytes();
                    if (r >= first && r < end) {
                        const uint8_t* want = whole.Data() + size_t(r) * whole.RowBytes();
                        ASSERT_TRUE(std::equal(got, got + part.RowBytes(), want)) << "row " << r;
                    } else {
                        ASSERT_EQ(std::count(got, got + part.RowBytes(), uint8_t{0x5A}), ptrdiff_t(part.RowBytes()))
                            << "row " << r << " outside the band was written";
                    }
                }
            }
        }
    }
}

// A top-down picture of `bytesPerPixel`-byte pixels whose blue, green and red name the
// picture pixel (1 + column + 4096 x row, as PositionSurface), rows `stride` bytes apart; a
// fourth byte and the row padding hold kPadding.
std::vector<uint8_t> PositionPicture(uint32_t w, uint32_t h, uint32_t bytesPerPixel, size_t stride) {
    std::vector<uint8_t> picture(stride * h, kPadding);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t v = 1u + x + 4096u * y;
            uint8_t* p = picture.data() + y * stride + x * bytesPerPixel;
            p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
        }
    }
    return picture;
}

TEST(StretchPicture, EverySurfacePixelTakesThePicturePixelAtItsScaledPosition) {
    struct Case {
        int32_t surfaceWidth, surfaceHeight;
        uint32_t pictureWidth, pictureHeight, bytesPerPixel;
        size_t stridePadding;  // bytes after each picture row
    } cases[] = {
        {16, 9, 16, 9, 3, 0},    // the same size: copied unchanged (upright into bottom-up rows)
        {16, 9, 16, 9, 4, 0},
        {7, 5, 23, 11, 4, 12},   // smaller, proportions changed
        {31, 17, 6, 4, 3, 5},    // larger
        {10, 3, 3, 10, 4, 0},    // one side up, the other down
        {5, 6, 5, 1, 3, 1},      // a single picture row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pictureWidth << "x" << c.pictureHeight << " at "
                                          << c.bytesPerPixel << " bytes onto " << c.surfaceWidth
                                          << "x" << c.surfaceHeight);
        const size_t pictureStride = size_t(c.pictureWidth) * c.bytesPerPixel + c.stridePadding;
        const std::vector<uint8_t> picture =
            PositionPicture(c.pictureWidth, c.pictureHeight, c.bytesPerPixel, pictureStride);
        const size_t stride = PaddedRowBytes(c.surfaceWidth);
        std::vector<uint8_t> surface(stride * size_t(c.surfaceHeight), kPadding);
        StretchPicture(surface.data(), c.surfaceWidth, c.surfaceHeight, picture.data(),
                       ptrdiff_t(pictureStride), c.bytesPerPixel, c.pictureWidth, c.pictureHeight);
        for (int32_t y = 0; y < c.surfaceHeight; ++y) {  // y from the top
            const uint8_t* row = surface.data() + size_t(c.surfaceHeight - 1 - y) * stride;
            for (int32_t x = 0; x < c.surfaceWidth; ++x) {
                const uint32_t v = uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 |
                                   uint32_t(row[3 * x + 2]) << 16;
                ASSERT_NE(v, 0u) << x << "," << y;
                EXPECT_EQ((v - 1) % 4096, uint64_t(x) * c.pictureWidth / uint64_t(c.surfaceWidth)) << x << "," << y;
                EXPECT_EQ((v - 1) / 4096, uint64_t(y) * c.pictureHeight / uint64_t(c.surfaceHeight)) << x << "," << y;
            }
            // The row padding is not written.
            for (size_t b = size_t(c.surfaceWidth) * 3; b < stride; ++b) ASSERT_EQ(row[b], kPadding) << y;
        }
    }
}

TEST(StretchPicture, NothingIsDrawnFromPixelsSmallerThanThreeBytesOrMissingSides) {
    const std::vector<uint8_t> picture = PositionPicture(4, 4, 3, 12);
    struct Case {
        const char* what;
        int32_t surfaceWidth, surfaceHeight;
        const uint8_t* picture;
        uint32_t bytesPerPixel, pictureWidth, pictureHeight;
    } cases[] = {
        {"two-byte pixels", 4, 4, picture.data(), 2, 4, 4},
        {"no picture", 4, 4, nullptr, 3, 4, 4},
        {"picture 0 wide", 4, 4, picture.data(), 3, 0, 4},
        {"picture 0 high", 4, 4, picture.data(), 3, 4, 0},
        {"surface 0 wide", 0, 4, picture.data(), 3, 4, 4},
        {"surface -1 high", 4, -1, picture.data(), 3, 4, 4},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> surface(PaddedRowBytes(4) * 4, kPadding);
        StretchPicture(surface.data(), c.surfaceWidth, c.surfaceHeight, c.picture, 12,
                       c.bytesPerPixel, c.pictureWidth, c.pictureHeight);
        EXPECT_EQ(surface, std::vector<uint8_t>(PaddedRowBytes(4) * 4, kPadding)) << c.what;
    }
    EXPECT_EQ(PaddedRowBytes(0), 0u);
    EXPECT_EQ(PaddedRowBytes(-5), 0u) << "no stride for a negative width";
}

}  // namespace
}  // namespace slide
