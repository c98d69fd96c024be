#include <gtest/gtest.h>

#include "core/exif_reader.h"
#include "tests/core/exif_fixtures.h"

namespace slide {
namespace {

using namespace exif_fixtures;

// Start of image, the segments, a scan header and end of image: all the reader walks.
Bytes JpegWith(const std::vector<Bytes>& segments) {
    Bytes j = {0xFF, 0xD8};
    for (const Bytes& s : segments) j.insert(j.end(), s.begin(), s.end());
    const Bytes scan = {0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34, 0xFF, 0xD9};
    j.insert(j.end(), scan.begin(), scan.end());
    return j;
}

ExifReader Read(const Bytes& jpeg) { return ExifReader::FromJpeg(jpeg.data(), jpeg.size()); }

TEST(ExifReader, ReadsEveryOrientationAndTheDateInBothByteOrders) {
    for (const bool big : {false, true}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(big ? "MM " : "II ") + std::to_string(orientation));
            ExifFields f;
            f.bigEndian = big;
            f.orientation = orientation;
            f.date = "2024:05:17 14:03:5" + std::to_string(orientation);
            const ExifReader exif = Read(JpegWith({App1(ExifBlock(f))}));
            EXPECT_EQ(exif.Orientation(), orientation);
            EXPECT_EQ(exif.DateTimeOriginal(), f.date);
        }
    }
}

TEST(ExifReader, FindsTheExifSegmentBehindOtherSegmentsAndIgnoresWhatIsNoExif) {
    ExifFields f;
    f.orientation = 6;
    f.date = "2001:02:03 04:05:06";
    const Bytes jfif = {0xFF, 0xE0, 0x00, 0x07, 'J', 'F', 'I', 'F', 0};
    const Bytes xmp = App1(Bytes(30, 'x'), "http://ns.adobe.com/xap/1.0/");
    const ExifReader exif = Read(JpegWith({jfif, xmp, App1(ExifBlock(f))}));
    EXPECT_EQ(exif.Orientation(), 6);
    EXPECT_EQ(exif.DateTimeOriginal(), f.date);

    // Only the first Exif block counts, and nothing after the scan begins.
    ExifFields other = f;
    other.orientation = 3;
    EXPECT_EQ(Read(JpegWith({App1(ExifBlock(f)), App1(ExifBlock(other))})).Orientation(), 6);
    Bytes afterScan = JpegWith({});
    const Bytes late = App1(ExifBlock(f));
    afterScan.insert(afterScan.begin() + 8, late.begin(), late.end());  // inside the scan
    EXPECT_EQ(Read(afterScan).Orientation(), 1);

    // No segment, no JPEG, an orientation without date and a date without orientation.
    EXPECT_EQ(Read(JpegWith({})).Orientation(), 1);
    EXPECT_EQ(Read(JpegWith({})).DateTimeOriginal(), "");
    const Bytes png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    EXPECT_EQ(Read(png).Orientation(), 1);
    ExifFields onlyDate;
    onlyDate.date = "1999:12:31 23:59:59";
    EXPECT_EQ(Read(JpegWith({App1(ExifBlock(onlyDate))})).Orientation(), 1);
    EXPECT_EQ(Read(JpegWith({App1(ExifBlock(onlyDate))})).DateTimeOriginal(), onlyDate.date);
}

// Writes `value` into the block at `at` in the block's byte order.
void Put32(Bytes& b, size_t at, uint32_t value, bool big) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(value >> (big ? 24 - 8 * i : 8 * i));
}
void Put16(Bytes& b, size_t at, uint16_t value, bool big) {
    b[at] = uint8_t(big ? value >> 8 : value);
    b[at + 1] = uint8_t(big ? value : value >> 8);
}

// Block offsets of the fixture with orientation and date: IFD0 at 8 (entries at 10 and 22),
// the Exif IFD at 38 (its entry at 40), the text at 56.
constexpr size_t kIfd0Offset = 4, kIfd0Count = 8, kOrientationEntry = 10, kExifPointerValue = 30,
                 kExifIfd = 38, kDateCount = 44, kDateOffset = 48, kDateText = 56;

TEST(ExifReader, BlocksThatLieAboutTheirLengthsReadAsNoField) {
    struct Case {
        const char* name;
        void (*damage)(Bytes& block, bool big);
        int orientation;   // what is still read
        bool dateKept;
    };
    const Case cases[] = {
        {"first IFD past the block", [](Bytes& b, bool big) { Put32(b, kIfd0Offset, uint32_t(b.size()), big); }, 1, false},
        {"first IFD at 2^32 - 1", [](Bytes& b, bool big) { Put32(b, kIfd0Offset, 0xFFFFFFFF, big); }, 1, false},
        {"more entries than the block holds", [](Bytes& b, bool big) { Put16(b, kIfd0Count, 0xFFFF, big); }, 1, false},
        {"orientation 0", [](Bytes& b, bool big) { Put16(b, kOrientationEntry + 8, 0, big); }, 1, true},
        {"orientation 9", [](Bytes& b, bool big) { Put16(b, kOrientationEntry + 8, 9, big); }, 1, true},
        {"orientation as LONG", [](Bytes& b, bool big) { Put16(b, kOrientationEntry + 2, 4, big); }, 1, true},
        {"orientation count 2^32 - 1",
         [](Bytes& b, bool big) { Put32(b, kOrientationEntry + 4, 0xFFFFFFFF, big); }, 1, true},
        {"Exif IFD past the block", [](Bytes& b, bool big) { Put32(b, kExifPointerValue, 0x7FFFFFF0, big); }, 6, false},
        {"Exif IFD pointing back at the first IFD", [](Bytes& b, bool big) { Put32(b, kExifPointerValue, 8, big); }, 6, false},
        {"Exif IFD with more entries than the block holds", [](Bytes& b, bool) { b[kExifIfd] = b[kExifIfd + 1] = 0xFF; }, 6, false},
        {"date count 2^32 - 1", [](Bytes& b, bool big) { Put32(b, kDateCount, 0xFFFFFFFF, big); }, 6, false},
        {"date past the block", [](Bytes& b, bool big) { Put32(b, kDateOffset, uint32_t(b.size()) - 5, big); }, 6, false},
        {"date offset wrapping round", [](Bytes& b, bool big) { Put32(b, kDateOffset, 0xFFFFFFF0, big); }, 6, false},
        {"date with a control character", [](Bytes& b, bool) { b[kDateText + 4] = '\n'; }, 6, false},
        {"block cut after the first IFD", [](Bytes& b, bool) { b.resize(kExifIfd + 1); }, 6, false},
        {"no byte order", [](Bytes& b, bool) { b[0] = 'X'; }, 1, false},
        {"not 42", [](Bytes& b, bool big) { Put16(b, 2, 43, big); }, 1, false},
    };
    for (const bool big : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (big ? " (MM)" : " (II)"));
            ExifFields f;
            f.bigEndian = big;
            f.orientation = 6;
            f.date = "2024:05:17 14:03:59";
            Bytes block = ExifBlock(f);
            ASSERT_EQ(ExifReader::FromTiff(block.data(), block.size()).Orientation(), 6);
            c.damage(block, big);
            // The block alone, exactly as long as it is, so a read past it is a read past
            // the allocation (the sanitizer build reports it).
            const Bytes exact(block);
            const ExifReader exif = ExifReader::FromTiff(exact.data(), exact.size());
            EXPECT_EQ(exif.Orientation(), c.orientation);
            EXPECT_EQ(exif.DateTimeOriginal(), c.dateKept ? f.date : "");
            EXPECT_EQ(Read(JpegWith({App1(block)})).Orientation(), c.orientation);
        }
    }
}

TEST(ExifReader, SegmentsThatLieAboutTheirLengthsAreNotRead) {
    ExifFields f;
    f.orientation = 8;
    const Bytes good = JpegWith({App1(ExifBlock(f))});
    ASSERT_EQ(Read(good).Orientation(), 8);
    // A segment before it claims to run past the end of the file, or to be shorter than its
    // own length field; the file ends inside the Exif segment.
    Bytes past = good;
    past.insert(past.begin() + 2, {0xFF, 0xE0, 0xFF, 0xFF});
    EXPECT_EQ(Read(past).Orientation(), 1);
    Bytes tooShort = good;
    tooShort.insert(tooShort.begin() + 2, {0xFF, 0xE0, 0x00, 0x01});
    EXPECT_EQ(Read(tooShort).Orientation(), 1);
    for (size_t cut = 2; cut < good.size() - 8; ++cut) {
        const Bytes head(good.begin(), good.begin() + ptrdiff_t(cut));
        EXPECT_EQ(Read(head).Orientation(), 1) << cut;
    }
    // Fill bytes before a marker are allowed.
    Bytes filled = good;
    filled.insert(filled.begin() + 2, {0xFF, 0xFF});
    EXPECT_EQ(Read(filled).Orientation(), 8);
}

}  // namespace
}  // namespace slide
