// libFuzzer target: a whole screen-saver file through the Linux player's read-and-decode path:
// the header read with the real photo decoder, then every record (up to a few) read, decoded
// within its frame's budget and copied or resampled to the screen.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/payload_reader.h"
#include "player/native/native_photo_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file(data, data + size);
    slide::MemoryFileOpener opener(file);
    // Screen-size frames (up to 2^27 pixels) are legitimate and cost what a real screen
    // costs; the fuzzer's memory limit is for what a file can make us take beyond that, so
    // frames here stay below a megapixel.
    {
        slide::PlayerState probe;
        slide::MemoryFile header(file);
        if (!slide::ReadHeaderFields(header, probe).usable) return 0;
        if (uint64_t(probe.frameWidth) * uint64_t(probe.frameHeight) > (uint64_t{1} << 20)) return 0;
    }
    slide::PlayerState state;
    slide::native::NativePhotoDecoder decoder;
    if (!slide::ReadPayloadHeader(state, opener, {40, 30}, decoder)) return 0;
    const int32_t last = state.imageCount < 4 ? state.imageCount : 4;
    for (int32_t i = 0; i < last; ++i) {
        state.nextFrame.Clear();
        slide::ReadPhoto(state, opener, decoder, i, state.nextFrame);
    }
    return 0;
}
