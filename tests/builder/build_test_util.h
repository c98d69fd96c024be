#pragma once
// Shared pieces of the build tests: a temporary folder on the real file system, photo files
// written with the Linux codecs, and recording ports.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "builder/app/build_pipeline.h"
#include "imaging/bmp_codec.h"
#include "imaging/jpeg_codec.h"
#include "imaging/png_codec.h"
#include "core/file_access.h"
#include "core/payload_reader.h"

namespace slide::builder::testing_util {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "slidesmith-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }
    std::string Sub(const std::string& name) const {
        fs::create_directories(path_ / name);
        return (path_ / name).string() + "/";
    }

private:
    fs::path path_;
};

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A picture with smooth gradients and some texture, as a bottom-up frame.
inline FrameBuffer PictureFrame(int32_t width, int32_t height, uint32_t seed) {
    FrameBuffer frame(width, height);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = frame.Pixel(x, y);
            p[0] = static_cast<uint8_t>(40 + 150 * x / width + rng() % 8);
            p[1] = static_cast<uint8_t>(30 + 180 * y / height + rng() % 8);
            p[2] = static_cast<uint8_t>(200 - 120 * (x + y) / (width + height) + rng() % 8);
        }
    }
    return frame;
}

// Writes a photo file in the format its extension names (.jpg/.jpeg, .png, .bmp).
inline std::string WritePhoto(const std::string& path, int32_t width, int32_t height, uint32_t seed) {
    const FrameBuffer frame = PictureFrame(width, height, seed);
    std::vector<uint8_t> bytes;
    const std::string ext = fs::path(path).extension().string();
    bool ok = false;
    if (ext == ".png" || ext == ".PNG") {
        ok = EncodePng(FrameToImage(frame), bytes, nullptr);
    } else if (ext == ".bmp" || ext == ".BMP") {
        ok = EncodeBmp(frame, bytes, nullptr);
    } else {
        ok = EncodeJpeg(frame, 95, bytes, nullptr);
    }
    if (!ok) throw std::runtime_error("cannot encode " + path);
    WriteBytes(path, bytes);
    return path;
}

inline PhotoEntry Entry(const std::string& path) {
    PhotoEntry entry;
    if (!MakePhotoEntry(path, entry)) throw std::runtime_error("path too long: " + path);
    return entry;
}

class RecordingProgress final : public BuildProgress {
public:
    void SetProgress(int32_t percent) override {
        values.push_back(percent);
        if (log) log->push_back("progress " + std::to_string(percent));
        if (onProgress) onProgress(percent);
    }
    std::vector<int32_t> values;
    std::function<void(int32_t)> onProgress;
    std::vector<std::string>* log = nullptr;  // shared with other ports, to see the order
};

// Records the pauses instead of sleeping.
class RecordingSleeper final : public Sleeper {
public:
    void SleepMs(int32_t ms) override {
        pauses.push_back(ms);
        if (log) log->push_back("pause " + std::to_string(ms));
    }
    size_t Count(int32_t ms) const { return static_cast<size_t>(std::count(pauses.begin(), pauses.end(), ms)); }
    std::vector<int32_t> pauses;
    std::vector<std::string>* log = nullptr;  // shared with other ports, to see the order
};

// Requests a stop when the build is about to start photo `at` (0-based).
class StopAtPhoto final : public StopRequest {
public:
    explicit StopAtPhoto(int at) : at_(at) {}
    bool TestAndReset() override { return tests_++ == at_; }
    int Tests() const { return tests_; }

private:
    int at_;
    int tests_ = 0;
};

inline std::vector<uint8_t> FakePlayer(size_t size = 5000) {
    std::vector<uint8_t> bytes(size);
    std::mt19937 rng(7);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    bytes[0] = 'M';
    bytes[1] = 'Z';
    return bytes;
}

// The payload header of a built screen saver; a failure when it holds no usable payload.
inline PlayerState ReadBuiltHeader(const std::string& path) {
    MemoryFile file(ReadBytes(path));
    PlayerState state;
    EXPECT_TRUE(ReadHeaderFields(file, state).usable) << path;
    return state;
}

// Every file below `folder`, as paths relative to it, sorted.
inline std::vector<std::string> ListFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) names.push_back(fs::relative(e.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace slide::builder::testing_util
