#pragma once
// Photos for tests and what they look like turned upright, worked out by hand: every orientation as a
// sequence of plain quarter turns clockwise and left-right mirrors of 32-bit top-down
// pictures, and the over-black composition written with doubles.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/frame_buffer.h"

namespace slide::upright_fixtures {

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> bgra;  // top-down, width x 4 bytes a row
    uint8_t* At(uint32_t x, uint32_t y) { return bgra.data() + (size_t(y) * width + x) * 4; }
    const uint8_t* At(uint32_t x, uint32_t y) const { return bgra.data() + (size_t(y) * width + x) * 4; }
};

// Flat 8 x 8 blocks of colours that are all different: any turn or mirror moves some.
inline Picture Blocks(uint32_t w, uint32_t h) {
    Picture p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t block = (y / 8) * ((w + 7) / 8) + x / 8;
            uint8_t* d = p.At(x, y);
            d[0] = uint8_t(30 + 17 * block), d[1] = uint8_t(220 - 13 * block), d[2] = uint8_t(block % 3 * 90), d[3] = 255;
        }
    }
    return p;
}

inline FrameBuffer ToFrame(const Picture& p) {
    FrameBuffer f(int32_t(p.width), int32_t(p.height));
    for (uint32_t y = 0; y < p.height; ++y) {
        for (uint32_t x = 0; x < p.width; ++x) std::copy(p.At(x, y), p.At(x, y) + 3, f.Pixel(int32_t(x), int32_t(p.height - 1 - y)));
    }
    return f;
}

// A quarter turn clockwise: the left column becomes the top row.
inline Picture QuarterTurn(const Picture& p) {
    Picture out{p.height, p.width, std::vector<uint8_t>(p.bgra.size())};
    for (uint32_t y = 0; y < p.height; ++y) {
        for (uint32_t x = 0; x < p.width; ++x) {
            const uint8_t* s = p.At(x, y);
            std::copy(s, s + 4, out.At(p.height - 1 - y, x));
        }
    }
    return out;
}

inline Picture Mirror(const Picture& p) {
    Picture out = p;
    for (uint32_t y = 0; y < p.height; ++y) {
        for (uint32_t x = 0; x < p.width; ++x) {
            const uint8_t* s = p.At(x, y);
            std::copy(s, s + 4, out.At(p.width - 1 - x, y));
        }
    }
    return out;
}

// Orientation 2 mirrors, 3 turns twice, 4 mirrors and turns twice, 5 mirrors and turns three
// times, 6 turns once, 7 mirrors and turns once, 8 turns three times.
inline Picture TurnedByHand(const Picture& stored, int orientation) {
    static const struct {
        bool mirror;
        int turns;
    } steps[9] = {{false, 0}, {false, 0}, {true, 0}, {false, 2}, {true, 2},
                  {true, 3},  {false, 1}, {true, 1}, {false, 3}};
    Picture p = steps[orientation].mirror ? Mirror(stored) : stored;
    for (int i = 0; i < steps[orientation].turns; ++i) p = QuarterTurn(p);
    return p;
}

// Three bands of alpha 0, 128 and 255, each over several colours.
inline Picture AlphaBands(uint32_t w, uint32_t h) {
    Picture p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    const uint8_t alphas[3] = {0, 128, 255};
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* d = p.At(x, y);
            d[0] = uint8_t(255 - x * 7), d[1] = uint8_t(y * 11 + 1), d[2] = uint8_t((x * y) % 251), d[3] = alphas[x * 3 / w];
        }
    }
    return p;
}

// round(c x a / 255), halves up.
inline uint8_t OverBlackByHand(int c, int a) {
    return uint8_t(std::floor(double(c) * double(a) / 255.0 + 0.5));
}

// A 32-bit bitmap with a V5 header whose bit masks include alpha, bottom-up.
inline std::vector<uint8_t> BmpWithAlpha(const Picture& p) {
    std::vector<uint8_t> b;
    auto u16 = [&](uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    const uint32_t header = 124, pixels = p.width * p.height * 4;
    b.push_back('B'), b.push_back('M');
    u32(14 + header + pixels), u32(0), u32(14 + header);
    u32(header), u32(p.width), u32(p.height), u16(1), u16(32), u32(3), u32(pixels), u32(2835), u32(2835),
        u32(0), u32(0);
    u32(0x00FF0000), u32(0x0000FF00), u32(0x000000FF), u32(0xFF000000);
    u32(0x73524742);  // sRGB
    b.resize(14 + header, 0);
    for (uint32_t y = p.height; y-- > 0;) {
        for (uint32_t x = 0; x < p.width; ++x) {
            const uint8_t* s = p.At(x, y);
            b.insert(b.end(), s, s + 4);
        }
    }
    return b;
}

}  // namespace slide::upright_fixtures
