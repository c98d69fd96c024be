// Truncated and corrupted screen-saver files: the reader must never crash, read outside the
// file or allocate more than the file could hold.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/core/payload_fixtures.h"

namespace slide {
namespace {

struct Lcg {
    uint32_t s;
    // The unsigned state wraps modulo 2^32, so a fixed seed gives the same sequence of damaged
    // files on every run.
    uint32_t Next() { return s = s * 1664525u + 1013904223u; }
};

// Runs one file through the header and then the photos, asserting what must hold however damaged
// it is. A refused file is a valid outcome.
void ExerciseReader(const std::vector<uint8_t>& file) {
    MemoryFileOpener opener(file);
    test::RecordingDecoder decoder;
    PlayerState s;
    const bool ok = ReadPayloadHeader(s, opener, {16, 12}, decoder);
    // Each entry takes four bytes in the file, so a huge claimed count must not make the list
    // outgrow it.
    ASSERT_LE(s.effectList.size() * 4, file.size());
    if (!ok) {
        ASSERT_FALSE(s.HasBuffers());
        return;
    }
    ASSERT_GE(s.imageCount, 1);
    ASSERT_GT(s.playTime, 0.0);
    ASSERT_LE(s.transitionTime, s.playTime);
    // A corrupted imageCount can be near 2^31, so the number of photos tried is capped.
    const int32_t last = std::min(s.imageCount, 40);
    // Goes one below the first index and past the last; the result is ignored because a failed
    // read is allowed here.
    for (int32_t i = -1; i <= last + 1; ++i) {
        FrameBuffer target(16, 12);
        ReadPhoto(s, opener, decoder, i, target);
    }
    for (const auto& bytes : decoder.decoded) ASSERT_LE(bytes.size(), file.size());
}

TEST(PayloadFuzz, TruncationsAndCorruptionsNeverMisbehave) {
    const std::vector<uint8_t> good = test::MakeScreenSaver(
        test::MakePayload(test::MakeHeader(3, 16, 12, 2.0),
                          {test::FakeImage(40, 1), test::FakeImage(1, 2), test::FakeImage(77, 3)}),
        test::FakeTemplate(64));
    // Every truncation, keeping the start and keeping the end.
    for (size_t n = 0; n <= good.size(); ++n) {
        ExerciseReader(std::vector<uint8_t>(good.begin(), good.begin() + n));
        // Keeps the trailing length while the front is missing, so the payload it announces may no
        // longer fit.
        ExerciseReader(std::vector<uint8_t>(good.end() - n, good.end()));
    }
    // Random corruptions of bytes and of whole 32-bit fields.
    Lcg rng{12345};
    for (int round = 0; round < 3000; ++round) {
        // Starts from the intact file each round, so damage does not pile up.
        std::vector<uint8_t> bad = good;
        const int edits = 1 + rng.Next() % 4;
        for (int e = 0; e < edits; ++e) {
            const size_t at = rng.Next() % bad.size();
            if (rng.Next() % 2) {
                bad[at] = static_cast<uint8_t>(rng.Next() >> 24);
            } else if (at + 4 <= bad.size()) {
                // Either one of the 16 highest values, which are -16 to -1 when read as signed, or
                // a small number from 0 to 399.
                const uint32_t v = (rng.Next() % 3 == 0) ? 0xFFFFFFFFu - rng.Next() % 16
                                                         : rng.Next() % 400;
                std::memcpy(&bad[at], &v, 4);
            }
        }
        ExerciseReader(bad);
        // An ASSERT in ExerciseReader leaves just that function, so the loop has to stop itself.
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace slide
