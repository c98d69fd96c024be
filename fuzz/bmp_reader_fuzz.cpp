// libFuzzer target: any bytes as a Windows bitmap, through our BMP reader alone. What it decodes
// must be a picture within the budget, with exactly the pixels its size says.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/bmp_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    slide::DecodeBudget budget;
    budget.maxPixels = 4'000'000;  // within the fuzzer's memory limit
    slide::BgraImage image;
    std::string error;
    if (slide::DecodeBmp(data, size, image, &error, budget)) {
        if (!budget.Allows(image.width, image.height) || image.pixels.size() != image.Stride() * image.height) {
            __builtin_trap();
        }
    } else if (error.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    return 0;
}
