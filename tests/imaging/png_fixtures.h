#pragma once
// Transparent PNG files for tests, written through libpng: 8-bit RGBA rows, or palette
// indices with a tRNS chunk.

#include <png.h>

#include <cstdint>
#include <vector>

#include "tests/core/upright_fixtures.h"

namespace slide::upright_fixtures {

// A PNG of 8-bit RGBA rows, or of palette indices with a tRNS chunk.
inline std::vector<uint8_t> RgbaPng(const Picture& p, bool palette) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, [](png_structp s, png_bytep d, png_size_t n) {
        auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(s));
        o->insert(o->end(), d, d + n);
    }, nullptr);
    png_set_IHDR(png, info, p.width, p.height, 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette: the picture's colours in order of first appearance.
    std::vector<png_color> colours;
    std::vector<png_byte> alphas;
    std::vector<std::vector<uint8_t>> rows(p.height);
    for (uint32_t y = 0; y < p.height; ++y) {
        for (uint32_t x = 0; x < p.width; ++x) {
            const uint8_t* s = p.At(x, y);
            if (!palette) {
                rows[y].insert(rows[y].end(), {s[2], s[1], s[0], s[3]});
                continue;
            }
            size_t i = 0;
            while (i < colours.size() && !(colours[i].red == s[2] && colours[i].green == s[1] &&
                                           colours[i].blue == s[0] && alphas[i] == s[3])) {
                ++i;
            }
            if (i == colours.size()) colours.push_back({s[2], s[1], s[0]}), alphas.push_back(s[3]);
            rows[y].push_back(png_byte(i));
        }
    }
    if (palette) {
        png_set_PLTE(png, info, colours.data(), int(colours.size()));
        png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    }
    png_write_info(png, info);
    for (std::vector<uint8_t>& row : rows) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace slide::upright_fixtures
