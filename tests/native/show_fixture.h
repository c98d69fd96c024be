// Screen savers written by the native tests (a few bytes standing for the Windows player, then
// a payload of the given records and settings) and the frames `slideplayer render` writes.

#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "core/file_access.h"
#include "core/frame_buffer.h"
#include "core/payload_format.h"
#include "imaging/png_codec.h"
#include "imaging/rgb_image.h"

namespace slide {

struct ShowSettings {
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    double playTime = 2.0;
    std::vector<uint32_t> effects = {5};  // the cross-fade
};

inline void WriteShowFile(const std::string& path, const std::string& name, const ShowSettings& settings,
                          const std::vector<std::vector<uint8_t>>& records) {
    PayloadHeader header;
    header.effectNumbers = settings.effects;
    header.imageCount = static_cast<int32_t>(records.size());
    header.frameWidth = settings.frameWidth;
    header.frameHeight = settings.frameHeight;
    header.orderMode = 0;
    header.playTime = settings.playTime;
    EXPECT_TRUE(header.SetSaverName(name));
    VectorSink payload;
    PayloadWriter writer(payload);
    EXPECT_TRUE(writer.WriteHeader(header));
    for (const auto& record : records) EXPECT_TRUE(writer.WriteRecord(record));
    VectorSink file;
    const std::vector<uint8_t> player = {'M', 'Z', 1, 2, 3, 0, 0, 7};
    EXPECT_TRUE(WriteScreenSaverFile(file, player, payload.Bytes()));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.Bytes().data()), std::streamsize(file.Bytes().size()));
}

// A frame written as PNG, read back as the player's frame.
inline FrameBuffer ReadFrame(const std::string& path) {
    RgbImage image;
    std::string error;
    FrameBuffer frame;
    EXPECT_TRUE(ReadPngFile(path, image, &error)) << path << ": " << error;
    EXPECT_TRUE(ImageToFrame(image, frame));
    return frame;
}

struct FrameLine {
    std::string path;
    double seconds;
};

// The "PATH  at T s" lines that `slideplayer render --verbose` prints, in order.
inline std::vector<FrameLine> FrameLines(const std::string& out) {
    std::vector<FrameLine> lines;
    const std::regex line(R"((\S+frame_\d{5}\.png)  at (\d+\.\d{3}) s)");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
        lines.push_back({(*it)[1].str(), std::stod((*it)[2].str())});
    }
    return lines;
}

}  // namespace slide
