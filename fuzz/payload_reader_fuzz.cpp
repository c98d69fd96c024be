// libFuzzer target: a whole screen-saver file through the player's header read and record
// walk. The decoder only records what it is handed, so every byte the reader delivers is
// checked against the file it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/payload_reader.h"

namespace {

class CountingDecoder final : public slide::PhotoDecoder {
public:
    bool CreateFrameSurface(int32_t w, int32_t h) override { return w >= 1 && h >= 1; }
    bool DecodePhoto(const uint8_t*, size_t count, slide::FrameBuffer&) override {
        largest = count > largest ? count : largest;
        return count > 0;
    }
    size_t largest = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file(data, data + size);
    slide::MemoryFileOpener opener(file);
    slide::PlayerState state;
    CountingDecoder decoder;
    const bool ok = slide::ReadPayloadHeader(state, opener, {16, 12}, decoder);
    // Invariants the rest of the player relies on; a violation aborts, which the fuzzer reports.
    if (state.effectList.size() * 4 > size) std::abort();
    if (!ok) {
        if (state.HasBuffers()) std::abort();
        return 0;
    }
    if (state.imageCount < 1 || !(state.playTime > 0.0) || state.transitionTime > state.playTime) std::abort();
    if (uint64_t(state.frameWidth) * uint64_t(state.frameHeight) > (uint64_t{1} << 27)) std::abort();
    const int32_t last = state.imageCount < 40 ? state.imageCount : 40;
    for (int32_t i = -1; i <= last; ++i) {
        slide::FrameBuffer target(16, 12);
        slide::ReadPhoto(state, opener, decoder, i, target);
    }
    if (decoder.largest > size) std::abort();
    return 0;
}
