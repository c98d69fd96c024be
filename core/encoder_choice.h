#pragma once
// Choosing an image encoder from a file name (or a MIME type) over the platform's encoder
// list: the first encoder whose MIME type equals the pattern or whose extension list contains
// it wins.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/payload_format.h"

namespace slide::builder {

inline constexpr int32_t kDefaultQuality = 90;  // an encoder choice's quality until set
inline constexpr int32_t kBuildQuality = 70;    // what a build stores JPEG photos at
inline constexpr int32_t kCompressionLzw = 2;   // the TIFF compression value always passed

using ClassId = std::array<uint8_t, 16>;

// One installed encoder as the platform lists it.
struct EncoderInfo {
    ClassId classId{};
    std::string mimeType;    // such as "image/jpeg"
    std::string extensions;  // such as "*.JPG;*.JPEG;*.JPE;*.JFIF"
};

// The parameter an encoder is saved with, by its MIME type.
enum class EncoderParameter { None, Quality, Compression };

struct EncoderChoice {
    ClassId encoderId{};
    bool found = false;
    std::string mimeType;  // lower-cased; empty when nothing matched
    int32_t quality = kDefaultQuality;
    int32_t compression = kCompressionLzw;
    size_t index = 0;  // position of the chosen encoder in the list, valid when found

    void SetQuality(int32_t value) { quality = value; }
    EncoderParameter Parameter() const;
};

std::string ToLowerAscii(std::string text);

// The search pattern: "*" and the lower-cased text from the last dot on ("*.jpg" for
// c:\temp\holiday.JPG), or the whole lower-cased argument when it has no dot ("image/jpeg").
std::string EncoderPattern(const std::string& nameOrType);

// "no image encoder writes *.xyz pictures": why nothing was written for `path`, naming its
// extension only (the path is a temporary one of the build's).
std::string NoEncoderFor(const std::string& path);

EncoderChoice ChooseEncoder(const std::string& nameOrType, const std::vector<EncoderInfo>& encoders);

// image/jpeg saves with the quality, image/tiff with the compression, the rest with nothing.
EncoderParameter ParameterForMimeType(const std::string& lowerMimeType);

// The extension a photo is exported with: its own (".JPG", ".jfif") when that selects the
// encoder of what the file holds, or when the content is none of JPEG, PNG and BMP;
// otherwise, for a file without an extension or with the wrong one, the content's (".jpg",
// ".png", ".bmp").
std::string ExportExtension(const std::string& extension, ImageFormat content,
                            const std::vector<EncoderInfo>& encoders);

}  // namespace slide::builder
