// Draws the bundled sample photos: small JPEG and PNG pictures of simple scenes.
//   make_samples OUTPUT_FOLDER
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "imaging/jpeg_codec.h"
#include "imaging/png_codec.h"

namespace {

using slide::FrameBuffer;

// Channels run from 0 to 255 as fractions, so a scene can blend several times and rounding happens
// once, in Paint.
struct Rgb {
    double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
    // Scenes pass ratios outside 0 to 1 and rely on this clamp to stop at the end colours.
    t = std::fmin(1.0, std::fmax(0.0, t));
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Paints a picture from a function of the upright position (0,0 = top left, 1,1 = bottom right).
FrameBuffer Paint(int32_t width, int32_t height, const std::function<Rgb(double, double)>& at) {
    FrameBuffer frame(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Samples the middle of each pixel, so at width 640 the first column is u = 0.5 / 640
            // and u never reaches 0 or 1.
            const Rgb c = at((x + 0.5) / width, (y + 0.5) / height);
            // The scene's top row, y = 0, goes to the frame's row height - 1, and the bytes are
            // written blue, green, red.
            uint8_t* p = frame.Pixel(x, height - 1 - y);
            p[0] = static_cast<uint8_t>(std::lround(std::fmin(255, std::fmax(0, c.b))));
            p[1] = static_cast<uint8_t>(std::lround(std::fmin(255, std::fmax(0, c.g))));
            p[2] = static_cast<uint8_t>(std::lround(std::fmin(255, std::fmax(0, c.r))));
        }
    }
    return frame;
}

Rgb Sunset(double u, double v) {
    const double horizon = 0.62;
    if (v < horizon) {
        Rgb sky = Mix({40, 30, 110}, {250, 140, 60}, v / horizon);
        // Scales u by about 640 / 480, the shape main paints, so the sun comes out round rather
        // than stretched.
        const double d = std::hypot((u - 0.5) * 1.33, v - 0.5);
        if (d < 0.09) return {255, 220, 120};
        // The glow fades over 0.12 beyond the disc: d = 0.15 is half glow, half sky, and from d =
        // 0.21 only sky is left.
        return Mix({255, 200, 110}, sky, (d - 0.09) / 0.12);
    }
    const double wave = 0.5 + 0.5 * std::sin(u * 60 + v * 200);
    const Rgb sea = Mix({200, 110, 70}, {20, 30, 70}, (v - horizon) / (1 - horizon));
    // The glint is at most 0.15 * 2 = 0.3 in the strip below the sun and 0.06 elsewhere.
    return Mix(sea, {250, 170, 90}, 0.15 * wave * (std::fabs(u - 0.5) < 0.08 ? 2 : 0.4));
}

Rgb Mountains(double u, double v) {
    Rgb c = Mix({150, 200, 240}, {230, 240, 250}, v);
    // Each row is base line, peak height and frequency. Later ridges paint over earlier ones, so
    // they must run from far to near.
    const double ridges[3][3] = {{0.45, 0.10, 7}, {0.58, 0.08, 11}, {0.72, 0.05, 17}};
    const Rgb colours[3] = {{110, 120, 150}, {70, 95, 90}, {40, 70, 45}};
    for (int i = 0; i < 3; ++i) {
        // v grows downwards, so subtracting lifts the peaks: the first ridge's edge lies between
        // 0.35 and 0.45.
        const double top = ridges[i][0] - ridges[i][1] * std::fabs(std::sin(u * ridges[i][2] + i));
        if (v > top) c = Mix(colours[i], {250, 250, 250}, i == 0 && v < top + 0.03 ? 0.8 : 0.0);
    }
    return c;
}

Rgb Flowers(double u, double v) {
    Rgb c = Mix({90, 170, 60}, {30, 90, 30}, v);
    for (int i = 0; i < 14; ++i) {
        // The remainders scatter the flowers the same way on each run: i = 3 gives cx = 1.22 - 1 =
        // 0.22.
        const double cx = std::fmod(i * 0.37 + 0.11, 1.0), cy = std::fmod(i * 0.53 + 0.2, 1.0);
        const double d = std::hypot((u - cx) * 1.33, v - cy);
        const Rgb petal = i % 3 == 0 ? Rgb{240, 80, 120} : i % 3 == 1 ? Rgb{250, 220, 60} : Rgb{250, 250, 250};
        // Returning here keeps a flower's centre above the petals of later flowers, while petals
        // only set c and can be covered.
        if (d < 0.02) return {250, 180, 30};
        if (d < 0.06) c = petal;
    }
    return c;
}

Rgb Night(double u, double v) {
    Rgb c = Mix({5, 10, 40}, {30, 40, 90}, v);
    const double h = std::sin(u * 12.9898 * 97 + v * 78.233 * 89) * 43758.5453;
    // The fraction of the huge sine acts as a repeatable random number from 0 to 1, also for
    // negative h (-0.25 gives 0.75).
    if (h - std::floor(h) > 0.9985) return {255, 255, 230};
    if (std::hypot((u - 0.75) * 1.33, v - 0.25) < 0.07) return {240, 240, 210};
    if (v > 0.8 - 0.05 * std::sin(u * 9)) return {10, 15, 20};
    return c;
}

bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples OUTPUT_FOLDER\n");
        return 2;
    }
    // The folder must already exist, since opening a file for writing does not create it.
    const std::string folder = std::string(argv[1]) + "/";
    struct Sample {
        const char* file;
        Rgb (*scene)(double, double);
        bool jpeg;
    };
    const Sample samples[] = {
        {"sunset.jpg", Sunset, true},
        {"mountains.jpg", Mountains, true},
        {"flowers.png", Flowers, false},
        {"night.png", Night, false},
    };
    for (const Sample& s : samples) {
        const FrameBuffer frame = Paint(640, 480, s.scene);
        std::vector<uint8_t> bytes;
        std::string error;
        const bool ok = s.jpeg ? slide::EncodeJpeg(frame, 85, bytes, &error)
                               : slide::EncodePng(slide::FrameToImage(frame), bytes, &error);
        // The first failure ends the run, leaving the samples already saved in place.
        if (!ok || !Save(folder + s.file, bytes)) {
            std::fprintf(stderr, "make_samples: cannot write %s%s: %s\n", folder.c_str(), s.file, error.c_str());
            return 1;
        }
        std::printf("%s%s (%zu bytes)\n", folder.c_str(), s.file, bytes.size());
    }
    return 0;
}
