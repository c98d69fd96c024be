#pragma once
// The build's imaging on Linux: JPEG through libjpeg-turbo, PNG through libpng, BMP of our
// own. The encoder list mirrors the standard set of the Windows imaging library, in its order
// (BMP, JPEG, GIF, TIFF, PNG); GIF and TIFF are listed but cannot be written here.

#include <string>
#include <vector>

#include "core/imaging_backend.h"
#include "imaging/bgra_image.h"
#include "core/decode_budget.h"

namespace slide {

// Decodes JPEG, PNG or BMP data, recognised from its first bytes, with the picture's own alpha
// (255 where it has none); a picture outside `budget` is refused before it is decoded ("too
// large to decode: W x H"). With `refuseDamaged` a JPEG that libjpeg finds damaged fails.
bool DecodeImageBytes(const uint8_t* bytes, size_t count, BgraImage& image, std::string* error,
                      const DecodeBudget& budget = kPhotoBudget, bool refuseDamaged = false);
bool DecodeImageFile(const std::string& path, BgraImage& image, std::string* error);

// The encoders, with the MIME types and extension lists the Windows library reports.
std::vector<builder::EncoderInfo> StandardEncoders();

// Encodes a bottom-up frame upright in the format of `mimeType` (JPEG at `quality`).
builder::ExportResult EncodeFrame(const FrameBuffer& frame, const std::string& mimeType,
                                  int32_t quality, std::vector<uint8_t>& bytes);

// Photos as a build takes them: a damaged photo (its data ends early, or libjpeg finds it
// corrupt) fails with "it is damaged: ..."; the rest come out turned upright by their Exif
// orientation and composed over black.
class LinuxImagingBackend final : public builder::ImagingBackend {
public:
    std::unique_ptr<builder::DecodedPhoto> DecodeFile(const std::string& path, std::string* error) override;
    // JPEG and non-interlaced PNG photos are decoded row by row straight into the frame.
    bool FitPhotoFile(const std::string& path, FrameBuffer& frame, std::string* error) override;
    std::vector<builder::EncoderInfo> Encoders() override { return StandardEncoders(); }
    builder::ExportResult ExportFrame(const FrameBuffer& frame, const std::string& path,
                                      int32_t quality) override;
};

}  // namespace slide
