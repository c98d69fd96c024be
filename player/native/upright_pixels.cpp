#include "player/native/upright_pixels.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SLIDE_X86 1
#endif

namespace slide::native {

namespace {

void RowToLayout(const uint8_t* src, uint8_t* dst, int32_t width, ByteLayout layout) {
    for (int32_t x = 0; x < width; ++x, src += 3, dst += 4) {
        dst[0] = dst[1] = dst[2] = dst[3] = 0;
        dst[layout.blue] = src[0];
        dst[layout.green] = src[1];
        dst[layout.red] = src[2];
    }
}

}  // namespace

// Four pixels from three 32-bit loads into four stores; the loaded words hold the bytes in
// memory order on a little-endian machine (the only one this is called on).
void BgrRowToBgrx(const uint8_t* src, uint8_t* dst, int32_t width) {
    int32_t x = 0;
    for (; x + 4 <= width; x += 4, src += 12, dst += 16) {
        uint32_t w[3];
        std::memcpy(w, src, 12);
        const uint32_t p[4] = {
            w[0] & 0xFFFFFFu,
            (w[0] >> 24) | ((w[1] & 0xFFFFu) << 8),
            (w[1] >> 16) | ((w[2] & 0xFFu) << 16),
            w[2] >> 8,
        };
        std::memcpy(dst, p, 16);
    }
    for (; x < width; ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 0;
    }
}

#ifdef SLIDE_X86
// Sixteen pixels (48 bytes in, 64 out) a round: each 16-byte group of output takes 12 bytes of
// input, moved into place with one byte shuffle that also zeroes the fourth byte of each pixel.
__attribute__((target("ssse3"))) void BgrRowToBgrxSsse3(const uint8_t* src, uint8_t* dst, int32_t width) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    int32_t x = 0;
    for (; x + 16 <= width; x += 16, src += 48, dst += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_shuffle_epi8(a, spread));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32), _mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 48), _mm_shuffle_epi8(_mm_srli_si128(c, 4), spread));
    }
    BgrRowToBgrx(src, dst, width - x);
}

bool HaveSsse3() { return __builtin_cpu_supports("ssse3"); }
#else
void BgrRowToBgrxSsse3(const uint8_t* src, uint8_t* dst, int32_t width) { BgrRowToBgrx(src, dst, width); }
bool HaveSsse3() { return false; }
#endif

void CopyUpright32(const FrameBuffer& frame, uint8_t* out, size_t pitch, int32_t width, int32_t height,
                   ByteLayout layout) {
    const bool bgrx = std::endian::native == std::endian::little && layout.blue == 0 && layout.green == 1 &&
                      layout.red == 2;
    static const bool ssse3 = HaveSsse3();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = frame.Row(frame.Height() - 1 - y);
        uint8_t* dst = out + size_t(y) * pitch;
        if (!bgrx) RowToLayout(src, dst, width, layout);
        else if (ssse3) BgrRowToBgrxSsse3(src, dst, width);
        else BgrRowToBgrx(src, dst, width);
    }
}

}  // namespace slide::native
