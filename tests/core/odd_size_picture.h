#pragma once
// A hand-made picture for the players' drawing of a stored photo whose pixel size differs from
// the frame (which only a damaged or hand-made payload holds): a 5 x 3 picture with a different
// colour in every pixel, as a 24-bit BMP file, and the frames it is drawn into, with the picture
// column and row that each frame column and row shows, worked out by hand from the rule
// "frame pixel (x, y) takes picture pixel (x * 5 / frameWidth, y * 3 / frameHeight), rounded
// down". The Linux and the Windows players' tests decode the same bytes and expect the same
// pixels.

#include <cstdint>
#include <vector>

namespace slide::test {

inline constexpr int32_t kOddPictureWidth = 5;
inline constexpr int32_t kOddPictureHeight = 3;

// Pixel (x, y), y counted from the top, as 0x00RRGGBB.
inline uint32_t OddPictureRgb(int32_t x, int32_t y) {
    static const uint32_t colours[kOddPictureHeight][kOddPictureWidth] = {
        {0xF01010, 0x10F010, 0x1010F0, 0xF0F010, 0x10F0F0},
        {0xF010F0, 0x804020, 0x208040, 0x402080, 0xFFFFFF},
        {0x101010, 0x808080, 0xC04000, 0x00C040, 0x4000C0},
    };
    return colours[y][x];
}

// The picture as a BMP file: 54-byte header, rows bottom-up, padded to 4 bytes.
inline std::vector<uint8_t> OddPictureBmp() {
    const uint32_t stride = (kOddPictureWidth * 3 + 3) / 4 * 4;
    const uint32_t imageBytes = stride * kOddPictureHeight;
    std::vector<uint8_t> file(54 + imageBytes, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, kOddPictureWidth);
    put32(22, kOddPictureHeight);
    file[26] = 1;   // planes
    file[28] = 24;  // bits per pixel
    put32(34, imageBytes);
    for (int32_t y = 0; y < kOddPictureHeight; ++y) {
        uint8_t* row = file.data() + 54 + size_t(kOddPictureHeight - 1 - y) * stride;
        for (int32_t x = 0; x < kOddPictureWidth; ++x) {
            const uint32_t c = OddPictureRgb(x, y);
            row[3 * x] = uint8_t(c);
            row[3 * x + 1] = uint8_t(c >> 8);
            row[3 * x + 2] = uint8_t(c >> 16);
        }
    }
    return file;
}

struct OddFrame {
    int32_t width, height;
    std::vector<int32_t> columns;  // picture column of each frame column
    std::vector<int32_t> rows;     // picture row of each frame row, from the top
};

// Enlarged (13 x 7: 39-byte rows padded to 40) and reduced (3 x 2).
inline std::vector<OddFrame> OddFrames() {
    return {
        {13, 7, {0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4}, {0, 0, 0, 1, 1, 2, 2}},
        {3, 2, {0, 1, 3}, {0, 1}},
    };
}

}  // namespace slide::test
