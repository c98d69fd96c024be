/*
 * Checks the byte layout of a screen-saver file against worked numbers: a program, a length, the
 * payload, and the same length again. The first test builds a complete file through the fixtures,
 * reads its fields at fixed offsets and then lets LocateRecord find the same records, so writer
 * and reader are held to one layout. The others take the parts singly: the limits of the saver
 * name, the byte order of the fields, the recognition of image formats by their first bytes, and
 * the writer's byte count when its sink refuses a write.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/core/payload_fixtures.h"

namespace slide {
namespace {

using test::FakeImage;
using test::FakeTemplate;
using test::MakeHeader;
using test::MakePayload;
using test::MakeScreenSaver;

// Three photos of 50,000, 60,000 and 70,000 bytes on a 1024 x 768 display, play time 5.
TEST(PayloadFormat, WorkedExampleLayout) {
    const PayloadHeader header = MakeHeader(3, 1024, 768, 5.0);
    const std::vector<std::vector<uint8_t>> images = {
        FakeImage(50000, 1), FakeImage(60000, 2), FakeImage(70000, 3)};
    const std::vector<uint8_t> payload = MakePayload(header, images);
    // 4 bytes of effect count, 3 x 4 of effect numbers, 16 for the four integers after them, 8 for
    // the play time and 260 for the name make 300.
    EXPECT_EQ(header.ByteLength(), 300u);
    // The 300-byte header plus three records, each with a 4-byte length before its image: 300 + 12
    // + 180,000.
    ASSERT_EQ(payload.size(), 180312u);

    const std::vector<uint8_t> tmpl = FakeTemplate(4096);
    const std::vector<uint8_t> file = MakeScreenSaver(payload, tmpl);
    // The payload's 180,312 bytes plus a 4-byte length on either side of it.
    ASSERT_EQ(file.size(), tmpl.size() + 180320);
    EXPECT_TRUE(std::equal(tmpl.begin(), tmpl.end(), file.begin()));
    // Both lengths count the payload alone, without the 8 bytes they take up themselves.
    EXPECT_EQ(LoadU32(&file[tmpl.size()]), 180312u);
    EXPECT_EQ(LoadU32(&file[file.size() - 4]), 180312u);

    // Header fields in table order.
    const uint8_t* p = &file[tmpl.size() + 4];
    EXPECT_EQ(LoadI32(p + 0), 3);
    EXPECT_EQ(LoadI32(p + 4), 5);
    EXPECT_EQ(LoadI32(p + 8), 5);
    EXPECT_EQ(LoadI32(p + 12), 5);
    EXPECT_EQ(LoadI32(p + 16), 3);
    EXPECT_EQ(LoadI32(p + 20), 1024);
    EXPECT_EQ(LoadI32(p + 24), 768);
    EXPECT_EQ(LoadI32(p + 28), 0);
    EXPECT_EQ(LoadF64(p + 32), 5.0);
    EXPECT_EQ(std::memcmp(p + 40, "Test Show\0", 10), 0);
    // The nine letters of the name end at offset 49; from there to the header's end at 300 each
    // byte must be zero, so no stray memory gets into the file.
    for (size_t i = 40 + 9; i < 300; ++i) ASSERT_EQ(p[i], 0) << "name padding at " << i;

    // Record 2 starts at payload offset 110,308.
    EXPECT_EQ(LoadU32(p + 110308), 70000u);
    // The image follows its 4-byte length, and FakeImage put the tag 3 in its first byte.
    EXPECT_EQ(p[110308 + 4], 3);

    // And the reader finds each record where the writer put it.
    MemoryFile mf(file);
    for (int32_t k = 0; k < 3; ++k) {
        const RecordLocation loc = LocateRecord(mf, 3, k);
        ASSERT_TRUE(loc.lengthRead && loc.complete) << k;
        EXPECT_EQ(loc.byteLength, images[k].size());
        // dataOffset counts from the start of the file, not of the payload, and points past the
        // record's length.
        EXPECT_EQ(file[loc.dataOffset], images[k][0]);
    }
    EXPECT_EQ(LocateRecord(mf, 3, 2).dataOffset, tmpl.size() + 4 + 110308 + 4);
}

TEST(PayloadFormat, SaverNameLimits) {
    PayloadHeader h;
    // The field has 260 bytes, so 259 characters are the longest name that leaves room for the
    // terminating zero.
    EXPECT_TRUE(h.SetSaverName(std::string(259, 'x')));
    EXPECT_EQ(h.SaverName().size(), 259u);
    EXPECT_EQ(h.saverName[259], 0);
    EXPECT_FALSE(h.SetSaverName(std::string(260, 'y')));
    EXPECT_EQ(h.SaverName(), std::string(259, 'x')) << "a refused name changes nothing";
    EXPECT_TRUE(h.SetSaverName("My Show"));
    EXPECT_EQ(h.SaverName(), "My Show");
    // "My Show" fills bytes 0 to 6 and its terminator is byte 7, so byte 8 still held an 'x' from
    // the long name unless the setter cleared the rest.
    EXPECT_EQ(h.saverName[8], 0) << "old bytes after the terminator are cleared";
}

TEST(PayloadFormat, FieldEncodingIsLittleEndian) {
    std::vector<uint8_t> out;
    AppendU32(out, 0x11223344u);
    AppendF64(out, 1.5);
    // 1.5 is 0x3FF8000000000000 as an IEEE double, so its two non-zero bytes come last, F8 before
    // 3F.
    const std::vector<uint8_t> expected = {0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    EXPECT_EQ(out, expected);
    EXPECT_EQ(LoadI32(out.data()), 0x11223344);
    EXPECT_EQ(LoadF64(out.data() + 4), 1.5);
}

TEST(PayloadFormat, DetectsStoredFormats) {
    struct Case {
        std::vector<uint8_t> bytes;
        ImageFormat format;
    };
    const Case cases[] = {
        {{0xFF, 0xD8, 0xFF, 0xE0}, ImageFormat::Jpeg},
        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0}, ImageFormat::Png},
        {{'B', 'M', 0x36, 0}, ImageFormat::Bmp},
        {{0xFF, 0xD8, 0xFF}, ImageFormat::Jpeg},
        {{'B', 'M'}, ImageFormat::Bmp},
        {{0xFF, 0xD8, 0xE0, 0xFF}, ImageFormat::Unknown},  // no marker after start-of-image
        {{'B', 'A', 0x36, 0}, ImageFormat::Unknown},        // an OS/2 bitmap array
        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0B}, ImageFormat::Unknown},
        {{0x89, 'P', 'N', 'G'}, ImageFormat::Unknown},  // too short for the PNG signature
        {{'G', 'I', 'F', '8'}, ImageFormat::Unknown},
        {{}, ImageFormat::Unknown},
    };
    for (const Case& c : cases) {
        // The size goes in with the pointer because some cases are shorter than a signature, and
        // the empty one has no byte to look at.
        EXPECT_EQ(DetectImageFormat(c.bytes.data(), c.bytes.size()), c.format)
            << ImageFormatName(c.format);
    }
}

// A sink that refuses one of its writes (counted from 0) and accepts all others.
class RefusingSink final : public ByteSink {
public:
    // With -1 no write is refused, since the counter starts at 0 and goes up.
    explicit RefusingSink(int refusedWrite) : refused_(refusedWrite) {}
    bool Write(const void* data, size_t count) override {
        // The counter advances on a refused write too, so exactly one write fails and the next one
        // is accepted again.
        if (writes_++ == refused_) return false;
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + count);
        return true;
    }
    std::vector<uint8_t> bytes;

private:
    int refused_;
    int writes_ = 0;
};

TEST(PayloadWriter, CountsWhatReachedTheSinkAndWritesNoImageAfterARefusedLength) {
    const PayloadHeader header = MakeHeader(2, 64, 48, 4.0);
    const std::vector<uint8_t> a = FakeImage(37, 1), b = FakeImage(5, 2);
    ASSERT_EQ(header.ByteLength(), 296u);
    // Writes: 0 the header, 1 and 2 record a (length, image), 3 and 4 record b.
    struct Case {
        int refusedWrite;
        bool aWritten, bWritten;
        size_t bytesWritten;
    } cases[] = {
        {-1, true, true, 296 + 41 + 9},
        {1, false, true, 296 + 9},       // a's image is not written after its length failed
        {2, false, true, 296 + 4 + 9},   // a's length reached the sink and counts
        {4, true, false, 296 + 41 + 4},
    };
    // The refused write is counted among the attempts made. With 1, record a stops at its length,
    // so b's length and image become writes 2 and 3 and pass; the sink then holds 296 + 9 bytes.
    for (const Case& c : cases) {
        RefusingSink sink(c.refusedWrite);
        PayloadWriter writer(sink);
        ASSERT_TRUE(writer.WriteHeader(header)) << c.refusedWrite;
        EXPECT_EQ(writer.BytesWritten(), 296u) << c.refusedWrite;
        EXPECT_EQ(writer.WriteRecord(a), c.aWritten) << c.refusedWrite;
        EXPECT_EQ(writer.WriteRecord(b), c.bWritten) << c.refusedWrite;
        EXPECT_EQ(writer.BytesWritten(), c.bytesWritten) << c.refusedWrite;
        // The writer's own count must equal what the sink holds, in the failing cases as well.
        EXPECT_EQ(sink.bytes.size(), c.bytesWritten) << c.refusedWrite;
    }
}

}  // namespace
}  // namespace slide
