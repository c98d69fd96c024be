/*
 * Picks an encoder from a supplied list by a lower-cased pattern made from a file name, an
 * extension or a MIME type. EncoderPattern builds the pattern, ChooseEncoder takes the first
 * match, and the MIME type it stores decides the save parameter. ExportExtension uses the same
 * lookup to test whether an extension agrees with a photo's content.
 */
#include "core/encoder_choice.h"

namespace slide::builder {

std::string ToLowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string EncoderPattern(const std::string& nameOrType) {
    const std::string lower = ToLowerAscii(nameOrType);
    const size_t dot = lower.rfind('.');
    if (dot == std::string::npos) return lower;
    std::string pattern(1, '*');
    pattern.append(lower, dot, std::string::npos);
    return pattern;
}

std::string NoEncoderFor(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    // The folders are cut off first so that a dot in one is not taken for an extension:
    // "/tmp.d/photo" leaves "photo", which has no dot and is reported as "such".
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string pattern = EncoderPattern(name);
    return "no image encoder writes " + (pattern.empty() || pattern[0] != '*' ? std::string("such") : pattern) +
           " pictures";
}

EncoderChoice ChooseEncoder(const std::string& nameOrType, const std::vector<EncoderInfo>& encoders) {
    EncoderChoice choice;
    const std::string pattern = EncoderPattern(nameOrType);
    for (size_t i = 0; i < encoders.size(); ++i) {
        const std::string mime = ToLowerAscii(encoders[i].mimeType);
        const std::string extensions = ToLowerAscii(encoders[i].extensions);
        // Both sides are lower-cased by now, so "*.jpg" is found in a listed "*.JPG;*.JPEG".
        if (mime == pattern || extensions.find(pattern) != std::string::npos) {
            choice.found = true;
            choice.encoderId = encoders[i].classId;
            choice.mimeType = mime;
            choice.index = i;
            break;
        }
    }
    return choice;
}

EncoderParameter ParameterForMimeType(const std::string& lowerMimeType) {
    if (lowerMimeType == "image/jpeg") return EncoderParameter::Quality;
    if (lowerMimeType == "image/tiff") return EncoderParameter::Compression;
    return EncoderParameter::None;
}

EncoderParameter EncoderChoice::Parameter() const { return ParameterForMimeType(mimeType); }

std::string ExportExtension(const std::string& extension, ImageFormat content,
                            const std::vector<EncoderInfo>& encoders) {
    const char* mime = nullptr;
    const char* own = nullptr;
    switch (content) {
        case ImageFormat::Jpeg: mime = "image/jpeg", own = ".jpg"; break;
        case ImageFormat::Png: mime = "image/png", own = ".png"; break;
        case ImageFormat::Bmp: mime = "image/bmp", own = ".bmp"; break;
        case ImageFormat::Unknown: return extension;
    }
    // An empty extension would give an empty pattern, which find locates in any list.
    if (!extension.empty()) {
        const EncoderChoice byName = ChooseEncoder(extension, encoders);
        // JPEG content named ".png" finds the image/png encoder, which differs from image/jpeg, so
        // ".jpg" is returned instead.
        if (byName.found && byName.mimeType == mime) return extension;
    }
    return own;
}

}  // namespace slide::builder
