/*
 * Lets tests write frames to disk, decode them again and measure how far the pixels moved.
 * PictureFrame makes repeatable content, TempFolder gives the output a place that goes away with
 * the object, and DecodeWithLibrary turns an image file into Decoded pixels that Difference
 * compares with the source frame. Call EnsureGdiplus before decoding, since GDI+ has to be started
 * first.
 */
#pragma once
// Shared pieces of the builder's Windows tests: the imaging library for the whole run, a
// temporary folder, frames, and the player resource's bytes.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "builder/win32/gdiplus_imaging.h"
#include "builder/win32/player_resource.h"

namespace slide::builder::win32_test {

// The static session starts on the first call and lasts until the process exits. A failed
// assertion leaves only this function, so the calling test carries on unless it checks for the
// failure.
inline void EnsureGdiplus() {
    static GdiplusSession session;
    ASSERT_TRUE(session.Started());
}

class TempFolder {
public:
    TempFolder() {
        static int counter = 0;
        char base[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, base);
        // Process id plus counter keeps names apart between parallel runs and within one run, for
        // example "slidesmith-test-4120-2\".
        path_ = std::string(base) + "slidesmith-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(++counter) + "\\";
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload reports failure without throwing, so a file still held open
        // leaves the folder behind instead of ending the run.
        std::filesystem::remove_all(path_, ec);
    }
    // Ends with a backslash.
    const std::string& Path() const { return path_; }
    std::string Sub(const std::string& name) const {
        const std::string p = path_ + name + "\\";
        CreateDirectoryA(p.c_str(), nullptr);
        return p;
    }

private:
    std::string path_;
};

// A file that can't be opened gives an empty vector, the same as an empty file.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// True for folders as well as files.
inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Gradients with a little noise, as a bottom-up frame.
inline FrameBuffer PictureFrame(int32_t width, int32_t height, uint32_t seed) {
    FrameBuffer frame(width, height);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = frame.Pixel(x, y);
            p[0] = static_cast<uint8_t>(40 + 150 * x / width + rng() % 8);
            p[1] = static_cast<uint8_t>(30 + 180 * y / height + rng() % 8);
            // Each sum stays within a byte: this channel runs from 81 to 207, so the casts never
            // wrap.
            p[2] = static_cast<uint8_t>(200 - 120 * (x + y) / (width + height) + rng() % 8);
        }
    }
    return frame;
}

inline std::vector<uint8_t> PlayerResourceBytes() {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(kPlayerResourceId), kPlayerResourceType);
    if (!r) return {};
    const auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(module, r)));
    return std::vector<uint8_t>(p, p + SizeofResource(module, r));
}

// Decodes an image file through the imaging library into 32-bit top-down pixels.
struct Decoded {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width x 4 bytes per row
    // With width 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
    const uint8_t* At(uint32_t x, uint32_t y) const { return pixels.data() + (y * width + x) * 4; }
};

inline bool DecodeWithLibrary(const std::string& path, Decoded& out) {
    GdiplusImagingBackend backend;
    std::string error;
    auto photo = backend.DecodeFile(path, &error);
    if (!photo) return false;
    ArgbPixels pixels;
    // Both early returns leave out unchanged.
    if (!photo->LockArgb(pixels)) return false;
    out.width = pixels.width;
    out.height = pixels.height;
    out.pixels.resize(size_t(out.width) * out.height * 4);
    for (uint32_t y = 0; y < out.height; ++y) {
        // Rows are copied singly because the stride may be wider than the pixels or negative;
        // ptrdiff_t keeps its sign.
        std::memcpy(out.pixels.data() + size_t(y) * out.width * 4, pixels.scan0 + ptrdiff_t(y) * pixels.stride,
                    size_t(out.width) * 4);
    }
    photo->Unlock();
    return true;
}

// Mean and largest channel difference between decoded top-down pixels and a bottom-up frame.
inline std::pair<double, int> Difference(const Decoded& image, const FrameBuffer& frame) {
    double sum = 0;
    int largest = 0;
    for (int32_t y = 0; y < frame.Height(); ++y) {
        for (int32_t x = 0; x < frame.Width(); ++x) {
            // Flips the row: in a frame 100 high, y = 0 meets image row 99. The image must be at
            // least as large as the frame.
            const uint8_t* a = image.At(uint32_t(x), uint32_t(frame.Height() - 1 - y));
            const uint8_t* b = frame.Pixel(x, y);
            // Skips the fourth byte, alpha, of the decoded pixel.
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(a[c]) - int(b[c]));
                sum += d;
                largest = std::max(largest, d);
            }
        }
    }
    return {sum / double(frame.ByteSize()), largest};
}

}  // namespace slide::builder::win32_test
