/*
 * Tests the BMP and JPEG codecs and the picture export with files made in memory, some built byte
 * by byte and some by the encoders under test. Hand-built bitmaps go through the decoder and are
 * compared with known pixels or error texts, while generated frames are encoded and read back. A
 * frame keeps its bottom row first and a decoded image its top row first, so comparisons between
 * them turn the row index over. The last test runs two ways of fitting a JPEG to a frame against
 * each other and wants identical bytes.
 */
#include <gtest/gtest.h>

#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <jpeglib.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "imaging/bmp_codec.h"
#include "imaging/jpeg_codec.h"
#include "core/photo_fitting.h"
#include "imaging/linux_imaging_backend.h"
#include "core/payload_format.h"

namespace slide {
namespace {

// A bitmap file put together field by field: `rows` are the stored rows in file order,
// each padded here to 4 bytes.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                             const std::vector<uint8_t>& paletteOrMasks,
                             const std::vector<std::vector<uint8_t>>& rows, uint32_t headerSize = 40) {
    std::vector<uint8_t> info;
    AppendU32(info, headerSize);
    // The 12-byte header stores its sides in 16 bits and ends after the bit count. It has no
    // compression field, so that argument is not used in this branch.
    if (headerSize == 12) {
        info.push_back(static_cast<uint8_t>(width)); info.push_back(static_cast<uint8_t>(width >> 8));
        info.push_back(static_cast<uint8_t>(height)); info.push_back(static_cast<uint8_t>(height >> 8));
        info.push_back(1); info.push_back(0);
        info.push_back(static_cast<uint8_t>(bits)); info.push_back(0);
    } else {
        AppendU32(info, static_cast<uint32_t>(width));
        // A negative height marks a top-down bitmap. The cast keeps its two's complement bits, so
        // -2 is stored as 0xFFFFFFFE.
        AppendU32(info, static_cast<uint32_t>(height));
        info.push_back(1); info.push_back(0);
        info.push_back(static_cast<uint8_t>(bits)); info.push_back(0);
        AppendU32(info, compression);
        // Five zero fields bring the header to 40 bytes. One of them is the count of colours used,
        // left at zero even when a test passes a table of three entries, so there only the pixel
        // offset shows where the table ends.
        for (int i = 0; i < 5; ++i) AppendU32(info, 0);
        // Longer headers are filled up with zeros, 84 of them for a size of 124; at 40 this
        // changes nothing.
        info.resize(headerSize, 0);
    }
    std::vector<uint8_t> pixels;
    for (auto row : rows) {
        // Rounds up to a multiple of 4: a row of 3 bytes becomes 4, one of 6 becomes 8, one of 8
        // stays. The loop takes each row by value, so the caller's rows keep their length.
        row.resize((row.size() + 3) / 4 * 4, 0);
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    std::vector<uint8_t> out = {'B', 'M'};
    // The pixels start after the 14-byte file header, the info header and the table. With a
    // 40-byte header and three 4-byte palette entries that is 14 + 40 + 12 = 66.
    const uint32_t offset = 14 + static_cast<uint32_t>(info.size() + paletteOrMasks.size());
    AppendU32(out, offset + static_cast<uint32_t>(pixels.size()));
    AppendU32(out, 0);
    AppendU32(out, offset);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), paletteOrMasks.begin(), paletteOrMasks.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// Returns the four bytes in memory order: blue, green, red, alpha. Row 0 is the top of the
// picture.
std::vector<uint8_t> Pixel(const BgraImage& image, uint32_t x, uint32_t y) {
    const uint8_t* p = image.Row(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

using Px = std::vector<uint8_t>;

// One bitmap and the two corners it must decode to. A picture upside down or mirrored gives other
// corners in the palette cases, whose rows are {1, 2, 0} over {2, 0, 1}.
struct BmpCase {
    const char* what;
    std::vector<uint8_t> file;
    // Expected top-left and bottom-right pixels of the 2 x 2 (or 3 x 2) picture.
    Px topLeft;
    Px bottomRight;
};

TEST(BmpCodec, ReadsPaletteTrueColourAndBitFieldBitmaps) {
    const std::vector<uint8_t> palette = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0};  // BGRx
    // The table that goes with a 12-byte header has three bytes an entry, without the unused
    // fourth byte.
    const std::vector<uint8_t> corePalette = {10, 20, 30, 40, 50, 60, 70, 80, 90};      // BGR
    // Masks are stored in the order red, green, blue. A red mask of 0xFF picks the lowest, first
    // stored byte, so the stored pixel 7, 8, 9 has red 7 and blue 9 and is expected as {9, 8, 7,
    // 255}.
    auto masks = [](uint32_t r, uint32_t g, uint32_t b) {
        std::vector<uint8_t> m;
        AppendU32(m, r);
        AppendU32(m, g);
        AppendU32(m, b);
        return m;
    };
    // The fourth byte of each pixel is 0, yet alpha 255 is expected in every case that uses these
    // rows.
    const std::vector<std::vector<uint8_t>> rows32 = {{1, 2, 3, 0, 4, 5, 6, 0}, {7, 8, 9, 0, 10, 11, 12, 0}};
    // A V5 header holds its bit masks itself, at offset 40 of the header.
    std::vector<uint8_t> v5BitFields = MakeBmp(2, 2, 32, 3, {}, rows32, 124);
    const std::vector<uint8_t> v5Masks = masks(0xFF, 0xFF00, 0xFF0000);
    // 14 skips the file header. No masks were passed to MakeBmp, so the pixels follow the 124-byte
    // header directly.
    std::copy(v5Masks.begin(), v5Masks.end(), v5BitFields.begin() + 14 + 40);
    // colorsUsed 3: only three palette entries are stored, the pixels right after them.
    std::vector<uint8_t> threeColours = MakeBmp(3, 2, 8, 0, palette, {{2, 0, 1}, {1, 2, 0}});
    // Offset 32 of the info header is the count of colours used. It is little-endian, so setting
    // its low byte is enough.
    threeColours[14 + 32] = 3;
    // Packed pixels are read from the high bits down: 0x12 at 4 bits holds entries 1 and 2, and
    // 0x20 at 1 bit puts entry 1 in the third pixel.
    const BmpCase cases[] = {
        // Bottom-up: the first stored row is the bottom of the picture.
        {"8-bit palette", MakeBmp(3, 2, 8, 0, palette, {{2, 0, 1}, {1, 2, 0}}), {40, 50, 60, 255}, {40, 50, 60, 255}},
        {"8-bit top-down", MakeBmp(3, -2, 8, 0, palette, {{1, 2, 0}, {2, 0, 1}}), {40, 50, 60, 255}, {40, 50, 60, 255}},
        {"core header", MakeBmp(3, 2, 8, 0, corePalette, {{2, 0, 1}, {1, 2, 0}}, 12), {40, 50, 60, 255}, {40, 50, 60, 255}},
        {"4-bit palette", MakeBmp(3, 2, 4, 0, palette, {{0x20, 0x10}, {0x12, 0x00}}), {40, 50, 60, 255}, {40, 50, 60, 255}},
        {"1-bit palette", MakeBmp(3, 2, 1, 0, palette, {{0x20}, {0x80}}), {40, 50, 60, 255}, {40, 50, 60, 255}},
        {"24-bit", MakeBmp(2, 2, 24, 0, {}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}), {7, 8, 9, 255}, {4, 5, 6, 255}},
        {"32-bit", MakeBmp(2, 2, 32, 0, {}, {{1, 2, 3, 0, 4, 5, 6, 0}, {7, 8, 9, 0, 10, 11, 12, 0}}), {7, 8, 9, 255}, {4, 5, 6, 255}},
        {"32-bit bit fields", MakeBmp(2, 2, 32, 3, masks(0xFF, 0xFF00, 0xFF0000),
                                     {{1, 2, 3, 0, 4, 5, 6, 0}, {7, 8, 9, 0, 10, 11, 12, 0}}), {9, 8, 7, 255}, {6, 5, 4, 255}},
        // 5-5-5: 0x7FFF is white, 0x001F pure blue.
        {"16-bit", MakeBmp(2, 2, 16, 0, {}, {{0x1F, 0x00, 0xFF, 0x7F}, {0xFF, 0x7F, 0x00, 0x00}}), {255, 255, 255, 255}, {255, 255, 255, 255}},
        {"16-bit 5-6-5", MakeBmp(2, 2, 16, 3, masks(0xF800, 0x07E0, 0x001F), {{0x00, 0xF8, 0x1F, 0x00}, {0xE0, 0x07, 0, 0}}),
         {0, 255, 0, 255}, {255, 0, 0, 255}},
        {"V5 header with its own bit masks", v5BitFields, {9, 8, 7, 255}, {6, 5, 4, 255}},
        {"alpha bit fields", MakeBmp(2, 2, 32, 6, masks(0xFF, 0xFF00, 0xFF0000), rows32), {9, 8, 7, 255}, {6, 5, 4, 255}},
        {"8-bit, three colours used", threeColours, {40, 50, 60, 255}, {40, 50, 60, 255}},
    };
    for (const BmpCase& c : cases) {
        SCOPED_TRACE(c.what);
        BgraImage image;
        std::string error;
        ASSERT_TRUE(DecodeBmp(c.file.data(), c.file.size(), image, &error)) << error;
        EXPECT_EQ(Pixel(image, 0, 0), c.topLeft);
        // The last column and row come from the decoded size, so pictures 2 and 3 pixels wide
        // share this check.
        EXPECT_EQ(Pixel(image, image.width - 1, image.height - 1), c.bottomRight);
    }
    // The 8-bit picture row by row: top row {1, 2, 0}, bottom row {2, 0, 1}.
    BgraImage image;
    ASSERT_TRUE(DecodeBmp(cases[0].file.data(), cases[0].file.size(), image, nullptr));
    // A picture turned by half a circle would keep entry 1 in both corners and pass the loop
    // above; here it would show entry 0 instead of 2.
    EXPECT_EQ(Pixel(image, 1, 0), (Px{70, 80, 90, 255}));
    EXPECT_EQ(Pixel(image, 2, 0), (Px{10, 20, 30, 255}));
    EXPECT_EQ(Pixel(image, 0, 1), (Px{70, 80, 90, 255}));
}

TEST(BmpCodec, RefusesWhatItDoesNotReadWithAClearError) {
    const std::vector<uint8_t> palette(1024, 0);
    auto full = MakeBmp(4, 2, 24, 0, {}, {std::vector<uint8_t>(12, 1), std::vector<uint8_t>(12, 2)});
    auto cut = full;
    // The whole file has 54 + 2 x 12 = 78 bytes. Losing 5 leaves its last row incomplete while the
    // headers still promise all of it.
    cut.resize(cut.size() - 5);
    auto cutPalette = MakeBmp(4, 2, 8, 0, palette, {{0}, {0}});
    // The full table would run from byte 54 to byte 1078.
    cutPalette.resize(54 + 500);  // inside its 256 entries
    // Each text is a part of the expected error. Several files have other defects too: the
    // 40000-sided ones hold no pixels at all, yet must be refused for their size, so the decoder
    // has to check that before it looks for missing data.
    const std::pair<std::vector<uint8_t>, const char*> cases[] = {
        {MakeBmp(4, 2, 24, 7, {}, {{0}, {0}}), "unknown compression 7"},
        {MakeBmp(4, 2, 8, 3, palette, {{0}, {0}}), "bit fields on a palette bitmap"},
        {cutPalette, "damaged palette"},
        {MakeBmp(2, 2, 32, 3, {}, {}), "damaged bit masks"},  // the file ends after the header
        {MakeBmp(4, 2, 8, 1, palette, {{0, 0}}), "run-length"},
        {MakeBmp(4, 2, 4, 2, palette, {{0, 0}}), "run-length"},
        {MakeBmp(4, 2, 24, 4, {}, {{0}}), "JPEG or PNG"},
        {MakeBmp(4, 2, 2, 0, palette, {{0}, {0}}), "2-bit"},
        {MakeBmp(0, 2, 24, 0, {}, {}), "size"},
        {cut, "cut short"},
        {[] {
             std::vector<uint8_t> v(50, 0);  // an info header of 40 bytes said, 36 there
             v[0] = 'B', v[1] = 'M', v[14] = 40;
             return v;
         }(),
         "damaged header"},
        {MakeBmp(10, 40000, 24, 0, {}, {}), "too large to decode: 10 x 40000"},
        {MakeBmp(40000, 10, 24, 0, {}, {}), "too large to decode: 40000 x 10"},
        {{'B', 'M', 0, 0}, "not a BMP"},
        {{'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "not a BMP"},
    };
    for (const auto& [bytes, expected] : cases) {
        SCOPED_TRACE(expected);
        BgraImage image;
        std::string error;
        EXPECT_FALSE(DecodeBmp(bytes.data(), bytes.size(), image, &error));
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
}

// Makes a repeatable picture: blue grows from left to right, green from the first row up, and red
// is noise from 100 to 115. The same size and seed give the same bytes, since the generator is
// drawn once a pixel in a fixed order.
FrameBuffer TestFrame(int32_t w, int32_t h, uint32_t seed) {
    FrameBuffer frame(w, h);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = frame.Pixel(x, y);
            // Integer division keeps this below 255: a width of 5 gives 0, 51, 102, 153, 204.
            p[0] = static_cast<uint8_t>(x * 255 / w);
            p[1] = static_cast<uint8_t>(y * 255 / h);
            p[2] = static_cast<uint8_t>(rng() % 16 + 100);
        }
    }
    return frame;
}

TEST(BmpCodec, WritesUncompressedBottomUpBitmapsThatReadBack) {
    // The widths cover different row padding: 5 pixels take 15 bytes and 1 of padding, 4 take 12
    // and none, 1366 take 4098 and 2.
    for (const auto& [w, h] : {std::pair{5, 3}, std::pair{4, 4}, std::pair{1366, 2}}) {
        SCOPED_TRACE(w);
        const FrameBuffer frame = TestFrame(w, h, 1);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(EncodeBmp(frame, bytes, nullptr));
        const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
        // 54 is the file header of 14 bytes and the info header of 40. The 5 x 3 picture has 54 +
        // 16 x 3 = 102 bytes.
        EXPECT_EQ(bytes.size(), 54 + stride * h);
        EXPECT_EQ(LoadU32(bytes.data() + 2), bytes.size());
        BgraImage image;
        ASSERT_TRUE(DecodeBmp(bytes.data(), bytes.size(), image, nullptr));
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                // Image row 0 is the top, which is frame row h - 1.
                const uint8_t* f = frame.Pixel(x, h - 1 - y);
                ASSERT_EQ(Pixel(image, x, y), (Px{f[0], f[1], f[2], 255})) << x << "," << y;
            }
        }
    }
}

TEST(JpegCodec, WritesUprightPicturesAtTheGivenQualityThatReadBack) {
    // Top half red, bottom half blue, in a bottom-up frame of an odd width.
    FrameBuffer frame(33, 18);
    for (int32_t y = 0; y < 18; ++y) {
        for (int32_t x = 0; x < 33; ++x) {
            uint8_t* p = frame.Pixel(x, y);
            // Frame rows count from the bottom, so rows 9 to 17 are the upper half.
            const bool top = y >= 9;
            p[0] = top ? 0 : 255;
            p[1] = 0;
            p[2] = top ? 255 : 0;
        }
    }
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(EncodeJpeg(frame, 70, bytes, &error)) << error;
    EXPECT_EQ(DetectImageFormat(bytes.data(), bytes.size()), ImageFormat::Jpeg);
    BgraImage image;
    ASSERT_TRUE(DecodeJpeg(bytes.data(), bytes.size(), image, &error)) << error;
    ASSERT_EQ(image.width, 33u);
    ASSERT_EQ(image.height, 18u);
    // JPEG is lossy and can mix colours near the edge between the halves, so the samples lie away
    // from it and are held to bounds, not exact values.
    const Px top = Pixel(image, 16, 2), bottom = Pixel(image, 16, 15);
    EXPECT_GT(top[2], 200);  // red
    EXPECT_LT(top[0], 60);
    EXPECT_GT(bottom[0], 200);  // blue
    EXPECT_LT(bottom[2], 60);

    // A textured picture is smaller at 70 than at 95.
    const FrameBuffer textured = TestFrame(64, 48, 2);
    std::vector<uint8_t> at70, at95;
    ASSERT_TRUE(EncodeJpeg(textured, 70, at70, nullptr));
    ASSERT_TRUE(EncodeJpeg(textured, 95, at95, nullptr));
    EXPECT_LT(at70.size(), at95.size());
}

TEST(JpegCodec, RefusesDamagedData) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeJpeg(TestFrame(16, 16, 3), 70, bytes, nullptr));
    // No bytes, the start marker alone, and a length too short for even one quantisation table of
    // 64 entries.
    for (size_t cut : {size_t{0}, size_t{2}, size_t{20}}) {
        BgraImage image;
        std::string error;
        EXPECT_FALSE(DecodeJpeg(bytes.data(), cut, image, &error)) << cut;
        EXPECT_FALSE(error.empty());
    }
}

// A CMYK JPEG of w x h, written with libjpeg directly.
std::vector<uint8_t> CmykJpeg(uint32_t w, uint32_t h) {
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    // The error manager must be in place before the compressor is created, because creation can
    // already report errors through it.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 libjpeg allocates the memory itself. The pointer and size are
    // final only after jpeg_finish_compress, and the caller must free the buffer.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = w;
    info.image_height = h;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // The defaults depend on the input colour space, so that must be set first. CMYK input then
    // stays a four-component picture.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(w) * 4, 100);
    // jpeg_write_scanlines moves next_scanline on, which is what ends this loop. The same grey row
    // is written each time.
    while (info.next_scanline < h) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied before the free; jpeg_destroy_compress does not release the output buffer.
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

TEST(JpegCodec, RefusesCmykPicturesWithTheirReason) {
    const std::vector<uint8_t> cmyk = CmykJpeg(16, 8);
    BgraImage image;
    std::string error;
    EXPECT_FALSE(DecodeJpeg(cmyk.data(), cmyk.size(), image, &error));
    EXPECT_EQ(error, "JPEG: CMYK pictures are not read");
    FrameBuffer frame(16, 8);
    // Emptied so that the second check cannot pass on the text left by the first.
    error.clear();
    EXPECT_FALSE(FitJpegToFrame(cmyk.data(), cmyk.size(), frame, &error));
    EXPECT_EQ(error, "JPEG: CMYK pictures are not read");
}

TEST(LinuxImagingBackend, ListsTheStandardEncodersAndWritesWhatItCan) {
    const auto encoders = StandardEncoders();
    std::vector<std::string> types;
    for (const auto& e : encoders) types.push_back(e.mimeType);
    EXPECT_EQ(types, (std::vector<std::string>{"image/bmp", "image/jpeg", "image/gif", "image/tiff", "image/png"}));

    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("slidesmith-export-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    LinuxImagingBackend backend;
    const FrameBuffer frame = TestFrame(21, 7, 4);
    using Status = builder::ExportResult::Status;
    // Unsupported is for types that are in the encoder list but cannot be written here, NoEncoder
    // for extensions that no listed encoder claims. The capitals in a.JPG check that case does not
    // matter.
    const std::tuple<const char*, Status, ImageFormat, const char*> cases[] = {
        {"a.JPG", Status::Saved, ImageFormat::Jpeg, ""},
        {"a.jpeg", Status::Saved, ImageFormat::Jpeg, ""},
        {"a.png", Status::Saved, ImageFormat::Png, ""},
        {"a.bmp", Status::Saved, ImageFormat::Bmp, ""},
        {"a.gif", Status::Unsupported, ImageFormat::Unknown, "pictures of type image/gif cannot be written on this system"},
        {"a.tif", Status::Unsupported, ImageFormat::Unknown, "pictures of type image/tiff cannot be written on this system"},
        {"a.webp", Status::NoEncoder, ImageFormat::Unknown, "no image encoder writes *.webp pictures"},
        {"noextension", Status::NoEncoder, ImageFormat::Unknown, "no image encoder writes such pictures"},
    };
    for (const auto& [name, status, format, message] : cases) {
        SCOPED_TRACE(name);
        const std::string path = (folder / name).string();
        const builder::ExportResult result = backend.ExportFrame(frame, path, 70);
        EXPECT_EQ(result.status, status) << result.message;
        if (status == Status::Saved) {
            std::ifstream in(path, std::ios::binary);
            std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
            // The format is judged from the bytes written, so a file with the right name but
            // another format fails.
            EXPECT_EQ(DetectImageFormat(bytes.data(), bytes.size()), format);
            BgraImage image;
            EXPECT_TRUE(DecodeImageBytes(bytes.data(), bytes.size(), image, nullptr));
            EXPECT_EQ(image.width, 21u);
        } else {
            EXPECT_EQ(result.message, message);
            // A refused export must not leave a file behind, not even an empty one.
            EXPECT_FALSE(fs::exists(path));
        }
    }
    // The checks above are all EXPECT, which do not leave the test, so a failed one still gets to
    // this cleanup.
    fs::remove_all(folder);
}

}  // namespace
}  // namespace slide

namespace slide {
namespace {

// Row-by-row fitting must give the bytes of a whole decode followed by the fitting.
TEST(JpegCodec, FitsRowByRowExactlyAsTheWholeDecodeDoes) {
    // The fixed seed gives the same 40 combinations on every run, eight for each of the five
    // layouts.
    std::mt19937 rng(1218);
    const JpegLayout layouts[] = {{2, 2, false, false}, {2, 1, false, false}, {1, 1, false, false},
                                  {2, 2, true, false}, {1, 1, false, true}};
    for (int round = 0; round < 40; ++round) {
        const JpegLayout& layout = layouts[round % 5];
        // Pictures have sides from 1 to 400 and frames from 1 to 300, so a side may shrink or grow
        // and single-pixel sides are possible.
        const int32_t W = static_cast<int32_t>(rng() % 400 + 1), H = static_cast<int32_t>(rng() % 400 + 1);
        const int32_t width = static_cast<int32_t>(rng() % 300 + 1), height = static_cast<int32_t>(rng() % 300 + 1);
        SCOPED_TRACE(testing::Message() << W << "x" << H << " on " << width << "x" << height << " layout " << round % 5);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(EncodeJpeg(TestFrame(W, H, static_cast<uint32_t>(round)), 80, layout, bytes, nullptr));
        BgraImage whole;
        ASSERT_TRUE(DecodeJpeg(bytes.data(), bytes.size(), whole, nullptr));
        FrameBuffer expected(width, height);
        ASSERT_TRUE(builder::FitPhotoToFrame(
            {whole.pixels.data(), static_cast<ptrdiff_t>(whole.Stride()), whole.width, whole.height}, expected));
        FrameBuffer streamed(width, height);
        std::string error;
        ASSERT_TRUE(FitJpegToFrame(bytes.data(), bytes.size(), streamed, &error)) << error;
        // Exact equality is fair although JPEG is lossy: both ways start from the same encoded
        // bytes, so the encoding loss is common to both.
        ASSERT_TRUE(std::equal(streamed.Data(), streamed.Data() + streamed.ByteSize(), expected.Data()));
    }
    // Damaged data is refused.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodeJpeg(TestFrame(50, 50, 1), 80, bytes, nullptr));
    FrameBuffer frame(10, 10);
    std::string error;
    // Only the first 40 bytes are passed, which is too few to reach any picture data.
    EXPECT_FALSE(FitJpegToFrame(bytes.data(), 40, frame, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace slide
