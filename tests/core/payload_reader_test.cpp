/*
 * Checks how the player reads a screen-saver file held in memory. ReadPayloadHeader comes first:
 * it fills a PlayerState from the header, creates the frame buffers and asks the decoder for a
 * surface. ReadPhoto then uses that state to walk to a record, opening the file anew. The
 * RecordingDecoder notes its calls and paints the target with the image's first byte, so a test
 * can tell which record arrived. Damaged files are covered too: what is refused, which values stay
 * in the state, and when a frame turns black instead of failing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/core/payload_fixtures.h"

namespace slide {
namespace {

using test::FakeImage;
using test::MakeHeader;
using test::MakePayload;
using test::MakeScreenSaver;
using test::RecordingDecoder;

// Differs from the 1024 x 768 stored in the worked example, so a mix-up of screen size and frame
// size shows.
constexpr ScreenSize kScreen{1280, 1024};

// The default 1000-byte template followed by 180,320 bytes: the payload of 180,312 and its two
// lengths. The image tags 1, 2 and 3 belong to records 0, 1 and 2.
std::vector<uint8_t> WorkedExampleFile() {
    return MakeScreenSaver(MakePayload(MakeHeader(3, 1024, 768, 5.0),
                                       {FakeImage(50000, 1), FakeImage(60000, 2),
                                        FakeImage(70000, 3)}));
}

TEST(ReadPayloadHeader, WorkedExampleSetsUpTheFrameStore) {
    MemoryFileOpener opener(WorkedExampleFile());
    RecordingDecoder decoder;
    PlayerState s;
    ASSERT_TRUE(ReadPayloadHeader(s, opener, kScreen, decoder));
    EXPECT_EQ(s.effectList, (EffectList{5, 5, 5}));
    EXPECT_EQ(s.imageCount, 3);
    EXPECT_EQ(s.frameWidth, 1024);
    EXPECT_EQ(s.frameHeight, 768);
    EXPECT_EQ(s.orderMode, 0);
    EXPECT_EQ(s.playTime, 5.0);
    // The transition is capped at 1.5 although the play time is 5.
    EXPECT_EQ(s.transitionTime, 1.5);
    EXPECT_EQ(s.currentEffect, 12);
    EXPECT_EQ(s.screenWidth, 1280);
    EXPECT_EQ(s.screenHeight, 1024);
    // Buffers have the screen's size, whatever the stored frame size is.
    EXPECT_EQ(s.bufferBytes, 3932160u);
    for (const FrameBuffer* f : {&s.currentFrame, &s.nextFrame, &s.outputFrame}) {
        EXPECT_EQ(f->ByteSize(), 3932160u);
        EXPECT_EQ(f->Width(), 1280);
    }
    // These are the values of a Windows BITMAPINFOHEADER for an uncompressed 24-bit picture; its
    // size is 40 bytes, and sizeImage may be 0 when compression is 0.
    EXPECT_EQ(s.presentHeader.size, 40u);
    EXPECT_EQ(s.presentHeader.width, 1280);
    EXPECT_EQ(s.presentHeader.height, 1024);
    EXPECT_EQ(s.presentHeader.planes, 1);
    EXPECT_EQ(s.presentHeader.bitCount, 24);
    EXPECT_EQ(s.presentHeader.compression, 0u);
    EXPECT_EQ(s.presentHeader.sizeImage, 0u);
    EXPECT_EQ(s.presentHeader.clrUsed, 0u);
    EXPECT_EQ(decoder.surfaceCount, 1);
    // The decoder's surface has the stored frame size, unlike the buffers above.
    EXPECT_EQ(decoder.surfaceWidth, 1024);
    EXPECT_EQ(decoder.surfaceHeight, 768);
    EXPECT_EQ(opener.OpenCount(), 1);
}

TEST(ReadPayloadHeader, LeadingLengthIsNeverRead) {
    std::vector<uint8_t> file = WorkedExampleFile();
    // The offset of the leading length, which equals the template's size.
    const size_t leading = file.size() - 180320;
    // The reader finds the payload from the trailing length, so no value in the leading one may
    // change the result.
    for (uint32_t junk : {0u, 1u, 0xFFFFFFFFu, 12345u}) {
        std::memcpy(&file[leading], &junk, 4);
        MemoryFileOpener opener(file);
        RecordingDecoder decoder;
        PlayerState s;
        EXPECT_TRUE(ReadPayloadHeader(s, opener, kScreen, decoder)) << junk;
        EXPECT_EQ(s.imageCount, 3);
        FrameBuffer target(4, 4);
        EXPECT_TRUE(ReadPhoto(s, opener, decoder, 2, target));
        EXPECT_EQ(target.Data()[0], 3) << "record 2 found whatever the leading length says";
    }
}

TEST(ReadPayloadHeader, TransitionTimeFollowsShortPlayTimes) {
    struct Case {
        double playTime, transitionTime;
    };
    // The transition time is the smaller of the play time and 1.5: 0.8 stays 0.8, and 2.0 gives
    // 1.5. The case at 1.5 sits on the boundary.
    const Case cases[] = {{0.8, 0.8}, {1.0, 1.0}, {1.5, 1.5}, {2.0, 1.5}, {4.0, 1.5}, {5.0, 1.5}};
    for (const Case& c : cases) {
        MemoryFileOpener opener(MakeScreenSaver(
            MakePayload(MakeHeader(1, 8, 8, c.playTime), {FakeImage(10, 1)})));
        RecordingDecoder decoder;
        PlayerState s;
        ASSERT_TRUE(ReadPayloadHeader(s, opener, {8, 8}, decoder)) << c.playTime;
        EXPECT_EQ(s.playTime, c.playTime);
        EXPECT_EQ(s.transitionTime, c.transitionTime) << c.playTime;
    }
}

// Each case edits a small valid header before it is encoded, then checks the field concerned. All
// of them must read, because the reader accepts these values as they stand.
TEST(ReadPayloadHeader, HeaderVariantsThatStillRead) {
    struct Case {
        const char* what;
        void (*edit)(PayloadHeader&);
        void (*check)(const PlayerState&);
    };
    const Case cases[] = {
        {"order mode 2", [](PayloadHeader& h) { h.orderMode = 2; },
         [](const PlayerState& s) { EXPECT_EQ(s.orderMode, 2); }},
        {"name without terminator", [](PayloadHeader& h) { h.saverName.fill('N'); },
         [](const PlayerState& s) { EXPECT_EQ(s.imageCount, 1); }},
        {"empty effect list", [](PayloadHeader& h) { h.effectNumbers.clear(); },
         [](const PlayerState& s) { EXPECT_TRUE(s.effectList.empty()); }},
        {"effect list longer than the photos", [](PayloadHeader& h) {
             // Five entries for one photo, with numbers as high as 0xFFFFFFFF: the list is taken
             // over unchanged and is not cut to the photo count.
             h.effectNumbers = {1, 2, 3, 40, 0xFFFFFFFFu};
         },
         [](const PlayerState& s) { EXPECT_EQ(s.effectList, (EffectList{1, 2, 3, 40, 0xFFFFFFFFu})); }},
        {"frame size 32768 wide", [](PayloadHeader& h) { h.frameWidth = 32768; h.frameHeight = 2; },
         [](const PlayerState& s) { EXPECT_EQ(s.frameWidth, 32768); }},
        {"frame size 32768 tall", [](PayloadHeader& h) { h.frameWidth = 2; h.frameHeight = 32768; },
         [](const PlayerState& s) { EXPECT_EQ(s.frameHeight, 32768); }},
        {"frame of exactly 2^27 pixels", [](PayloadHeader& h) { h.frameWidth = 16384; h.frameHeight = 8192; },
         [](const PlayerState& s) { EXPECT_EQ(s.frameHeight, 8192); }},
    };
    for (const Case& c : cases) {
        PayloadHeader h = MakeHeader(1, 16, 9, 3.0);
        c.edit(h);
        MemoryFileOpener opener(MakeScreenSaver(MakePayload(h, {FakeImage(20, 9)})));
        RecordingDecoder decoder;
        PlayerState s;
        ASSERT_TRUE(ReadPayloadHeader(s, opener, {16, 9}, decoder)) << c.what;
        c.check(s);
        // The photo area starts after the entries actually in the list.
        FrameBuffer target(16, 9);
        // The header is 288 bytes plus 4 for each list entry, so record 0 starts at 288 with the
        // empty list and at 308 with five entries. An offset worked out from imageCount would miss
        // it in both cases.
        EXPECT_TRUE(ReadPhoto(s, opener, decoder, 0, target)) << c.what;
        EXPECT_EQ(target.Data()[0], 9) << c.what;
    }
}

// The template ends in four zero bytes, which read as a trailing length of 0, so a player without
// photos attached is seen as having an empty payload.
TEST(ReadPayloadHeader, BarePlayerHasNoUsablePayload) {
    MemoryFileOpener opener(test::FakeTemplate(2048));
    RecordingDecoder decoder;
    PlayerState s;
    EXPECT_FALSE(ReadPayloadHeader(s, opener, kScreen, decoder));
    EXPECT_FALSE(s.HasBuffers());
    // The header for presenting frames stays zeroed, as no buffers exist for it to describe.
    EXPECT_EQ(s.presentHeader.size, 0u);
    EXPECT_EQ(decoder.surfaceCount, 0);
    // The defaults stay for the loop to run on.
    EXPECT_EQ(s.playTime, 3.0);
    EXPECT_EQ(s.transitionTime, 1.5);
    EXPECT_EQ(s.orderMode, 1);
    EXPECT_EQ(s.imageCount, 0);
}

TEST(ReadPayloadHeader, HeaderCutInsideTheEffectListKeepsWhatWasRead) {
    // effectCount 5, but the payload ends after two entries.
    std::vector<uint8_t> payload;
    AppendU32(payload, 5);
    AppendU32(payload, 7);
    AppendU32(payload, 9);
    MemoryFileOpener opener(MakeScreenSaver(payload));
    RecordingDecoder decoder;
    PlayerState s;
    EXPECT_FALSE(ReadPayloadHeader(s, opener, kScreen, decoder));
    // The trailing length, 12, comes right after the two entries. It must not be taken as a third
    // effect, so reading has to stop at the payload's end and not at the file's.
    EXPECT_EQ(s.effectList, (EffectList{7, 9}));
    EXPECT_EQ(s.imageCount, 0) << "nothing after the failure is read";
    EXPECT_FALSE(s.HasBuffers());
}

TEST(ReadPayloadHeader, ValuesBeforeAShortReadStay) {
    // A header cut inside saverName: everything before it is taken over, no buffers.
    std::vector<uint8_t> payload = EncodePayloadHeader(MakeHeader(2, 640, 480, 0.5));
    // The header is 296 bytes and its name starts at 36, so 196 bytes remain: every number, and
    // 160 bytes of the name.
    payload.resize(payload.size() - 100);
    MemoryFileOpener opener(MakeScreenSaver(payload));
    RecordingDecoder decoder;
    PlayerState s;
    EXPECT_FALSE(ReadPayloadHeader(s, opener, kScreen, decoder));
    EXPECT_EQ(s.effectList.size(), 2u);
    EXPECT_EQ(s.imageCount, 2);
    EXPECT_EQ(s.frameWidth, 640);
    EXPECT_EQ(s.playTime, 0.5);
    // The transition time is already derived when the name fails to read; 0.5 is below the cap of
    // 1.5.
    EXPECT_EQ(s.transitionTime, 0.5);
    EXPECT_FALSE(s.HasBuffers());
    EXPECT_EQ(decoder.surfaceCount, 0);
}

TEST(ReadPayloadHeader, UnopenableFileFails) {
    MemoryFileOpener opener(WorkedExampleFile());
    opener.SetFailOpen(true);
    RecordingDecoder decoder;
    PlayerState s;
    EXPECT_FALSE(ReadPayloadHeader(s, opener, kScreen, decoder));
    FrameBuffer target(2, 2);
    // ReadPhoto opens the file itself, so it fails in its own right and never reaches the decoder.
    EXPECT_FALSE(ReadPhoto(s, opener, decoder, 0, target));
    EXPECT_TRUE(decoder.decoded.empty());
}

// Values outside what the builder writes make the payload unusable.
TEST(ReadPayloadHeader, RejectsDamagedHeaders) {
    // NaN compares false with everything, so a plain test for "playTime <= 0" would let it
    // through. Infinity is refused as well, though it is greater than 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        // The encoder writes the list's real length, so a false count has to be patched in
        // afterwards; -2 marks the cases that need no patch, which leaves -1 free as a test value.
        int32_t effectCount;  // -2: keep the real count
        int32_t imageCount, w, h;
        double playTime;
        const char* problem;  // a part of the reported problem
    };
    // The size cases sit next to the limits: 32769 is one over the longest side, and 16384 x 8193
    // is one row over 2^27 pixels. 30000 x 30000 keeps both sides in range but has 900 million
    // pixels. The play times also pin the wording of the message, which rounds to six decimals and
    // drops trailing zeros, so -0.9999996 appears as -1.
    const Case cases[] = {
        {"negative effectCount", -1, 1, 8, 8, 1.0, "negative effectCount"},
        {"huge effectCount", 0x7FFFFFFF, 1, 8, 8, 1.0, "inside the effect list"},
        {"imageCount 0", -2, 0, 8, 8, 1.0, "imageCount 0"},
        {"imageCount -3", -2, -3, 8, 8, 1.0, "imageCount -3"},
        {"width 0", -2, 1, 0, 8, 1.0, "frame size"},
        {"height -1", -2, 1, 8, -1, 1.0, "frame size"},
        {"width 32769", -2, 1, 32769, 8, 1.0, "frame size"},
        {"height 32769", -2, 1, 8, 32769, 1.0, "frame size"},
        {"one row past 2^27 pixels", -2, 1, 16384, 8193, 1.0, "more pixels than any screen"},
        {"surface overflows", -2, 1, 30000, 30000, 1.0, "frame size"},
        {"playTime 0", -2, 1, 8, 8, 0.0, "playTime 0 is not above 0"},
        {"playTime -0", -2, 1, 8, 8, -0.0, "playTime -0 is not above 0"},
        {"playTime -1", -2, 1, 8, 8, -1.0, "playTime -1 is not above 0"},
        {"playTime -0.25", -2, 1, 8, 8, -0.25, "playTime -0.25 is not above 0"},
        {"playTime -3.1415926535", -2, 1, 8, 8, -3.1415926535, "playTime -3.141593 is not above 0"},
        {"playTime rounding up", -2, 1, 8, 8, -0.9999996, "playTime -1 is not above 0"},
        {"playTime -1e300", -2, 1, 8, 8, -1e300, "playTime below -10^15 is not above 0"},
        {"playTime NaN", -2, 1, 8, 8, nan, "playTime not a number is not above 0"},
        {"playTime infinite", -2, 1, 8, 8, inf, "playTime infinity is not above 0"},
        {"playTime minus infinity", -2, 1, 8, 8, -inf, "playTime -infinity is not above 0"},
    };
    for (const Case& c : cases) {
        PayloadHeader h = MakeHeader(1, c.w, c.h, c.playTime);
        h.imageCount = c.imageCount;
        std::vector<uint8_t> payload = MakePayload(h, {FakeImage(30, 1)});
        // The effect count is the first field of the payload, so it is overwritten at offset 0.
        if (c.effectCount != -2) std::memcpy(payload.data(), &c.effectCount, 4);
        const std::vector<uint8_t> file = MakeScreenSaver(payload);
        MemoryFile mf(file);
        PlayerState probe;
        // Reads the fields alone, to get at the problem text, which ReadPayloadHeader does not
        // return.
        const HeaderReadResult r = ReadHeaderFields(mf, probe);
        EXPECT_FALSE(r.usable) << c.what;
        EXPECT_NE(r.problem.find(c.problem), std::string::npos) << c.what << ": " << r.problem;

        // The same file again through the full call, which must stop before it makes buffers or a
        // surface.
        MemoryFileOpener opener(file);
        RecordingDecoder decoder;
        PlayerState s;
        EXPECT_FALSE(ReadPayloadHeader(s, opener, kScreen, decoder)) << c.what;
        EXPECT_FALSE(s.HasBuffers()) << c.what;
        EXPECT_EQ(decoder.surfaceCount, 0) << c.what;
        // The count 0x7FFFFFFF would need about 8 GB if the list were sized from it up front.
        EXPECT_LE(s.effectList.size() * 4, file.size()) << c.what;
    }
}

TEST(ReadPayloadHeader, TrailingLengthBeyondTheFile) {
    // The two length fields take 8 of the 812 bytes, which leaves 804. 805 is the first value too
    // large, and 0xFFFFFFFF would wrap to 7 if 8 were added to it in 32 bits, and so seem to fit.
    for (uint32_t L : {0xFFFFFFFFu, 805u, 806u}) {  // the file is 812 bytes: L may be 804 at most
        std::vector<uint8_t> file = test::FakeTemplate(812);
        std::memcpy(&file[808], &L, 4);
        MemoryFile mf(file);
        PlayerState s;
        const HeaderReadResult r = ReadHeaderFields(mf, s);
        EXPECT_FALSE(r.usable);
        EXPECT_EQ(r.problem, "trailing length " + std::to_string(L) + " exceeds file size 812");
    }
    // Fewer than 8 bytes cannot hold the two lengths. With 7 zero bytes the trailing length reads
    // as 0, and the file must still be refused.
    for (size_t size : {0u, 3u, 7u}) {
        MemoryFile mf(std::vector<uint8_t>(size, 0));
        PlayerState s;
        EXPECT_FALSE(ReadHeaderFields(mf, s).usable) << size;
    }
}

TEST(ReadPhoto, FindsEachRecordAndHandlesTheEnds) {
    MemoryFileOpener opener(WorkedExampleFile());
    RecordingDecoder decoder;
    PlayerState s;
    // The screen is tiny to keep the buffers small; finding a record does not depend on it.
    ASSERT_TRUE(ReadPayloadHeader(s, opener, {4, 3}, decoder));
    struct Case {
        int32_t index;
        // True does not mean that a photo was shown: index 3 gives a black frame and still true.
        bool result;
        int tag;  // the byte the frame holds afterwards; 0 = black
        size_t decodedBytes;  // 0 = decoder not called
    };
    const Case cases[] = {
        {0, true, 1, 50000}, {1, true, 2, 60000}, {2, true, 3, 70000},
        // The trailing length read as a record length: nothing follows, black, still true.
        {3, true, 0, 0},
        // Past that, a record length cannot be read.
        {4, false, 0, 0},
        {1000000, false, 0, 0},
        // A negative index walks nothing and reads record 0.
        {-1, true, 1, 50000},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so what is recorded below comes from this one call.
        decoder.decoded.clear();
        FrameBuffer target(4, 3);
        EXPECT_EQ(ReadPhoto(s, opener, decoder, c.index, target), c.result) << c.index;
        EXPECT_EQ(target.Data()[0], c.tag) << c.index;
        if (c.decodedBytes == 0) {
            EXPECT_TRUE(decoder.decoded.empty()) << c.index;
        } else {
            // Exactly one call with the record's full length shows that the walk skipped the
            // earlier records without decoding them.
            ASSERT_EQ(decoder.decoded.size(), 1u) << c.index;
            EXPECT_EQ(decoder.decoded[0].size(), c.decodedBytes) << c.index;
        }
    }
}

// The limit for a record is the end of the payload, not the end of the file.
TEST(ReadPhoto, RecordRunningPastTheTrailingLengthIsBlack) {
    std::vector<uint8_t> payload =
        MakePayload(MakeHeader(2, 8, 8, 2.0), {FakeImage(100, 1), FakeImage(100, 2)});
    // Record 1 claims 4 bytes more than there are.
    const size_t rec1 = EncodePayloadHeader(MakeHeader(2, 8, 8, 2.0)).size() + 104;
    // Record 1's image starts at 404 of a 504-byte payload. With 104 bytes it would end at 508,
    // which takes in the trailing length and still lies inside the file, so a check against the
    // file size alone would accept it.
    const uint32_t tooLong = 104;
    std::memcpy(&payload[rec1], &tooLong, 4);
    MemoryFileOpener opener(MakeScreenSaver(payload));
    RecordingDecoder decoder;
    PlayerState s;
    ASSERT_TRUE(ReadPayloadHeader(s, opener, {8, 8}, decoder));
    FrameBuffer target(8, 8);
    // The length itself could be read, so the call succeeds with a black frame and the decoder is
    // not asked.
    EXPECT_TRUE(ReadPhoto(s, opener, decoder, 1, target));
    EXPECT_TRUE(decoder.decoded.empty());
    EXPECT_EQ(target.Data()[0], 0);
    EXPECT_TRUE(ReadPhoto(s, opener, decoder, 0, target)) << "record 0 is intact";
    EXPECT_EQ(target.Data()[0], 1);
}

TEST(ReadPhoto, OpensTheFileForEveryPhoto) {
    MemoryFileOpener opener(WorkedExampleFile());
    RecordingDecoder decoder;
    PlayerState s;
    ASSERT_TRUE(ReadPayloadHeader(s, opener, {2, 2}, decoder));
    FrameBuffer target(2, 2);
    for (int i = 0; i < 3; ++i) ReadPhoto(s, opener, decoder, i, target);
    // One opening for the header and one for each of the three photos; no file handle is kept
    // between calls.
    EXPECT_EQ(opener.OpenCount(), 4);
}

}  // namespace
}  // namespace slide
