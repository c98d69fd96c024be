/*
 * Turns a stored photo upright by its orientation and blends its colours with black by their
 * alpha. MakeUprightPhoto walks the stored pixels and computes where each one lands, while
 * FitUprightToFrame walks the fitted pixels of the frame and computes where each one comes from.
 * The two must agree pixel for pixel, so their switches are inverses of each other, and a change
 * to one orientation in one needs the matching change in the other.
 */
#include "core/upright_photo.h"

#include <utility>

namespace slide::builder {

bool OrientationTurnsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

UprightPhoto MakeUprightPhoto(const ArgbPixels& photo, int orientation) {
    UprightPhoto out;
    if (orientation < 1 || orientation > 8) orientation = 1;
    const uint32_t W = photo.width, H = photo.height;
    const bool turned = OrientationTurnsSides(orientation);
    out.width = turned ? H : W;
    out.height = turned ? W : H;
    // Turning exchanges the sides but keeps the pixel count. The cast makes this a size_t product
    // instead of a 32-bit one.
    out.pixels.resize(static_cast<size_t>(W) * H * 4);
    // Source pixel (x, y) of the stored picture lands at (u, v) of the upright one.
    const uint32_t outW = out.width;
    for (uint32_t y = 0; y < H; ++y) {
        const uint8_t* s = photo.scan0 + static_cast<ptrdiff_t>(y) * photo.stride;
        for (uint32_t x = 0; x < W; ++x, s += 4) {
            uint32_t u = x, v = y;
            switch (orientation) {
                case 2: u = W - 1 - x; break;                 // mirrored left to right
                case 3: u = W - 1 - x; v = H - 1 - y; break;  // half round
                case 4: v = H - 1 - y; break;                 // mirrored top to bottom
                case 5: u = y; v = x; break;                  // main diagonal
                case 6: u = H - 1 - y; v = x; break;          // 90 degrees clockwise
                case 7: u = H - 1 - y; v = W - 1 - x; break;  // other diagonal
                case 8: u = y; v = W - 1 - x; break;          // 90 degrees counter-clockwise
                default: break;
            }
            // In a 3 x 2 photo with orientation 6, stored pixel (0, 0) lands at (1, 0), the upper
            // right corner of the 2 x 3 result: byte (0 * 2 + 1) * 4 = 4.
            uint8_t* d = out.pixels.data() + (static_cast<size_t>(v) * outW + u) * 4;
            const uint8_t a = s[3];
            d[0] = OverBlack(s[0], a);
            d[1] = OverBlack(s[1], a);
            d[2] = OverBlack(s[2], a);
            d[3] = 255;
        }
    }
    return out;
}

UprightPhoto MakeUprightPhoto(UprightPhoto photo, int orientation) {
    // A turn goes through the overload above, which reads `photo` while it fills a second buffer.
    // Out-of-range values are composed in place like orientation 1.
    if (orientation > 1 && orientation <= 8) return MakeUprightPhoto(photo.Pixels(), orientation);
    for (size_t i = 0; i + 3 < photo.pixels.size(); i += 4) {
        uint8_t* p = photo.pixels.data() + i;
        p[0] = OverBlack(p[0], p[3]);
        p[1] = OverBlack(p[1], p[3]);
        p[2] = OverBlack(p[2], p[3]);
        // Alpha is overwritten last because the three channels above still need it.
        p[3] = 255;
    }
    return std::move(photo);
}

bool FitUprightToFrame(const ArgbPixels& photo, int orientation, FrameBuffer& frame) {
    if (photo.scan0 == nullptr || photo.width == 0 || photo.height == 0 || frame.Empty()) return false;
    if (orientation < 1 || orientation > 8) orientation = 1;
    const uint32_t W = photo.width, H = photo.height;
    const bool turned = OrientationTurnsSides(orientation);
    const uint32_t uprightW = turned ? H : W, uprightH = turned ? W : H;
    // The fit is computed from the upright sides; the stored ones would give a turned photo the
    // wrong proportions.
    const PhotoFit fit = ComputeFit(uprightW, uprightH, frame.Width(), frame.Height());
    // The upright column of every fitted column (a prefix, as in the plain fitting).
    const std::vector<uint32_t> columns = SourceColumnOffsets(fit, uprightW, 1);
    for (int32_t y = 0; y < fit.height; ++y) {
        const uint32_t ry = SourceIndex(y, fit.scaleY);
        // Source rows grow with y, so the fitted rows from here up stay black too.
        if (ry >= uprightH) break;
        const uint32_t v = uprightH - 1 - ry;  // the upright row, top-down
        uint8_t* dst = frame.Pixel(fit.offsetX, fit.offsetY + y);
        for (const uint32_t u : columns) {
            // Where upright pixel (u, v) is stored.
            uint32_t x = u, sy = v;
            // For the same 3 x 2 photo and orientation 6, upright (1, 0) gives x = 0 and sy = 2 -
            // 1 - 1 = 0.
            switch (orientation) {
                case 2: x = W - 1 - u; break;
                case 3: x = W - 1 - u; sy = H - 1 - v; break;
                case 4: sy = H - 1 - v; break;
                case 5: x = v; sy = u; break;
                case 6: x = v; sy = H - 1 - u; break;
                case 7: x = W - 1 - v; sy = H - 1 - u; break;
                case 8: x = W - 1 - v; sy = u; break;
                default: break;
            }
            const uint8_t* s = photo.scan0 + static_cast<ptrdiff_t>(sy) * photo.stride + static_cast<size_t>(x) * 4;
            dst[0] = OverBlack(s[0], s[3]);
            dst[1] = OverBlack(s[1], s[3]);
            dst[2] = OverBlack(s[2], s[3]);
            dst += 3;
        }
    }
    return true;
}

// Stops at the first non-zero alpha; an empty photo gives true. Ask it of the decoded pixels,
// since MakeUprightPhoto sets each alpha to 255.
bool AlphaAllZero(const ArgbPixels& photo) {
    for (uint32_t y = 0; y < photo.height; ++y) {
        const uint8_t* s = photo.scan0 + static_cast<ptrdiff_t>(y) * photo.stride;
        for (uint32_t x = 0; x < photo.width; ++x) {
            if (s[4 * x + 3] != 0) return false;
        }
    }
    return true;
}

}  // namespace slide::builder
