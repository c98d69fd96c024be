// libFuzzer target: any bytes as a photo, through the Linux image decoders (JPEG, PNG, BMP) and
// the build's fitting, both the whole-picture path and the row-by-row one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/photo_fitting.h"
#include "imaging/jpeg_codec.h"
#include "imaging/linux_imaging_backend.h"
#include "imaging/png_codec.h"
#include "core/decode_budget.h"
#include "core/payload_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The checks are those of a build; only the budget is smaller, so that a picture within it
    // also fits the fuzzer's memory limit.
    slide::DecodeBudget budget;
    budget.maxPixels = 4'000'000;
    std::string error;
    slide::BgraImage image;
    slide::FrameBuffer frame(48, 32);
    if (slide::DecodeImageBytes(data, size, image, &error, budget)) {
        const slide::builder::ArgbPixels pixels{image.pixels.data(), ptrdiff_t(image.Stride()), image.width,
                                                image.height};
        slide::builder::FitPhotoToFrame(pixels, frame);
    }
    switch (slide::DetectImageFormat(data, size)) {
        case slide::ImageFormat::Jpeg:
            slide::FitJpegToFrame(data, size, frame, &error, budget);
            break;
        case slide::ImageFormat::Png:
            slide::FitPngToFrame(data, size, frame, &error, budget);
            break;
        default:
            break;
    }
    return 0;
}
